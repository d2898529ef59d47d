// The Array readers: counts, numbers in the C form, quoted string entries and the failures that
// leave no array behind, as a table of (Array element, reader, status, entries).
#include "results/model/tests/dom_test_support.h"

#include "common/message.h"

namespace {

// Runs each row of a table through the document's Array reader and compares the status and the
// entries, flattened to one string, with what the row expects. The row's element is wrapped in a
// PMML root, parsed, found again by name and passed to read, whose type argument selects the kind
// of entry. Two further tests stand outside the table because they check what a row cannot hold:
// the message left by an unclosed quote, and nodes that are not elements.
enum Reader { Long, Real, Text, CText };

// In this table a status of -2 comes with either "null" or "untouched", so the two columns are
// checked separately. An empty string stands for an array without entries, as for n="0", and not
// for a missing array.
struct ArrayCase {
  const char* element; // the Array element as written in a document
  Reader reader;
  short status;
  const char* entries; // "|"-joined; "null" for no array, "untouched" when out was left alone
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArrayCase. A failing row then shows its element instead of the raw bytes of the struct.
void PrintTo(const ArrayCase& c, std::ostream* os) {
  *os << c.element;
}

template <class T>
std::string read(const VEKDOMDocument& doc, DOM_Node node, short& status, T defaultValue) {
  // Address 1 marks an out parameter nobody wrote to, which a null start could not tell from a
  // reader that set null. It must never be dereferenced or freed, hence the return before joined
  // and deleteArray.
  VEKArray<T>* sentinel = reinterpret_cast<VEKArray<T>*>(0x1);
  VEKArray<T>* out = sentinel;
  status = doc.getContentArray(node, out, defaultValue);
  if (out == sentinel)
    return "untouched";
  // The entries are copied into the text first, since deleteArray ends their life.
  std::string text = joined(out);
  deleteArray(out);
  return text;
}

class ArrayReaders : public DomTest, public ::testing::WithParamInterface<ArrayCase> {};

TEST_P(ArrayReaders, EntriesAndStatus) {
  const ArrayCase& c = GetParam();
  VEKDOMDocument doc;
  parseUTF8(std::string("<PMML>") + c.element + "</PMML>", doc);
  DOM_Node array = nthElement(doc, "Array");
  // A fatal check: without the element the reader would be given null and the row would fail for
  // the wrong reason.
  ASSERT_NE(array, nullptr);
  short status = 0;
  std::string entries;
  switch (c.reader) {
  case Long:
    entries = read<long>(doc, array, status, -1);
    break;
  case Real:
    entries = read<double>(doc, array, status, -1.0);
    break;
  case Text:
    entries = read<VEKString>(doc, array, status, VEKString());
    break;
  case CText:
    entries = read<char*>(doc, array, status, nullptr);
    break;
  }
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(entries, c.entries);
}

// A count that differs from the entries found gives -2 and null: n="4" with three numbers, or
// n="2" with a, "b c" and d. Without n, or with n="-1", the text alone decides. Blank content
// under n="2" leaves out untouched. For integers 12.0 passes as 12 while 2.5 and 99999999999 fail
// the whole array. Joined pieces are read as one number: 1, .5 and e1 make 1.5e1, which is 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayReaders,
    ::testing::Values(
        ArrayCase{"<Array n=\"3\" type=\"int\"> 3 5 0</Array>", Long, 0, "3|5|0"},
        ArrayCase{"<Array n=\"0\" type=\"int\">not read at all</Array>", Long, 0, ""},
        ArrayCase{"<Array n=\"0\" type=\"string\"/>", Text, 0, ""},
        ArrayCase{"<Array n=\"4\" type=\"real\">1 2 3</Array>", Real, -2, "null"},
        ArrayCase{"<Array type=\"real\">1 2 3</Array>", Real, 0, "1|2|3"},
        ArrayCase{"<Array type=\"real\">\n  1.5e3\t-0.25\r\n 7 </Array>", Real, 0, "1500|-0.25|7"},
        ArrayCase{"<Array type=\"real\">1,5 2</Array>", Real, -2, "null"},
        ArrayCase{"<Array type=\"real\">+4 -INF INF</Array>", Real, 0, "4|-inf|inf"},
        ArrayCase{"<Array type=\"real\">+4 0x10</Array>", Real, -2, "null"},
        ArrayCase{"<Array type=\"int\">1 2.5</Array>", Long, -2, "null"},
        ArrayCase{"<Array type=\"int\">-7 12.0 99999999999</Array>", Long, -2, "null"},
        ArrayCase{"<Array type=\"int\">-7 12.0</Array>", Long, 0, "-7|12"},
        ArrayCase{"<Array n=\"2\" type=\"real\"></Array>", Real, -2, "untouched"},
        ArrayCase{"<Array n=\"2\" type=\"real\">   </Array>", Real, -2, "untouched"},
        ArrayCase{"<Array n=\"2000000000\" type=\"real\">1</Array>", Real, -2, "null"},
        ArrayCase{"<Array n=\"-1\" type=\"real\">1</Array>", Real, 0, "1"},
        // The entries are those of the text content: comments and processing instructions take no
        // part, CDATA sections are text, and pieces written against each other join into one word.
        ArrayCase{"<Array n=\"3\" type=\"int\">1 2<!-- note --> 3</Array>", Long, 0, "1|2|3"},
        ArrayCase{"<Array type=\"int\">1 2<!-- note -->3</Array>", Long, 0, "1|23"},
        ArrayCase{"<Array n=\"4\" type=\"real\">1 <![CDATA[2.5 3]]> 4</Array>", Real, 0, "1|2.5|3|4"},
        ArrayCase{"<Array type=\"real\">1<![CDATA[.5]]>e1 <?note x?>2</Array>", Real, 0, "15|2"},
        ArrayCase{"<Array n=\"2\" type=\"real\"><![CDATA[ 7 ]]><!-- 8 --><![CDATA[9]]></Array>", Real, 0, "7|9"},
        ArrayCase{"<Array n=\"2\" type=\"string\"><![CDATA[\"a <b>\"]]> c</Array>", Text, 0, "a <b>|c"},
        ArrayCase{"<Array n=\"2\" type=\"real\"><!-- 1 2 --></Array>", Real, -2, "untouched"},
        ArrayCase{"<Array n=\"2\" type=\"real\"><!-- 1 2 --> </Array>", Real, -2, "untouched"},
        ArrayCase{"<Array type=\"int\"><Value/>1 2</Array>", Long, -2, "untouched"},
        ArrayCase{"<Array n=\"3\" type=\"string\">a \"b c\" d</Array>", Text, 0, "a|b c|d"},
        ArrayCase{"<Array n=\"3\" type=\"string\">a \"b c\" d</Array>", CText, 0, "a|b c|d"},
        ArrayCase{"<Array n=\"2\" type=\"string\"> \"a\" \"b c\"</Array>", Text, 0, "a|b c"},
        ArrayCase{"<Array type=\"string\">\"\" \"  padded \"</Array>", Text, 0, "|  padded "},
        ArrayCase{"<Array type=\"string\">\"say \\\"hi\\\"\" x\\\"y</Array>", Text, 0, "say \"hi\"|x\"y"},
        // A word right against an opening quote keeps its last character.
        ArrayCase{"<Array n=\"3\" type=\"string\">ab\"c d\"e</Array>", Text, 0, "ab|c d|e"},
        ArrayCase{"<Array n=\"2\" type=\"string\">a \"b c\" d</Array>", Text, -2, "null"},
        ArrayCase{"<Array type=\"string\">K&amp;ln \"S&#xE3;o Paulo\"</Array>", Text, 0, "K&ln|São Paulo"}));

TEST_F(DomTest, UnclosedQuoteReportsAndKeepsWhatWasRead) {
  VEKDOMDocument doc;
  parseUTF8("<Array type=\"string\">\"a b\" c \"d e</Array>", doc);
  VEKArray<VEKString>* out = nullptr;
  // Clears what earlier calls left, so that the number and argument below come from this read.
  VEKMsg::resetMessage();
  EXPECT_EQ(doc.getContentArray(doc.getDocumentElement(), out, VEKString()), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2497);
  // The reported text begins at c, not at the open quote: the plain word before it is still
  // pending, which is why only "a b" counts as read.
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg1().c_str()), "c \"d e");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->count, 1); // the words before the unclosed quote were not taken
  EXPECT_EQ(std::string(out->items[0].c_str()), "a b");
  // The array is the caller's to free even though the status was -2.
  delete out;
}

TEST_F(DomTest, ArrayReadersRefuseNodesThatAreNoElements) {
  VEKDOMDocument doc;
  parseUTF8("<Array n=\"1\">5</Array>", doc);
  VEKArray<long>* out = nullptr;
  EXPECT_EQ(doc.getContentArray(nullptr, out, 0L), -2);
  // The first child is the text node holding 5, so even readable content is refused when the node
  // is not the element itself.
  EXPECT_EQ(doc.getContentArray(doc.getDocumentElement()->getFirstChild(), out, 0L), -2);
  EXPECT_EQ(out, nullptr);
}

} // namespace
