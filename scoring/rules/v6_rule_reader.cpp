// The old rule result reader (see v6_rule_reader.h). Numbers are read in the C form whatever the
// thread's locale: the files were written with a decimal point, and the reader must not depend on
// (or change) the server's locale settings.
#include "scoring/rules/v6_rule_reader.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace {

// A header number's text between its start and its delimiter holds at most this many characters.
constexpr long kMaxNumberText = 255;
// An integer or real field of an entry line holds at most this many characters.
constexpr long kMaxFieldText = 19;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The integer of the decimal digits that start at text (after blanks and a sign; 0 without digits),
// held within 32 bits. At most length characters are looked at.
int32_t integerOf(const char* text, long length) {
  long i = 0;
  while (i < length && isBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT32_MAX)
      value = value * 10 + (text[i] - '0');
  if (value > INT32_MAX)
    value = INT32_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

// The real that starts at text (after blanks and a sign), in the C form; ok false when there is none.
double realOf(const char* text, long length, bool& ok) {
  long i = 0;
  while (i < length && isBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  double value = 0.0;
  const char* first = text + i;
  if (i < length && *first == '-') {  // a second sign is no number
    ok = false;
    return 0.0;
  }
  const auto parsed = std::from_chars(first, text + length, value, std::chars_format::fixed);
  ok = parsed.ec == std::errc() && parsed.ptr != first;
  return negative ? -value : value;
}

// The position offset characters after pos in line, never beyond its end.
const char* after(const char* line, const char* pos, long offset) {
  const char* end = line + std::strlen(line);
  return end - pos < offset ? end : pos + offset;
}

// The text from start up to the delimiter (end of the line when delimiter is 0): false when the delimiter
// is missing or the text is too long.
bool delimited(const char* start, char delimiter, long& length) {
  const char* end = delimiter == 0 ? start + std::strlen(start) : std::strchr(start, delimiter);
  if (end == nullptr || end - start > kMaxNumberText)
    return false;
  length = end - start;
  return true;
}

// An integer or real field of an entry line: blanks skipped, then the text up to the next blank, which
// must come before the end of the line. cursor moves to that blank.
bool field(const char*& cursor, const char*& text, long& length) {
  while (*cursor == ' ')
    ++cursor;
  const char* blank = std::strchr(cursor, ' ');
  if (blank == nullptr || blank - cursor > kMaxFieldText)
    return false;
  text = cursor;
  length = blank - cursor;
  cursor = blank;
  return true;
}

bool integerField(const char*& cursor, int32_t& value) {
  const char* text = nullptr;
  long length = 0;
  if (!field(cursor, text, length))
    return false;
  value = integerOf(text, length);
  return true;
}

bool realField(const char*& cursor, double& value) {
  const char* text = nullptr;
  long length = 0;
  bool ok = false;
  if (!field(cursor, text, length))
    return false;
  value = realOf(text, length, ok);
  return ok;
}

bool charField(const char*& cursor, char& value) {
  while (*cursor == ' ')
    ++cursor;
  if (*cursor == '\0')
    return false;
  value = *cursor++;
  return true;
}

} // namespace

// ---- item lists --------------------------------------------------------------------------------

V6ItemList::V6ItemList(const char* text, long length) {
  if (text == nullptr || length < 3)
    return;
  long i = 0;
  while (i < length) {
    const char* open = static_cast<const char*>(std::memchr(text + i, '[', static_cast<size_t>(length - i)));
    if (open == nullptr)
      break;
    const long start = open - text + 1;
    long close = -1;
    // The item ends at the first "]" followed by a blank or a line end, or standing second to last.
    for (long j = start; j < length; ++j)
      if (text[j] == ']' &&
          (j == length - 2 || (j + 1 < length && (text[j + 1] == ' ' || text[j + 1] == '\r' || text[j + 1] == '\n')))) {
        close = j;
        break;
      }
    if (close < 0)
      break;
    items.emplace_back(text + start, static_cast<size_t>(close - start));
    i = close + 1;
  }
  ok = !items.empty();
}

const std::string* V6ItemList::getItem(long index, short& status) const {
  status = index < 0 || index >= getNumberOfItems() ? -2 : 0;
  return status == 0 ? &items[static_cast<size_t>(index)] : nullptr;
}

bool vekParseV6ItemsetLine(const char* line, V6ItemList& entry) {
  const char* cursor = line;
  entry = V6ItemList();
  entry.kind = 1;
  if (!integerField(cursor, entry.itemsetNumber) || !realField(cursor, entry.support) ||
      !realField(cursor, entry.real2) || !realField(cursor, entry.real3))
    return false;
  V6ItemList items(cursor, static_cast<long>(std::strlen(cursor)));
  entry.items = std::move(items.items);
  entry.ok = items.ok;
  return entry.ok;
}

bool vekParseV6RuleLine(const char* line, V6RuleEntry& entry) {
  const char* cursor = line;
  entry = V6RuleEntry();
  if (!integerField(cursor, entry.ruleNumber) || !realField(cursor, entry.support) ||
      !realField(cursor, entry.confidence) || !realField(cursor, entry.real3) || !realField(cursor, entry.real4) ||
      !charField(cursor, entry.ruleType))
    return false;
  const char* arrow = std::strstr(cursor, "==>");
  if (arrow == nullptr || arrow - 1 < cursor)
    return false;
  // The body ends one character before the arrow, which the old files leave blank.
  entry.body = V6ItemList(cursor, static_cast<long>(arrow - 1 - cursor));
  const char* head = after(line, arrow, 4);
  entry.head = V6ItemList(head, static_cast<long>(std::strlen(head)));
  entry.ok = entry.body.ok && entry.head.ok;
  return entry.ok;
}

bool vekParseV6SequenceLine(const char* line, V6SequenceEntry& entry) {
  const char* cursor = line;
  entry = V6SequenceEntry();
  if (!integerField(cursor, entry.sequenceNumber) || !realField(cursor, entry.reals[0]) ||
      !realField(cursor, entry.reals[1]) || !realField(cursor, entry.reals[2]))
    return false;
  for (const char* open = std::strstr(cursor, "<<"); open != nullptr;) {
    const char* close = std::strstr(open + 2, ">>");
    if (close == nullptr)
      break;
    V6ItemList element(open + 2, static_cast<long>(close - open - 2));
    if (element.ok)
      entry.elements.push_back(std::move(element));
    open = std::strstr(close + 2, "<<");
  }
  entry.ok = !entry.elements.empty();
  return entry.ok;
}

// ---- the reader ---------------------------------------------------------------------------------

V6RuleResultReader::V6RuleResultReader(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0')
    return;
  name = fileName;
  file = std::fopen(fileName, "rb");
  if (file == nullptr)
    return;
  ok = readHeader();
  if (!ok)
    close();
}

void V6RuleResultReader::close() {
  if (file != nullptr)
    std::fclose(file);
  file = nullptr;
  for (SectionState& s : sections)
    s.open = false;
}

bool V6RuleResultReader::readLine() { return file != nullptr && std::fgets(line, kLineBuffer, file) != nullptr; }

bool V6RuleResultReader::readLabelled(const char* label, long& at) {
  if (!readLine())
    return false;
  const char* found = std::strstr(line, label);
  if (found == nullptr)
    return false;
  at = found - line;
  return true;
}

bool V6RuleResultReader::readHeader() {
  if (!readLine())
    return false;
  const char* type = std::strstr(line, "VEK-RESULT-TYPE");
  if (type == nullptr)
    return false;
  const char* start = after(line, type, static_cast<long>(std::strlen("VEK-RESULT-TYPE")) + 1);
  header.resultType = integerOf(start, static_cast<long>(std::strlen(start)));
  for (int i = 0; i < 3; ++i)
    if (!readLine())
      return false;
  return header.resultType == 1 ? readAssociationHeader() : readSequenceHeader();
}

bool V6RuleResultReader::readMaximumAverage(int32_t& maximum, float& average) {
  long at = 0, length = 0;
  if (!readLabelled("Maximum", at))
    return false;
  const char* start = after(line, line + at, 10);
  if (!delimited(start, ',', length))
    return false;
  maximum = integerOf(start, length);
  const char* label = std::strstr(start + length, "Average");
  if (label == nullptr)
    return false;
  start = after(line, label, 10);
  if (!delimited(start, 0, length))
    return false;
  bool ok = false;
  average = static_cast<float>(realOf(start, length, ok));
  return true;
}

bool V6RuleResultReader::readMinimumSupport(int32_t divisor) {
  long at = 0, length = 0;
  if (!readLabelled("Minimum", at))
    return false;
  const char* start = after(line, line + at, 10);
  // A file without transactions has no support to speak of; dividing by it would be meaningless.
  if (!delimited(start, '=', length) || divisor <= 0)
    return false;
  header.minimumSupport = static_cast<float>(integerOf(start, length) * 100.0 / divisor);
  return true;
}

bool V6RuleResultReader::findSection(const char* marker, int32_t& count, long& start) {
  // The line read last is examined first.
  while (std::strstr(line, marker) == nullptr)
    if (!readLine())
      return false;
  if (!readLine())
    return false;
  const char* blank = std::strchr(line, ' ');
  count = integerOf(line, blank == nullptr ? static_cast<long>(std::strlen(line)) : blank - line);
  if (!readLine())
    return false;
  start = std::ftell(file);
  return start >= 0;
}

bool V6RuleResultReader::readCount(const char* label, int32_t& count) {
  long at = 0;
  if (!readLabelled(label, at))
    return false;
  const char* start = after(line, line + at, static_cast<long>(std::strlen(label)) + 3);
  count = integerOf(start, static_cast<long>(std::strlen(start)));
  return true;
}

bool V6RuleResultReader::readTransactionsAndItems() {
  long at = 0, length = 0;
  if (!readCount("Number of Transactions", header.numberOfTransactions) || !readLabelled("Number of Items", at))
    return false;
  const char* start = after(line, line + at, 15 + 3);
  if (!delimited(start, '(', length))
    return false;
  header.numberOfItems = integerOf(start, length);
  start += length + 1;
  if (!delimited(start, ')', length))
    return false;
  header.secondItemNumber = integerOf(start, length);
  return readMaximumAverage(header.maximumItems, header.averageItems);
}

bool V6RuleResultReader::readAssociationHeader() {
  long at = 0, length = 0;
  if (!readTransactionsAndItems() || !readLine() || !readMinimumSupport(header.numberOfTransactions) ||
      !readLabelled("Minimum", at))
    return false;
  const char* start = after(line, line + at, 10);
  if (!delimited(start, '%', length))
    return false;
  bool ok = false;
  header.minimumConfidence = static_cast<float>(realOf(start, length, ok));
  return findSection("---- Itemsets ----", header.numberOfItemsets, sections[kItemsets].start) &&
         findSection("---- Rules ----", header.numberOfRules, sections[kRules].start);
}

bool V6RuleResultReader::readSequenceHeader() {
  return readCount("Number of Customers", header.numberOfCustomers) && readTransactionsAndItems() &&
         readMaximumAverage(header.secondMaximum, header.secondAverage) && readLine() &&
         readMinimumSupport(header.numberOfCustomers) &&
         findSection("---- Itemsets ----", header.numberOfItemsets, sections[kItemsets].start) &&
         findSection("---- Sequences ----", header.numberOfSequences, sections[kSequences].start);
}

short V6RuleResultReader::begin(Section s) {
  for (SectionState& other : sections)
    other.open = false, other.read = 0;
  if (file == nullptr || sections[s].start < 0 || std::fseek(file, sections[s].start, SEEK_SET) != 0)
    return -2;
  sections[s].open = true;
  return 0;
}

void V6RuleResultReader::end(Section s) {
  sections[s].open = false;
  sections[s].read = 0;
}

short V6RuleResultReader::nextLine(Section s, int32_t count) {
  if (!sections[s].open)
    return -2;
  if (sections[s].read >= count)
    return 1;
  if (!readLine()) {
    end(s);
    return -2;
  }
  ++sections[s].read;
  return 0;
}

template <class Entry>
short V6RuleResultReader::nextEntry(Section s, int32_t count, bool (*parse)(const char*, Entry&), Entry*& entry) {
  entry = nullptr;
  const short rc = nextLine(s, count);
  if (rc != 0)
    return rc;
  auto* read = new Entry();
  if (!parse(line, *read)) {
    delete read;
    return -2;
  }
  entry = read;
  return 0;
}

short V6RuleResultReader::nextItemset(V6ItemList*& entry) {
  return nextEntry(kItemsets, header.numberOfItemsets, vekParseV6ItemsetLine, entry);
}

short V6RuleResultReader::nextRule(V6RuleEntry*& entry) {
  return nextEntry(kRules, header.numberOfRules, vekParseV6RuleLine, entry);
}

short V6RuleResultReader::nextSequence(V6SequenceEntry*& entry) {
  return nextEntry(kSequences, header.numberOfSequences, vekParseV6SequenceLine, entry);
}
