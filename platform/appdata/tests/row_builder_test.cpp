// Writing row documents: escaped names and values, the missing form, numbers that read back exactly,
// and appending to each form of row document.
#include "platform/appdata/row_builder.h"
#include "platform/orx/sqludf.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RowBuilder, ColumnsEscapeNamesAndValues) {
  std::string value = "<&>\"'";
  EXPECT_EQ(appdata::columnElement("A\"B", &value),
            "<column name=\"A&quot;B\">&lt;&amp;&gt;&quot;&apos;</column>");
  EXPECT_EQ(appdata::columnElement("A", nullptr), "<column name=\"A\" null=\"true\"/>");
}

// Elements with and without characters to escape, appended behind what the document already holds.
TEST(RowBuilder, ColumnElementsAppendBehindTheDocument) {
  struct Case {
    const char* name;
    const char* value;  // null: missing
    const char* element;
  } cases[] = {
      {"AGE", "42.5", "<column name=\"AGE\">42.5</column>"},
      {"AGE", nullptr, "<column name=\"AGE\" null=\"true\"/>"},
      {"", "", "<column name=\"\"></column>"},
      {"A&B", "1", "<column name=\"A&amp;B\">1</column>"},
      {"A&B", nullptr, "<column name=\"A&amp;B\" null=\"true\"/>"},
      {"X", "a'b", "<column name=\"X\">a&apos;b</column>"},
      {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "<column name=\"\xc3\xa9t\xc3\xa9\">\xe2\x82\xac</column>"},
  };
  for (const Case& c : cases) {
    std::string out = "<row><column name=\"P\">1</column>";
    const std::string_view value = c.value != nullptr ? c.value : "";
    appdata::appendColumnElement(c.name, c.value != nullptr ? &value : nullptr, out);
    EXPECT_EQ(out, std::string("<row><column name=\"P\">1</column>") + c.element) << c.name;
    appdata::appendColumnElement(c.name, c.value != nullptr ? &value : nullptr, out, appdata::kRowEndTag);
    EXPECT_EQ(out, std::string("<row><column name=\"P\">1</column>") + c.element + c.element + "</row>") << c.name;
    // The texts of the SQL arguments arrive by address and are scanned once: the same element.
    std::string scanned = "<row>";
    appdata::ScannedText scannedName{}, scannedValue{};
    appdata::scanText(c.name, scannedName);
    appdata::scanText(c.value != nullptr ? c.value : "", scannedValue);
    appdata::appendColumnElement(scannedName, c.value != nullptr ? &scannedValue : nullptr, scanned,
                                 appdata::kRowEndTag);
    EXPECT_EQ(scanned, std::string("<row>") + c.element + "</row>") << c.name;
    // The same behind a document being built.
    appdata::DocumentBuffer built;
    built.assign("<row>");
    appdata::appendColumnElement(scannedName, c.value != nullptr ? &scannedValue : nullptr, built,
                                 appdata::kRowEndTag);
    EXPECT_EQ(built.view(), std::string("<row>") + c.element + "</row>") << c.name;
  }
  // Names and values of every length up to past the sizes their bytes are copied in.
  for (size_t nameLength = 0; nameLength <= 20; ++nameLength)
    for (size_t valueLength = 0; valueLength <= 40; ++valueLength) {
      std::string name(nameLength, 'n'), value(valueLength, 'v');
      for (size_t i = 0; i < nameLength; ++i)
        name[i] = static_cast<char>('a' + i);
      for (size_t i = 0; i < valueLength; ++i)
        value[i] = static_cast<char>('A' + i);
      const appdata::ScannedText scannedName{name, false}, scannedValue{value, false};
      std::string out = "<row>";
      appdata::appendColumnElement(scannedName, &scannedValue, out, appdata::kRowEndTag);
      ASSERT_EQ(out, "<row><column name=\"" + name + "\">" + value + "</column></row>") << name << " " << value;
      out = "<row>";
      appdata::appendColumnElement(scannedName, nullptr, out, appdata::kRowEndTag);
      ASSERT_EQ(out, "<row><column name=\"" + name + "\" null=\"true\"/></row>") << name;
      // A built document writes the same elements before its end tag.
      appdata::BuiltDocument built;
      built.start();
      built.add(scannedName, &scannedValue, nullptr);
      built.add(scannedName, nullptr, nullptr);
      ASSERT_EQ(built.bytes.view(), "<row><column name=\"" + name + "\">" + value + "</column><column name=\"" + name +
                                        "\" null=\"true\"/></row>")
          << name << " " << value;
    }
  // A document built column by column through many times its first room: each column is written behind
  // the bytes kept, and the document read back whole.
  appdata::DocumentBuffer document;
  std::string expected = "<row>";
  document.assign(expected);
  for (int c = 0; c < 300; ++c) {
    const std::string name = "C" + std::to_string(c), value = std::string(static_cast<size_t>(c % 40), 'v');
    const appdata::ScannedText scannedName{name, false}, scannedValue{value, false};
    document.shrink(c == 0 ? 0 : appdata::kRowEndTag.size());
    appdata::appendColumnElement(scannedName, &scannedValue, document, appdata::kRowEndTag);
    expected += "<column name=\"" + name + "\">" + value + "</column>";
    ASSERT_EQ(document.view(), expected + "</row>") << c;
  }
  // Elements on either side of the size that is put together apart from the document.
  for (size_t length : {223, 224, 225, 400}) {
    const std::string value(length, 'v');
    const std::string_view view = value;
    std::string out = "<row>";
    appdata::appendColumnElement("N", &view, out, appdata::kRowEndTag);
    EXPECT_EQ(out, "<row><column name=\"N\">" + value + "</column></row>") << length;
  }
}

