// vekconv: reads a text file in a given code page into the system's string, shows what the string
// knows of it (bytes, UTF-16 units, words, upper case, number texts) and converts it back, so that the
// code-page layer can be tried from the command line.
// Usage: vekconv <code page name or number> <file> [language [country]]
#include "common/call_type.h"
#include "common/error_map.h"
#include "common/locale.h"
#include "common/number_text.h"
#include "common/string.h"
#include "common/whole_file.h"
#include "platform/orx/program_end.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace {

// True when code is one of ICU's codes in list (a null-ended list), in any case.
bool oneOf(const char* code, const char* const* list) {
  for (; *list != nullptr; ++list)
    if (strcasecmp(code, *list) == 0)
      return true;
  return false;
}

// A language and country name a locale when the language is an ISO 639 code ICU knows and the
// country, when given, an ISO 3166 code it knows: any other text (digits, blanks, a whole locale
// name, an empty word) would run the case conversions under the root locale without a word.
bool namesALocale(const char* language, const char* country) {
  return oneOf(language, uloc_getISOLanguages()) && (country == nullptr || oneOf(country, uloc_getISOCountries()));
}

int usage() {
  std::cerr << "usage: vekconv <code page name or number> <file> [language [country]]\n";
  return 2;
}

bool isNumber(const char* s) {
  int ok = 0;
  vekStringToInteger(s, ok);
  return ok != 0;
}

// ICU's substitution, noting in *context that a byte sequence was invalid, cut short or had no
// character, or a character had no bytes in the code page: the text did not convert.
void noteToUnicode(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                   UConverterCallbackReason reason, UErrorCode* status) {
  if (reason <= UCNV_IRREGULAR)
    *static_cast<bool*>(const_cast<void*>(context)) = true;
  UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, bytes, length, reason, status);
}

void noteFromUnicode(const void* context, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                     UChar32 character, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason <= UCNV_IRREGULAR)
    *static_cast<bool*>(const_cast<void*>(context)) = true;
  UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, character, reason, status);
}

