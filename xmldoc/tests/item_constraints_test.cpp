// Item constraints: the type always written, items kept in document order, names escaped on write
// and returned as given, completeness, and the type enumeration.
#include "xmldoc/item_constraints.h"
#include "xmldoc/tests/test_support.h"

namespace {

// Gives back a named item by value that is built with null arguments, so a test can make it before
// there is a list to add it to.
VEKXMLItem item(const char* name) {
  VEKXMLItem i(nullptr, nullptr);
  i.setName(name);
  return i;
}

}  // namespace

TEST_F(XmlDocTest, ItemConstraintsGoldenRoundTrips) {
  // The type match is case-sensitive: "Excluding" is not recognised and comes out as the default
  // "including". In the third case the unknown attribute x, the item's value and its Sub child are
  // dropped, and the Item inside Other is not taken as one of the list's own.
  const struct {
    const char* in;
    const char* out;
    // Expected isValid() after parsing in: an empty list and a list with one nameless item both
    // give 0, yet both are still written out.
    int valid;
  } cases[] = {
      {"<ItemConstraints/>", "<ItemConstraints type=\"including\"></ItemConstraints>", 0},
      {"<ItemConstraints type=\"Excluding\"><Item name=\"a\"/></ItemConstraints>",
       "<ItemConstraints type=\"including\"><Item name=\"a\"></Item></ItemConstraints>", 1},
      {"<ItemConstraints type=\"excluding\" x=\"1\"><Item name=\"c\"/><Other><Item name=\"z\"/></Other>"
       "<Item name=\"a\" value=\"v\"><Sub/></Item><Item name=\"b\"/></ItemConstraints>",
       "<ItemConstraints type=\"excluding\"><Item name=\"c\"></Item><Item name=\"a\"></Item><Item name=\"b\">"
       "</Item></ItemConstraints>", 1},
      {"<ItemConstraints><Item name=\"a\"/><Item/></ItemConstraints>",
       "<ItemConstraints type=\"including\"><Item name=\"a\"></Item><Item></Item></ItemConstraints>", 0},
      {"<ItemConstraints><Item name=\"x&amp;y &quot;z&quot;\"/></ItemConstraints>",
       "<ItemConstraints type=\"including\"><Item name=\"x&amp;y &quot;z&quot;\"></Item></ItemConstraints>", 1},
  };
  for (const auto& c : cases) {
    VEKXMLItemConstraints ic;
    // A fatal failure inside a helper only leaves that helper, so the macro is needed to end the
    // test here as well.
    ASSERT_NO_FATAL_FAILURE(expectParsedAs(ic, c.in, c.out));
    EXPECT_EQ(c.valid, ic.isValid()) << c.in;
    ASSERT_NO_FATAL_FAILURE(expectSecondRound<VEKXMLItemConstraints>(c.out));
  }
}

TEST_F(XmlDocTest, ItemConstraintsTypeTexts) {
  const struct {
    const char* text;
    int code;
  } cases[] = {{"including", 0}, {"excluding", 1}, {"Excluding", -1}, {"INCLUDING", -1}, {"", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, vekItemConstraintsTypeFromString(c.text)) << c.text;
    // Code -1 stands for an unknown text, so only codes 0 and 1 are turned back into text.
    if (c.code >= 0) {
      EXPECT_EQ(c.text, str(vekItemConstraintsTypeToString(c.code)));
    }
  }
  EXPECT_EQ("", str(vekItemConstraintsTypeToString(2)));
  VEKXMLItemConstraints ic;
  short rc = 0;
  EXPECT_EQ(0, ic.getType(rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(1, ic.hasType());
  // Code 2 is one past the last type and is rejected with -2.
  EXPECT_EQ(-2, ic.setType(2));
  EXPECT_EQ(0, ic.setType(1));
  EXPECT_EQ(1, ic.getType(rc));
  // The type was just set to 1; clearing brings back 0, the code a new object starts with.
  ic.clear();
  EXPECT_EQ(0, ic.getType(rc));
}

TEST_F(XmlDocTest, ItemsKeepTheirOrderAndNames) {
  VEKXMLItemConstraints ic;
  // The third name is the literal four characters &lt;, written as &amp;lt;. Without escaping its
  // ampersand it would be read back as a single less-than sign.
  const char* const names[] = {"a&b", "say \"x\"", "&lt;"};
  for (const char* n : names)
    ic.addItem(item(n));
  EXPECT_EQ(1, ic.isValid());
  EXPECT_EQ("<ItemConstraints type=\"including\"><Item name=\"a&amp;b\"></Item><Item name=\"say &quot;x&quot;\">"
            "</Item><Item name=\"&amp;lt;\"></Item></ItemConstraints>",
            written(ic));
  VEKXMLItemConstraints again;
  ASSERT_EQ(0, again.parse(written(ic).c_str()));
  short rc = 0;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(names[i], str(again.getItem(i, rc).getName(rc)));
  EXPECT_EQ(0, rc);
  // Removing every item leaves an absent list: nothing written, incomplete again.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(0, again.removeItem(0));
  EXPECT_EQ(0, again.hasItemList());
  EXPECT_EQ(-2, again.removeItem(0));
  EXPECT_EQ(0, again.isValid());
  EXPECT_EQ("<ItemConstraints type=\"including\"></ItemConstraints>", written(again));
}