TEST(RowBuilder, ScanMeasuresTextsAndFindsWhatIsEscaped) {
  const std::string longPlain(300, 'x');
  const std::string longEscaped = longPlain + "\"" + longPlain;
  const struct {
    const char* text;
    size_t length;
    bool special;
  } cases[] = {
      {"", 0, false},       {"AGE", 3, false},     {"a&b", 3, true},  {"<", 1, true},
      {"x>", 2, true},      {"it's", 4, true},     {"\"q", 2, true},  {"\xc3\xa9t\xc3\xa9", 5, false},
      {longPlain.c_str(), 300, false}, {longEscaped.c_str(), 601, true},
  };
  // Every position of each special character in texts around the block sizes of the scan.
  for (size_t length = 1; length <= 40; ++length)
    for (char special : {'&', '<', '>', '"', '\''})
      for (size_t at = 0; at <= length; ++at) {
        std::string text(length, 'x');
        if (at < length)
          text[at] = special;
        appdata::ScannedText scanned{};
        appdata::scanText(text.c_str(), scanned);
        ASSERT_EQ(scanned.text.size(), length);
        ASSERT_EQ(scanned.special, at < length) << text;
      }
  for (const auto& c : cases) {
    appdata::ScannedText scanned{};
    appdata::scanText(c.text, scanned);
    EXPECT_EQ(scanned.text.data(), c.text);
    EXPECT_EQ(scanned.text.size(), c.length) << c.text;
    EXPECT_EQ(scanned.special, c.special) << c.text;
  }
}

// The scan reads the text in aligned blocks: it must find the same end and special character wherever
// the text starts in a block, and read nothing of the next page when the text ends at a page's end.
TEST(RowBuilder, ScanFindsTheSameAtEveryStartAndStopsAtTheEndOfAPage) {
  const long page = sysconf(_SC_PAGESIZE);
  char* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0); // a read behind the first page faults
  for (size_t length = 0; length <= 40; ++length)
    for (size_t special = 0; special <= length; ++special) // special == length: none
      for (size_t start = 0; start < 16; ++start) {
        // Texts at each offset in a block, and the same text ending at the last byte of the page.
        for (char* text : {pages + 64 + start, pages + page - 1 - length}) {
          std::memset(text, 'x', length);
          if (special < length)
            text[special] = "&<>\"'"[special % 5];
          text[length] = '\0';
          appdata::ScannedText scanned{};
          appdata::scanText(text, scanned);
          ASSERT_EQ(scanned.text.size(), length) << start;
          ASSERT_EQ(scanned.special, special < length) << start;
          text[length] = 'x'; // the next text is not ended by this one's terminator
        }
      }
  munmap(pages, 2 * page);
}