// The whole of bytes (zero bytes included: UTF-16 text holds them) as UTF-16 units through c; false
// when ICU fails. What could not be read is substituted, and noted by c's callback.
bool toUnits(UConverter& c, const std::string& bytes, std::vector<UChar>& units) {
  const auto size = static_cast<int32_t>(bytes.size());
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(&c, nullptr, 0, bytes.data(), size, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    return false;
  units.assign(static_cast<size_t>(n) + 1, 0);
  status = U_ZERO_ERROR;
  ucnv_toUChars(&c, units.data(), n + 1, bytes.data(), size, &status);
  units.resize(static_cast<size_t>(n));
  return U_SUCCESS(status);
}

// The UTF-8 bytes of units, zero units included (a VEKString's bytes end at the first zero byte).
std::string utf8Of(const std::vector<UChar>& units) {
  int32_t n = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &n, units.data(), static_cast<int32_t>(units.size()), &status);
  std::string bytes(static_cast<size_t>(n), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(bytes.data(), n, &n, units.data(), static_cast<int32_t>(units.size()), &status);
  return bytes;
}

// The bytes of units in c's code page, zero units included; false when ICU fails. What has no bytes
// there is substituted, and noted by c's callback.
bool fromUnits(UConverter& c, const std::vector<UChar>& units, std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  const auto n = static_cast<int32_t>(units.size());
  const int32_t size = ucnv_fromUChars(&c, nullptr, 0, units.data(), n, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    return false;
  bytes.assign(static_cast<size_t>(size) + 1, '\0');
  status = U_ZERO_ERROR;
  ucnv_fromUChars(&c, bytes.data(), size + 1, units.data(), n, &status);
  bytes.resize(static_cast<size_t>(size));
  return U_SUCCESS(status);
}

// The converter of the code page named on the command line, closed at the end of the run.
struct CloseConverter {
  void operator()(UConverter* c) const { VEKString::deleteConverter(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

int run(int argc, char** argv) {
  if (argc < 3 || argc > 5)
    return usage();
  // Everything below, the command line too, works in UTF-8, whatever the terminal's locale says.
  if (VEKString::setDefaultConverter(VEKString("UTF-8")) != 0) {
    std::cerr << "vekconv: no UTF-8 converter\n";
    return 1;
  }

  // A code page or a locale that names none is a wrong command line, whatever the file holds: it is
  // told first, in one line, with the exit code of a wrong command line. An empty name would open the
  // process's default code page: it names none.
  const char* codePage = argv[1];
  Converter source;
  if (*codePage != 0) {
    int ok = 0;
    source.reset(isNumber(codePage) ? VEKString::createConverter(static_cast<int>(vekStringToInteger(codePage, ok)))
                                    : VEKString::createConverter(VEKString(codePage)));
  }
  if (!source) {
    std::cerr << "vekconv: unknown code page '" << codePage << "'\n";
    return 2;
  }
  if (argc > 3 && (!namesALocale(argv[3], argc > 4 ? argv[4] : nullptr) || VEKString::setDefaultLocale(VEKString(argv[3]), VEKString(argc > 4 ? argv[4] : "")) != 0)) {
    std::cerr << "vekconv: unknown locale '" << argv[3] << (argc > 4 ? std::string("' '") + argv[4] : "") << "'\n";
    return 2;
  }
  std::string bytes;
  if (!vekReadRegularFile(argv[2], bytes)) {
    std::cerr << "vekconv: cannot read " << argv[2] << "\n";
    return 1;
  }

  std::cout << "code page:      " << VEKString::getConverterName(*source).c_str() << "\n";

  // Text converts only when nothing of it had to be substituted, either way.
  bool lost = false, lostBack = false;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(source.get(), noteToUnicode, &lost, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(source.get(), noteFromUnicode, &lostBack, nullptr, nullptr, &status);
  std::vector<UChar> units;
  if (U_FAILURE(status) || bytes.size() > static_cast<size_t>(INT32_MAX) / 2 || !toUnits(*source, bytes, units)) {
    std::cerr << "vekconv: " << argv[2] << " cannot be converted from " << codePage << "\n";
    return 1;
  }
  VEKString text(VEKUTF16ptr(units.data()), static_cast<unsigned>(units.size()), VEKString::getDefaultConverter());
  const unsigned read = text.ulength();
  text.stripTrailingBlanks();
  // The text's lengths and its way back are taken from its units, which hold its zero units too.
  units.resize(units.size() - (read - text.ulength()));
  const std::string utf8 = utf8Of(units);
  const unsigned words = text.numWords();
  std::cout << "converted:      " << (lost ? "no" : "yes") << "\n"
            << "text (UTF-8):   " << utf8 << "\n"
            << "bytes in UTF-8: " << utf8.size() << "\n"
            << "UTF-16 units:   " << units.size() << "\n"
            << "words:          " << words << "\n";
  // One walk over the text: asking for each word by its number would start again from the front.
  VEKString::WordIterator next(text);
  for (unsigned i = 1; i <= words; ++i)
    std::cout << "  word " << i << ":       " << next.next().c_str() << "\n";

  VEKString upper = text;
  upper.toUpper(VEKString::getDefaultLocale());
  std::cout << "upper case:     " << upper.c_str() << "\n";

  std::string back;
  const bool valid = fromUnits(*source, units, back) && !lostBack;
  std::cout << "back to source: " << back.size() << " bytes, " << (valid ? "converted" : "failed") << "\n";

  int fits = 0;
  std::cout << "pi, 6 wide:     " << VEKString::fromRealC(3.14159265358979, fits, 15, 6).c_str() << "\n"
            << "pi, user form:  "
            << VEKString::fromRealNLS(3.14159265358979, fits, VEKString::getDefaultLocale(), 15, 6).c_str() << "\n";

  VEKString code;
  VEKErrorMap::getExternalError(VEK_CALLTYPE_ROUTINE, 3180, -2, code);
  std::cout << "SQLSTATE of a clustering error 3180: " << code.c_str() << "\n";

  return valid && !lost ? 0 : 1;
}

// A failure nothing reports otherwise (memory that runs out) ends with its line and exit code 1, that
// of a file that cannot be read or converted.
constexpr orx::ProgramEnd kEnd{"vekconv: cannot go on: there is not enough memory\n", "vekconv: cannot go on: ", 1};

// Before the start-up of the libraries' static objects, so that a failure there ends as kEnd says.
__attribute__((constructor(101))) void handleTermination() { orx::endProgramOnTerminate(kEnd); }

} // namespace

int main(int argc, char** argv) { return orx::runProgram(kEnd, run, argc, argv); }
