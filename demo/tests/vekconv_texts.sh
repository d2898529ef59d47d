#!/usr/bin/env bash
# vekconv tells text that converts from text that does not: invalid, cut short or unmappable bytes
# are "converted: no" and exit code 1, valid text in any code page "converted: yes" and 0. Which
# bytes are valid text follows Python's codecs (bytes.decode, then str.encode back). A wrong command
# line ends with exit code 2 and one line that says what is wrong, before the file is looked at.
# Usage: vekconv_texts.sh <build directory>
set -euo pipefail
vekconv=$(cd "$1" && pwd)/demo/vekconv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# code page | bytes (printf form) | converted | exit code | UTF-16 units of the text read | bytes of the
# way back (- where the text does not convert)
while IFS='|' read -r codePage bytes converted code units back; do
  printf "$bytes" > "$work/text"
  rc=0
  "$vekconv" "$codePage" "$work/text" > "$work/out" 2> "$work/err" || rc=$?
  got=$(sed -n 's/^converted: *//p' "$work/out")
  gotUnits=$(sed -n 's/^UTF-16 units: *//p' "$work/out")
  gotBack=$(sed -n 's/^back to source: *\([0-9]*\) bytes.*/\1/p' "$work/out")
  [ "$back" = "-" ] && gotBack=-
  if [ "$rc" != "$code" ] || [ "$got" != "$converted" ] || [ "$gotUnits" != "$units" ] || [ "$gotBack" != "$back" ]; then
    echo "FAILED: $codePage '$bytes': rc $rc, converted '$got', $gotUnits units, $gotBack bytes back (expected $code, $converted, $units, $back): $(cat "$work/err")"
    failures=$((failures + 1))
  fi
done <<'CASES'
UTF-8|ab\xff\xfecd|no|1|6|-
UTF-8|ab\xe6\x97|no|1|3|-
UTF-8|\xed\xa0\x80|no|1|3|-
shift_jis|ab\x81|no|1|3|-
ascii|\xa4|no|1|1|-
UTF-16|a\0b|no|1|2|-
UTF-8|caf\xc3\xa9|yes|0|4|5
UTF-8|a\0b|yes|0|3|3
windows-1252|\0hello world|yes|0|12|12
UTF-8|\0|yes|0|1|1
windows-1252|Gr\xf6\xdfe Caf\xe9|yes|0|10|10
shift_jis|\x93\xfa\x96\x7b|yes|0|2|4
EUC-JP|\xc6\xfc\xcb\xdc|yes|0|2|4
UTF-16|\xff\xfea\0b\0|yes|0|2|6
CASES

printf 'text' > "$work/text"
# arguments (words split at ',', "-" none) | exit code | the whole of standard error ("usage" where it
# is the usage)
while IFS='|' read -r arguments code says; do
  args=()
  [ "$arguments" = "-" ] || IFS=',' read -r -a args <<< "$arguments"
  rc=0
  "$vekconv" "${args[@]}" > "$work/out" 2> "$work/err" || rc=$?
  err=$(cat "$work/err")
  [ "$says" = usage ] && err=$(sed -n '1s/^\(usage\):.*/\1/p' "$work/err")
  if [ "$rc" != "$code" ] || [ "$err" != "$says" ] || [ -s "$work/out" ]; then
    echo "FAILED: vekconv $arguments: rc $rc, standard error '$(cat "$work/err")' (expected $code, '$says')"
    failures=$((failures + 1))
  fi
done <<CASES
no-such-code-page,$work/text|2|vekconv: unknown code page 'no-such-code-page'
99999,$work/text|2|vekconv: unknown code page '99999'
,$work/text|2|vekconv: unknown code page ''
no-such-code-page,$work/missing|2|vekconv: unknown code page 'no-such-code-page'
windows-1252,$work/missing|1|vekconv: cannot read $work/missing
-|2|usage
windows-1252|2|usage
windows-1252,$work/text,de,DE,extra|2|usage
windows-1252,$work/text,123,!!|2|vekconv: unknown locale '123' '!!'
windows-1252,$work/text,@@@|2|vekconv: unknown locale '@@@'
windows-1252,$work/text,,,|2|vekconv: unknown locale '' ''
windows-1252,$work/text,,|2|vekconv: unknown locale ''
windows-1252,$work/text,a b|2|vekconv: unknown locale 'a b'
windows-1252,$work/text,qq|2|vekconv: unknown locale 'qq'
windows-1252,$work/text,de,DEU|2|vekconv: unknown locale 'de' 'DEU'
windows-1252,$work/text,de_DE,x|2|vekconv: unknown locale 'de_DE' 'x'
windows-1252,$work/text,de,XX|2|vekconv: unknown locale 'de' 'XX'
windows-1252,$work/text,toolonglanguagename|2|vekconv: unknown locale 'toolonglanguagename'
no-such-code-page,$work/text,qq|2|vekconv: unknown code page 'no-such-code-page'
windows-1252,$work/missing,qq|2|vekconv: unknown locale 'qq'
CASES

# A language (and country) that name a locale, in the case ISO writes them or another, are taken.
for locale in de "de DE" "DE de" "tr TR" "haw US" "sr RS"; do
  rc=0
  # shellcheck disable=SC2086
  "$vekconv" windows-1252 "$work/text" $locale > "$work/out" 2> "$work/err" || rc=$?
  if [ "$rc" != 0 ] || [ -s "$work/err" ]; then
    echo "FAILED: vekconv with locale '$locale': rc $rc, standard error '$(cat "$work/err")'"
    failures=$((failures + 1))
  fi
done

echo "vekconv texts: $failures failed"
[ "$failures" = 0 ]