TEST(RowBuilder, NumbersInTheShortestTextThatReadsBack) {
  std::string text;
  for (double v : {0.1, 1.0 / 3, -1e300, 5e-324, 42.0}) {
    ASSERT_TRUE(appdata::numberText(v, text));
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_TRUE(appdata::numberText(0.1, text));
  EXPECT_EQ(text, "0.1");
  EXPECT_FALSE(appdata::numberText(std::numeric_limits<double>::infinity(), text));
  EXPECT_FALSE(appdata::numberText(std::nan(""), text));
}

TEST(RowBuilder, AppendsToEveryFormOfRowDocument) {
  const std::string c = "<column name=\"B\">2</column>";
  struct Case {
    std::string document;
    const char* appended;  // null: refused
  } cases[] = {
      {"", "<row><column name=\"B\">2</column></row>"},
      {"<row/>", "<row><column name=\"B\">2</column></row>"},
      {" \n ", "<row><column name=\"B\">2</column></row>"},
      {" <row><column name=\"A\">1</column></row>\n", "<row><column name=\"A\">1</column><column name=\"B\">2</column></row>"},
      {"<column name=\"A\">1</column>", "<row><column name=\"A\">1</column><column name=\"B\">2</column></row>"},
      {"<row><column name=\"A\">1</column></row>x", nullptr},
      {std::string("<row>\0</row>", 12), nullptr},
  };
  for (const Case& k : cases) {
    std::string out;
    appdata::RowStatus status;
    bool ok = appdata::appendColumn(k.document, c, out, status);
    EXPECT_EQ(ok, k.appended != nullptr) << k.document;
    if (ok)
      EXPECT_EQ(out, k.appended);
    else
      EXPECT_EQ(status.sqlstate, "22018");
  }
}

TEST(RowBuilder, CheckNamesTheFirstFaultOfADocument) {
  struct Case {
    const char* text;
    const char* message;  // null: taken
  } cases[] = {
      {"<row><column name=\"A\">say \"hi\" &amp; &apos;bye&apos;</column></row>", nullptr},
      {"<row><column null=\"true\" name=\"a&quot;b\"/></row>", nullptr},
      {"<row><column name=\"A\">1 < 2</column></row>", "A column element of the row document holds markup."},
      {"<row><column name=\"A<\">1</column></row>", "A value of the row document holds markup."},
      {"<row><column name=\"A\">&amp</column></row>",
       "A value of the row document holds an entity reference other than the five predefined ones."},
      {"<row><column nam=\"A\">1</column></row>",
       "A column element of the row document has an attribute other than name and null."},
      {"<row><column names=\"A\">1</column></row>",
       "A column element of the row document has an attribute other than name and null."},
      {"<row><column name\xe9=\"A\">1</column></row>",
       "A column element of the row document has an attribute other than name and null."},
      {"<row><column \xe9=\"A\">1</column></row>",
       "A column element of the row document has an attribute other than name and null."},
      {"<row><column name='A'>1</column></row>", "An attribute value of the row document is not in double quotes."},
      {"<row><column name=\"A\">1", "The row document ends inside an element."},
      {"<row><column name=\"A", "The row document ends inside an element."},
      {"<row><column>1</column></row>", "A column element of the row document has no name."},
  };
  for (const Case& c : cases) {
    appdata::RowStatus status;
    EXPECT_EQ(appdata::checkRowDocument(std::string_view(c.text), status), c.message == nullptr) << c.text;
    EXPECT_EQ(status.message, c.message ? c.message : "") << c.text;
  }
}

// Documents in the form the row-building functions write are taken on a short way; every document that
// differs from that form by one byte, or is cut short, must come to the verdict and message of the full
// reading. A leading blank, which the full reading skips, keeps a text off the short way and so gives that
// verdict to compare with.
TEST(RowBuilder, CheckOfWrittenDocumentsAgreesWithTheFullReading) {
  const std::string written = "<row><column name=\"AGE\">42.5</column><column name=\"X\" null=\"true\"/>"
                              "<column name=\"\"></column><column name=\"C\">a'b></column></row>";
  std::vector<std::string> texts = {written, "<row></row>", "<row></row>\n", "<row>"};
  for (size_t cut = 0; cut < written.size(); ++cut)
    texts.push_back(written.substr(0, cut));
  for (size_t at = 0; at < written.size(); ++at)
    for (char c : {'<', '>', '&', '"', '\'', '/', ' ', '=', 'x', '\0', '\x01', '\x1f', '\x7f', '\xff', '\xc3', '\t', '\n'}) {
      std::string changed = written;
      changed[at] = c;
      texts.push_back(changed);
    }
  for (const std::string& text : texts) {
    appdata::RowStatus fast, full;
    const bool taken = appdata::checkRowDocument(std::string_view(text), fast);
    ASSERT_EQ(taken, appdata::checkRowDocument(std::string_view(" " + text), full)) << text;
    ASSERT_EQ(fast.message, full.message) << text;
  }
}

TEST(RowBuilder, BuiltDocumentsKnowTheLastFewExactly) {
  appdata::BuiltDocuments built;
  EXPECT_FALSE(built.contains(""));
  built.remember("<row><column name=\"A\">1</column></row>");
  EXPECT_TRUE(built.contains("<row><column name=\"A\">1</column></row>"));
  EXPECT_FALSE(built.contains("<row><column name=\"A\">2</column></row>"));
  EXPECT_FALSE(built.contains("<row><column name=\"A\">1</column></row> "));
  for (int i = 0; i < 4; ++i)
    built.remember("<row><column name=\"N\">" + std::to_string(i) + "</column></row>");
  EXPECT_FALSE(built.contains("<row><column name=\"A\">1</column></row>"));
  EXPECT_TRUE(built.contains("<row><column name=\"N\">0</column></row>"));
  // A remembered document found again without comparing it with itself: it, unless a newer one has the
  // same bytes (which a find of them gives first).
  const std::string a = "<row><column name=\"A\">1</column></row>";
  appdata::BuiltDocuments ring;
  ring.remember(a);
  appdata::BuiltDocument* first = ring.find(a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(&ring.again(*first), first);
  ring.remember("<row><column name=\"B\">2</column></row>");
  EXPECT_EQ(&ring.again(*first), first);
  ring.remember(a);
  appdata::BuiltDocument* newer = ring.find(a);
  EXPECT_NE(newer, first);
  EXPECT_EQ(&ring.again(*first), newer);
  EXPECT_EQ(&ring.again(*newer), newer);
}


// The table of a built document's elements points at their parts in its bytes: a reader that takes
// the parts from the table reads what it would find in the text.
TEST(RowBuilder, BuiltDocumentIndexPointsAtTheParts) {
  struct Case {
    const char* name;
    const char* value; // null: missing
    bool number;       // the value given as a double (its text is numberText's)
    double real;
    bool plain;        // the table holds the parts of the element
  } cases[] = {
      {"AGE", "42.5", false, 0, true},          {"", "", false, 0, true},
      {"AGE", nullptr, false, 0, false},        {"A&B", "1", false, 0, false},
      {"X", "a'b", false, 0, false},            {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", false, 0, true},
      {"N", nullptr, true, 0.1, true},          {"N", nullptr, true, -0.0, true},
      {"N", nullptr, true, 5e-324, true},       {"N", nullptr, true, 1.7976931348623157e308, true},
      {"N", nullptr, true, 123456789012345678.0, true},
  };
  appdata::BuiltDocument document;
  document.start();
  std::vector<std::string> values;
  for (const Case& c : cases) {
    appdata::ScannedText name{}, value{};
    appdata::scanText(c.name, name);
    std::string text;
    if (c.number)
      ASSERT_TRUE(appdata::numberText(c.real, text));
    else if (c.value != nullptr)
      text = c.value;
    values.push_back(text);
    appdata::scanText(values.back().c_str(), value);
    const bool missing = c.value == nullptr && !c.number;
    document.add(name, missing ? nullptr : &value, c.number ? &c.real : nullptr);
  }
  const std::string_view bytes = document.bytes.view();
  ASSERT_EQ(bytes.substr(0, 5), "<row>");
  ASSERT_EQ(bytes.substr(bytes.size() - 6), "</row>");
  VEKBuiltRowIndex room{};
  const VEKBuiltRowIndex* index = document.index(room);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->version, kVEKBuiltRowIndexVersion);
  ASSERT_EQ(index->count, std::size(cases));
  uint32_t at = 5;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const VEKBuiltRowElement& e = index->elements[i];
    SCOPED_TRACE(c.name + std::string(" ") + values[i]);
    // The elements follow one another and are the elements written for them.
    EXPECT_EQ(e.start, at);
    appdata::ScannedText name{}, value{};
    appdata::scanText(c.name, name);
    appdata::scanText(values[i].c_str(), value);
    std::string element;
    const bool missing = c.value == nullptr && !c.number;
    appdata::appendColumnElement(name, missing ? nullptr : &value, element, {});
    EXPECT_EQ(bytes.substr(e.start, e.end - e.start), element);
    at = e.end;
    EXPECT_EQ((e.flags & kVEKBuiltRowOther) == 0, c.plain);
    if (!c.plain)
      continue;
    EXPECT_EQ(bytes.substr(e.start + 14, e.nameLength), c.name);
    EXPECT_EQ(bytes.substr(e.value, e.valueLength), values[i]);
    EXPECT_EQ((e.flags & kVEKBuiltRowNumber) != 0, c.number);
    if (c.number) {
      // The double is the one its text reads back as, to the bit.
      double read = 0;
      const std::string& t = values[i];
      ASSERT_EQ(std::from_chars(t.data(), t.data() + t.size(), read).ec, std::errc());
      EXPECT_EQ(std::memcmp(&read, &e.number, sizeof read), 0);
    }
  }
  EXPECT_EQ(at + 6, bytes.size());
  // A document written elsewhere has no table; emptied, neither has the room.
  document.assign("<row><column name=\"A\">1</column></row>");
  EXPECT_EQ(document.index(room), nullptr);
  document.start();
  ASSERT_NE(document.index(room), nullptr);
  EXPECT_EQ(room.count, 0u);
  document.clear();
  EXPECT_EQ(document.index(room), nullptr);
}

// The module keeps what it built per thread: a thread's first call makes its state, a document is
// known only to the thread that built it, and one thread's calls leave another's documents known.
// The locator functions the module calls are the database's: bound lazily, they are never needed here.
TEST(RowBuilder, EachThreadKnowsOnlyTheDocumentsItBuilt) {
  void* module = dlopen(VEK_APPDATA_MODULE, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using NewDocument = void (*)(char*, double*, sqludf_lob*, short*, short*, short*, char*, char*, char*, char*);
  auto newDocument = reinterpret_cast<NewDocument>(dlsym(module, "udf_double2xml3NIF"));
  auto indexOf = reinterpret_cast<VEKBuiltRowIndexFunction>(dlsym(module, "vekBuiltRowIndex"));
  ASSERT_NE(newDocument, nullptr);
  ASSERT_NE(indexOf, nullptr);
  // One document of the column name with value, as the database hands the result back.
  auto build = [newDocument](const char* name, double value) {
    std::vector<char> room(sizeof(sqludf_lob) + 256);
    auto* result = reinterpret_cast<sqludf_lob*>(room.data());
    result->length = 256;
    short present = 0, resultInd = -1;
    char sqlstate[6] = "", qualified[140] = "", specific[140] = "", message[70] = "";
    std::string n = name;
    newDocument(&n[0], &value, result, &present, &present, &resultInd, sqlstate, qualified, specific, message);
    EXPECT_EQ(resultInd, 0) << message;
    return std::string(result->data, result->length);
  };
  auto known = [indexOf](const std::string& document) { return indexOf(document.data(), document.size()) != nullptr; };
  const std::string mine = build("A", 0.5);
  EXPECT_EQ(mine, "<row><column name=\"A\">0.5</column></row>");
  EXPECT_TRUE(known(mine));
  for (int round = 0; round < 2; ++round) {  // the second thread starts after the first one ended
    std::string theirs;
    bool mineThere = true, theirsThere = false;
    std::thread other([&] {
      mineThere = known(mine);
      theirs = build("B", -2.25);
      theirsThere = known(theirs);
    });
    other.join();
    EXPECT_FALSE(mineThere);
    EXPECT_TRUE(theirsThere);
    EXPECT_EQ(theirs, "<row><column name=\"B\">-2.25</column></row>");
    EXPECT_FALSE(known(theirs));
    EXPECT_TRUE(known(mine));
  }
  dlclose(module);
}

} // namespace
