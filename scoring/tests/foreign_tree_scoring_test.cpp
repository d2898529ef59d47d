// Trees of other tools in SELECT: PMML 2.0 TreeModel documents written by hand, imported with the
// import functions and applied to the rows of a real table by the classification library's tree
// kernel. The expected classes and confidences follow PMML's definition of a tree: a row goes to the
// first child whose predicate is true; when no child's predicate is true, or one is unknown before a
// true one is found, the row stays at the node; the node's score is the prediction and its
// confidence is the share of that class in the node's ScoreDistribution. Numbers compare in double
// with the value as the document writes it. Also documents that cannot be scored, refused at import
// with the message their scoring gives, and random trees checked row by row against a plain PMML
// evaluator of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scoring/tests/scoring_fixture.h"

namespace foreign_tree_test {

// A text as an SQL string literal.
std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// A whole PMML 2.0 document of another tool around the nodes: inputs size and a (continuous) and
// colour (categorical), the class with the values A, B and C.
std::string treeDocument(const std::string& nodes) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<PMML version="2.0">
 <Header copyright="Copyright (c) 2003 Example Analytics" description="exported tree"/>
 <DataDictionary numberOfFields="4">
  <DataField name="size" optype="continuous"/>
  <DataField name="a" optype="continuous"/>
  <DataField name="colour" optype="categorical"><Value value="red"/><Value value="green"/><Value value="blue"/></DataField>
  <DataField name="class" optype="categorical"><Value value="A"/><Value value="B"/><Value value="C"/></DataField>
 </DataDictionary>
 <TreeModel modelName="exported" functionName="classification">
  <MiningSchema><MiningField name="size"/><MiningField name="a"/><MiningField name="colour"/>
   <MiningField name="class" usageType="predicted"/></MiningSchema>
)" + nodes + R"(
 </TreeModel>
</PMML>)";
}

// The ScoreDistribution elements of counts for A, B and C.
std::string counts(int a, int b, int c) {
  return "<ScoreDistribution value=\"A\" recordCount=\"" + std::to_string(a) +
         "\"/><ScoreDistribution value=\"B\" recordCount=\"" + std::to_string(b) +
         "\"/><ScoreDistribution value=\"C\" recordCount=\"" + std::to_string(c) + "\"/>";
}

// One row of the table R: null for a missing value.
struct Row {
  std::optional<double> size;
  std::optional<std::string> a;
  std::optional<std::string> colour;
};

// What PMML gives for a row.
struct Expected {
  std::string score;
  double confidence;
};

class ForeignTreeTest : public scoring_test::OwnKernelImportTest {
protected:
  void SetUp() override {
    OwnKernelImportTest::SetUp();
    if (HasFatalFailure())
      return;
    // The numbers of a are text, so that a row holds them exactly as written.
    run("CREATE TABLE R (ID INTEGER, SIZE DOUBLE, A VARCHAR(40), COLOUR VARCHAR(20))");
  }

  // Imports the document as the only model of MODELS.
  void import(const std::string& pmml) {
    run("DELETE FROM MODELS");
    run(("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasModel(" + literal(pmml) + "))").c_str());
  }

  void putRows(const std::vector<Row>& rows) {
    run("DELETE FROM R");
    for (size_t start = 0; start < rows.size(); start += 200) {
      std::string insert = "INSERT INTO R VALUES ";
      for (size_t i = start; i < rows.size() && i < start + 200; ++i) {
        const Row& r = rows[i];
        std::ostringstream size;
        size.precision(17);
        if (r.size)
          size << *r.size;
        insert += (i > start ? ", (" : "(") + std::to_string(i) + ", " + (r.size ? size.str() : "NULL") + ", " +
                  (r.a ? literal(*r.a) : "NULL") + ", " + (r.colour ? literal(*r.colour) : "NULL") + ")";
      }
      run(insert.c_str());
    }
  }

  // Class and confidence of every row of R in row order, scored in one SELECT.
  std::vector<std::string> scored() {
    const std::string apply = "VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA("
                              "'size', R.SIZE), 'a', R.A), 'colour', R.COLOUR))";
    SQLRETURN rc = SQL_SUCCESS;
    int warnings = 0;
    std::vector<std::string> out = column("SELECT VEKMX.DM_getPredClass(" + apply + ") || ' ' || VEKMX.DM_getConfidence(" +
                                              apply + ") FROM R, MODELS M ORDER BY R.ID",
                                          &rc, &warnings);
    EXPECT_NE(rc, SQL_ERROR) << last.state << " " << last.text;
    EXPECT_EQ(warnings, 0) << last.state << " " << last.text;
    return out;
  }

  // Scores the rows with the tree of the nodes and compares every row with what PMML gives. The
  // kernel reports confidences in single precision.
  void expectScores(const std::string& nodes, const std::vector<Row>& rows, const std::vector<Expected>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    import(treeDocument(nodes));
    putRows(rows);
    const std::vector<std::string> got = scored();
    ASSERT_EQ(got.size(), expected.size()) << last.state << " " << last.text;
    for (size_t i = 0; i < got.size(); ++i) {
      const size_t blank = got[i].find(' ');
      ASSERT_NE(blank, std::string::npos) << i << ": " << got[i];
      EXPECT_EQ(got[i].substr(0, blank), expected[i].score) << "row " << i << ": " << got[i];
      EXPECT_EQ(static_cast<float>(std::stod(got[i].substr(blank + 1))), static_cast<float>(expected[i].confidence))
          << "row " << i << ": " << got[i];
    }
  }
};

TEST_F(ForeignTreeTest, ARowGoesToTheFirstChildWhosePredicateIsTrueOrStaysAtTheNode) {
  // The second child of the root holds only above 50, and the children of that node overlap: a
  // below 0 is also below 10, and the first of them takes the row.
  const std::string nodes = "<Node score=\"A\"><True/>" + counts(50, 30, 20) +
                            "<Node score=\"B\"><SimplePredicate field=\"size\" operator=\"lessThan\" value=\"20\"/>" +
                            counts(5, 15, 0) + "</Node>" +
                            "<Node score=\"C\"><SimplePredicate field=\"size\" operator=\"greaterThan\" value=\"50\"/>" +
                            counts(2, 3, 15) +
                            "<Node score=\"A\"><SimplePredicate field=\"a\" operator=\"lessThan\" value=\"0\"/>" +
                            counts(8, 0, 2) + "</Node>" +
                            "<Node score=\"B\"><SimplePredicate field=\"a\" operator=\"lessThan\" value=\"10\"/>" +
                            counts(1, 3, 0) + "</Node>" +
                            "<Node score=\"C\"><SimplePredicate field=\"a\" operator=\"greaterOrEqual\" "
                            "value=\"100\"/>" +
                            counts(0, 0, 9) + "</Node></Node></Node>";
  const std::vector<Row> rows = {{10, "0", {}},  {30, "0", {}},   {20, "0", {}},  {60, "-5", {}},
                                 {60, "5", {}},  {60, "500", {}}, {60, "50", {}}, {50, "0", {}}};
  const std::vector<Expected> expected = {
      {"B", 15.0 / 20}, // size < 20
      {"A", 0.5},       // neither child: the root with its own counts
      {"A", 0.5},       // 20 is not below 20
      {"A", 0.8},       // a < 0 comes first although a < 10 holds too
      {"B", 0.75},
      {"C", 1.0},
      {"C", 0.75},      // no child of the node holds: the node itself
      {"A", 0.5},       // 50 is not above 50
  };
  expectScores(nodes, rows, expected);
}

// A document's extensions are no part of its model: predicates inside an Extension, of the model or
// of a node, on fields the model does not know or with values it never meets, are passed over, and
// the tree scores as without them.
TEST_F(ForeignTreeTest, PredicatesInsideExtensionsArePassedOver) {
  const std::string unknownField = "<Extension name=\"other tool\"><SimplePredicate field=\"weight\" operator=\"equal\" "
                                   "value=\"3\"/></Extension>";
  const std::string unknownSet = "<Extension><SimpleSetPredicate field=\"shape\" booleanOperator=\"isIn\"><Array "
                                 "n=\"1\" type=\"string\">round</Array></SimpleSetPredicate></Extension>";
  const std::string badNumber = "<Extension><CompoundPredicate booleanOperator=\"and\"><SimplePredicate field=\"size\" "
                                "operator=\"lessThan\" value=\"small\"/><True/></CompoundPredicate></Extension>";
  for (const std::string* extension : {&unknownField, &unknownSet, &badNumber}) {
    SCOPED_TRACE(*extension);
    const std::string nodes = *extension + "<Node score=\"A\"><True/>" + *extension + counts(50, 30, 20) +
                              "<Node score=\"B\"><SimplePredicate field=\"size\" operator=\"lessThan\" value=\"20\"/>" +
                              *extension + counts(5, 15, 0) + "</Node>" +
                              "<Node score=\"C\">" + *extension +
                              "<SimplePredicate field=\"size\" operator=\"greaterThan\" value=\"50\"/>" +
                              counts(2, 3, 15) + "</Node></Node>";
    expectScores(nodes, {{10, "0", {}}, {30, "0", {}}, {60, "0", {}}}, {{"B", 0.75}, {"A", 0.5}, {"C", 0.75}});
  }
}

TEST_F(ForeignTreeTest, AnUnknownPredicateEndsTheDescentAtTheNodeWithItsOwnCounts) {
  // The second child asks for size or a; the third is True.
  const std::string nodes =
      "<Node score=\"A\"><True/>" + counts(50, 30, 20) +
      "<Node score=\"B\"><SimplePredicate field=\"colour\" operator=\"equal\" value=\"red\"/>" + counts(10, 30, 0) +
      "<Node score=\"C\"><SimplePredicate field=\"size\" operator=\"lessThan\" value=\"5\"/>" + counts(1, 0, 9) +
      "</Node><Node score=\"B\"><True/>" + counts(9, 21, 0) + "</Node></Node>" +
      "<Node score=\"C\"><CompoundPredicate booleanOperator=\"or\">"
      "<SimplePredicate field=\"size\" operator=\"lessThan\" value=\"20\"/>"
      "<SimplePredicate field=\"a\" operator=\"greaterThan\" value=\"5\"/></CompoundPredicate>" +
      counts(4, 0, 16) + "</Node>" + "<Node score=\"A\"><True/>" + counts(36, 0, 4) + "</Node></Node>";
  const std::vector<Row> rows = {{{}, "1", "blue"},  {{}, {}, "blue"}, {10, "1", {}},   {{}, "10", "blue"},
                                 {10, {}, "blue"},   {30, "1", "blue"}, {{}, {}, "red"}, {{}, "1", "red"},
                                 {3, "1", "red"},    {30, "10", "green"}};
  const std::vector<Expected> expected = {
      {"A", 0.5},  // colour false, then size unknown and a false: the root, not the rest after the first child
      {"A", 0.5},  // both unknown
      {"A", 0.5},  // the first child's colour is unknown
      {"C", 0.8},  // a > 5 makes the "or" true although size is unknown
      {"C", 0.8},
      {"A", 0.9},  // both false: the True child
      {"B", 0.75}, // red: the first child; below it size is unknown, so the row stays there
      {"B", 0.75},
      {"C", 0.9},
      {"C", 0.8},
  };
  expectScores(nodes, rows, expected);
}

TEST_F(ForeignTreeTest, TheScoreOfTheNodeReachedIsThePrediction) {
  const auto leaf = [](const char* below, const char* score, const std::string& distribution) {
    return std::string("<Node score=\"") + score + "\"><SimplePredicate field=\"size\" operator=\"lessThan\" value=\"" +
           below + "\"/>" + distribution + "</Node>";
  };
  const std::string nodes = "<Node score=\"B\"><True/>" + counts(6, 2, 2) + leaf("1", "B", counts(4, 1, 0)) +
                            leaf("2", "B", counts(3, 3, 0)) + leaf("3", "A", counts(4, 1, 0)) +
                            leaf("4", "C",
                                 "<ScoreDistribution value=\"A\" recordCount=\"2\"/>"
                                 "<ScoreDistribution value=\"B\" recordCount=\"2\"/>") +
                            leaf("5", "C", counts(0, 0, 0)) + "</Node>";
  const std::vector<Row> rows = {{0.5, {}, {}}, {1.5, {}, {}}, {2.5, {}, {}}, {3.5, {}, {}}, {4.5, {}, {}},
                                 {9, {}, {}}};
  const std::vector<Expected> expected = {
      {"B", 0.2}, // the score, not the largest count
      {"B", 0.5}, // a tie of A and B: the score decides
      {"A", 0.8},
      {"C", 0.0}, // the score's class has no count at the node
      {"C", 0.0}, // no records at all
      {"B", 0.2}, // no child holds: the root's score
  };
  expectScores(nodes, rows, expected);
}

TEST_F(ForeignTreeTest, PredicatesCompareInDoubleWithTheNumberAsWritten) {
  struct Case {
    const char* predicate;  // on the field a
    const char* value;      // the row's a
    bool holds;             // by comparing the two decimal numbers
  };
  // Each of these gives the other answer when both sides are rounded to single precision first.
  const Case cases[] = {
      {R"(<SimplePredicate field="a" operator="greaterThan" value="100000.5"/>)", "100000.502", true},
      {R"(<SimplePredicate field="a" operator="greaterThan" value="0.30000001"/>)", "0.30000002", true},
      {R"(<SimplePredicate field="a" operator="lessThan" value="16777217"/>)", "16777216", true},
      {R"(<SimplePredicate field="a" operator="notEqual" value="0.1"/>)", "0.1000000001", true},
      {R"(<SimplePredicate field="a" operator="lessOrEqual" value="1e-50"/>)", "2e-50", false},
      // Beyond the single-precision range, where no warning is due either.
      {R"(<SimplePredicate field="a" operator="lessThan" value="1e39"/>)", "2e39", false},
      {R"(<SimplePredicate field="a" operator="greaterThan" value="-1e39"/>)", "-1e38", true},
      {R"(<SimplePredicate field="a" operator="equal" value="100000.5"/>)", "100000.502", false},
      {R"(<SimpleSetPredicate field="a" booleanOperator="isIn"><Array n="2" type="real">0.30000001 7</Array></SimpleSetPredicate>)",
       "0.30000002", false},
      // The decimal the document writes and the one the row holds are the same number.
      {R"(<SimplePredicate field="a" operator="equal" value="0.3"/>)", "0.3", true},
      {R"(<SimplePredicate field="a" operator="greaterOrEqual" value="2.5E-3"/>)", "0.0025", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.predicate) + " with " + c.value);
    const std::string nodes = "<Node score=\"A\"><True/>" + counts(1, 1, 1) + "<Node score=\"B\">" + c.predicate +
                              counts(0, 1, 0) + "</Node><Node score=\"C\"><True/>" + counts(0, 0, 1) +
                              "</Node></Node>";
    expectScores(nodes, {{1, c.value, {}}}, {{c.holds ? "B" : "C", 1.0}});
  }
}

TEST_F(ForeignTreeTest, ATreeThatCannotBeScoredIsRefusedAtImportWithTheMessageOfItsScoring) {
  const std::string good = "<Node score=\"A\"><True/>" + counts(5, 3, 2) +
                           "<Node score=\"B\"><SimplePredicate field=\"size\" operator=\"lessThan\" value=\"20\"/>" +
                           counts(1, 3, 0) + "</Node><Node score=\"C\"><True/>" + counts(4, 0, 2) + "</Node></Node>";
  struct Case {
    std::string from, to;
    const char* message;
  };
  const Case cases[] = {
      {"value=\"20\"", "value=\"NaN\"", "8663"},
      {"value=\"20\"", "value=\"INF\"", "8663"},
      {"value=\"20\"", "value=\"-INF\"", "8663"},
      {"value=\"20\"", "value=\"1e400\"", "8663"},
      {"value=\"20\"", "value=\"1,5\"", "8663"},
      {"recordCount=\"3\"", "recordCount=\"-6\"", "8670"},
      {"recordCount=\"3\"", "recordCount=\"1e400\"", "8670"},
      {"recordCount=\"3\"", "recordCount=\"NaN\"", "8670"},
      {"recordCount=\"3\"", "recordCount=\"\"", "8670"},
      {"recordCount=\"3\"", "recordCount=\"  \"", "8670"},
      {"recordCount=\"3\"", "recordCount=\"three\"", "8670"},
      // A Node's own record count by the same rule.
      {"<Node score=\"C\">", "<Node score=\"C\" recordCount=\"\">", "8670"},
      {"<Node score=\"C\">", "<Node score=\"C\" recordCount=\"abc\">", "8670"},
      {"<Node score=\"C\">", "<Node score=\"C\" recordCount=\"NaN\">", "8670"},
      {"<Node score=\"C\">", "<Node score=\"C\" recordCount=\"INF\">", "8670"},
      {"<Node score=\"C\">", "<Node score=\"C\" recordCount=\"1e400\">", "8670"},
      {"<Node score=\"C\">", "<Node score=\"C\" recordCount=\"-1\">", "8670"},
      {"<Node score=\"C\">", "<Node score=\"C\" recordCount=\"0x3\">", "8670"},
  };
  int id = 1;
  for (const Case& c : cases) {
    std::string pmml = treeDocument(good);
    pmml.replace(pmml.find(c.from), c.from.size(), c.to);
    SCOPED_TRACE(c.to);
    // From a value and from a file.
    EXPECT_EQ(value("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasModel(" + literal(pmml) + "))"), "ERROR");
    EXPECT_NE(last.text.find(c.message), std::string::npos) << last.state << " " << last.text;
    const std::string message = last.text.substr(last.text.find(c.message));
    write("bad.xml", pmml);
    EXPECT_EQ(value("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasFile('bad.xml'))"), "ERROR");
    EXPECT_NE(last.text.find(message), std::string::npos) << last.state << " " << last.text;
    // Stored without the import, the model gives the same message when a row is scored.
    insertModel("MODELS", ++id, scoring_test::storedModelOf(pmml));
    SQLRETURN rc = SQL_SUCCESS;
    column("SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(MODEL, VEKMX.DM_APPLDATA('size', 3))) FROM MODELS "
           "WHERE ID = " + std::to_string(id),
           &rc);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_NE(last.text.find(message), std::string::npos) << last.state << " " << last.text;
  }
  // A categorical field may be compared with any text, and a record count may be written as a real.
  std::string categorical = treeDocument(good);
  const std::string numeric = "field=\"size\" operator=\"lessThan\" value=\"20\"", three = "recordCount=\"3\"";
  categorical.replace(categorical.find(numeric), numeric.size(), "field=\"colour\" operator=\"equal\" value=\"1,5\"");
  categorical.replace(categorical.find(three), three.size(), "recordCount=\"3.0E0\"");
  const std::string leaf = "<Node score=\"C\">";
  categorical.replace(categorical.find(leaf), leaf.size(), "<Node score=\"C\" recordCount=\"6\">");
  EXPECT_EQ(value("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasModel(" + literal(categorical) + "))"), "4")
      << last.text;
}

// ---- random trees against a plain PMML evaluator -------------------------------------------------------

// A predicate as generated: evaluated here by PMML's rules and written as its element.
struct Predicate {
  enum Kind { True, False, Simple, Set, Compound } kind = True;
  std::string field, op, value;          // Simple; Set: field and op (isIn, isNotIn)
  std::vector<std::string> values;       // Set
  std::vector<Predicate> parts;          // Compound, op "and", "or", "xor" or "surrogate"
};

struct Node {
  Predicate predicate;
  std::string score;
  int count[3] = {0, 0, 0};
  std::vector<Node> children;
};

constexpr int kUnknown = 2;

std::optional<std::string> valueOf(const Row& row, const std::string& field) {
  if (field == "colour")
    return row.colour;
  if (field == "a")
    return row.a;
  if (!row.size)
    return std::nullopt;
  std::ostringstream text;
  text.precision(17);
  text << *row.size;
  return text.str();
}

// 0 false, 1 true, 2 unknown.
int evaluatePredicate(const Predicate& p, const Row& row) {
  switch (p.kind) {
  case Predicate::True: return 1;
  case Predicate::False: return 0;
  case Predicate::Simple: {
    const std::optional<std::string> v = valueOf(row, p.field);
    if (!v)
      return kUnknown;
    if (p.field == "colour")
      return (*v == p.value) == (p.op == "equal");
    const double x = std::strtod(v->c_str(), nullptr), y = std::strtod(p.value.c_str(), nullptr);
    if (p.op == "equal") return x == y;
    if (p.op == "notEqual") return x != y;
    if (p.op == "lessThan") return x < y;
    if (p.op == "lessOrEqual") return x <= y;
    if (p.op == "greaterThan") return x > y;
    return x >= y;
  }
  case Predicate::Set: {
    const std::optional<std::string> v = valueOf(row, p.field);
    if (!v)
      return kUnknown;
    bool member = false;
    for (const std::string& m : p.values)
      member = member || (p.field == "colour" ? m == *v
                                              : std::strtod(m.c_str(), nullptr) == std::strtod(v->c_str(), nullptr));
    return member == (p.op == "isIn");
  }
  case Predicate::Compound: {
    std::vector<int> r;
    for (const Predicate& part : p.parts)
      r.push_back(evaluatePredicate(part, row));
    auto any = [&r](int v) { return std::find(r.begin(), r.end(), v) != r.end(); };
    if (p.op == "and")
      return any(0) ? 0 : any(kUnknown) ? kUnknown : 1;
    if (p.op == "or")
      return any(1) ? 1 : any(kUnknown) ? kUnknown : 0;
    if (p.op == "xor") {
      if (any(kUnknown))
        return kUnknown;
      int parity = 0;
      for (int v : r)
        parity ^= v;
      return parity;
    }
    for (int v : r) // surrogate: the first known answer
      if (v != kUnknown)
        return v;
    return kUnknown;
  }
  }
  return kUnknown;
}

// PMML's descent: the first child whose predicate is true; none true or one unknown: this node.
Expected evaluateTree(const Node& root, const Row& row) {
  const Node* node = &root;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (const Node& child : node->children) {
      const int v = evaluatePredicate(child.predicate, row);
      if (v == 0)
        continue;
      if (v == 1) {
        node = &child;
        deeper = true;
      }
      break;
    }
  }
  const int k = node->score[0] - 'A';
  const int total = node->count[0] + node->count[1] + node->count[2];
  return {node->score, total > 0 ? double(node->count[k]) / total : 0.0};
}

void writePredicate(const Predicate& p, std::string& out) {
  switch (p.kind) {
  case Predicate::True: out += "<True/>"; break;
  case Predicate::False: out += "<False/>"; break;
  case Predicate::Simple:
    out += "<SimplePredicate field=\"" + p.field + "\" operator=\"" + p.op + "\" value=\"" + p.value + "\"/>";
    break;
  case Predicate::Set: {
    out += "<SimpleSetPredicate field=\"" + p.field + "\" booleanOperator=\"" + p.op + "\"><Array n=\"" +
           std::to_string(p.values.size()) + "\" type=\"" + (p.field == "colour" ? "string" : "real") + "\">";
    for (size_t i = 0; i < p.values.size(); ++i)
      out += (i ? " " : "") + (p.field == "colour" ? "\"" + p.values[i] + "\"" : p.values[i]);
    out += "</Array></SimpleSetPredicate>";
    break;
  }
  case Predicate::Compound:
    out += "<CompoundPredicate booleanOperator=\"" + p.op + "\">";
    for (const Predicate& part : p.parts)
      writePredicate(part, out);
    out += "</CompoundPredicate>";
    break;
  }
}

void writeNode(const Node& node, std::string& out) {
  out += "<Node score=\"" + node.score + "\">";
  writePredicate(node.predicate, out);
  out += counts(node.count[0], node.count[1], node.count[2]);
  for (const Node& child : node.children)
    writeNode(child, out);
  out += "</Node>";
}

// Trees and rows drawn from a seeded generator: numbers of a few decimal digits, so that rows often
// hold a predicate's own number or one next to it; colours from the dictionary and one it lacks.
class Generator {
public:
  explicit Generator(unsigned seed) : random(seed) {}

  Node tree() {
    Node root = node(0);
    root.predicate = Predicate{};
    return root;
  }

  Row row() {
    Row r;
    if (pick(8) != 0)
      r.size = std::strtod(number("size").c_str(), nullptr);
    if (pick(8) != 0)
      r.a = number("a");
    if (pick(8) != 0)
      r.colour = colours[pick(4)];
    return r;
  }

private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

  // A number of the field: one a predicate uses, one a last digit away from it, or a new one.
  std::string number(const std::string& field) {
    std::vector<std::string>& seen = field == "a" ? aNumbers : sizeNumbers;
    const int way = pick(3);
    if (!seen.empty() && way < 2) {
      const std::string& base = seen[size_t(pick(int(seen.size())))];
      return way == 0 ? base : base + std::to_string(1 + pick(9));
    }
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(pick(field == "a" ? 9 : 3));
    text << std::uniform_real_distribution<double>(-1000.0, 1000.0)(random);
    std::string made = text.str();
    if (made.find('.') == std::string::npos)
      made += ".0";
    seen.push_back(made);
    return made;
  }

  Predicate simple() {
    static const char* const fields[] = {"size", "a", "colour"};
    static const char* const operators[] = {"equal", "notEqual", "lessThan", "lessOrEqual", "greaterThan",
                                            "greaterOrEqual"};
    Predicate p;
    p.field = fields[pick(3)];
    if (pick(4) == 0) {
      p.kind = Predicate::Set;
      p.op = pick(2) ? "isIn" : "isNotIn";
      for (int i = 0, n = 1 + pick(3); i < n; ++i)
        p.values.push_back(p.field == "colour" ? colours[pick(4)] : number(p.field));
      return p;
    }
    p.kind = Predicate::Simple;
    if (p.field == "colour") {
      p.op = operators[pick(2)];
      p.value = colours[pick(4)];
    } else {
      p.op = operators[pick(6)];
      p.value = number(p.field);
    }
    return p;
  }

  Predicate predicate(int depth) {
    const int way = pick(10);
    if (way == 0)
      return Predicate{};
    if (way == 1) {
      Predicate f;
      f.kind = Predicate::False;
      return f;
    }
    if (way < 4 && depth < 2) {
      static const char* const operators[] = {"and", "or", "xor", "surrogate"};
      Predicate p;
      p.kind = Predicate::Compound;
      p.op = operators[pick(4)];
      for (int i = 0, n = 2 + pick(2); i < n; ++i)
        p.parts.push_back(predicate(depth + 1));
      return p;
    }
    return simple();
  }

  Node node(int depth) {
    Node n;
    n.predicate = predicate(0);
    n.score = std::string(1, char('A' + pick(3)));
    for (int& c : n.count)
      c = pick(4) == 0 ? 0 : pick(60);
    if (depth < 4 && pick(3) != 0)
      for (int i = 0, k = 2 + pick(3); i < k; ++i)
        n.children.push_back(node(depth + 1));
    return n;
  }

  std::mt19937 random;
  std::vector<std::string> sizeNumbers, aNumbers;
  const char* const colours[4] = {"red", "green", "blue", "amber"};
};

TEST_F(ForeignTreeTest, RandomTreesScoreEveryRowAsPMMLDefinesIt) {
  for (unsigned seed : {11u, 23u, 37u, 41u, 59u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Generator generate(seed);
    const Node root = generate.tree();
    std::string nodes;
    writeNode(root, nodes);
    std::vector<Row> rows;
    std::vector<Expected> expected;
    for (int i = 0; i < 300; ++i) {
      rows.push_back(generate.row());
      expected.push_back(evaluateTree(root, rows.back()));
    }
    expectScores(nodes, rows, expected);
    if (HasFailure()) {
      ADD_FAILURE() << treeDocument(nodes);
      return;
    }
  }
}

// Record counts as another tool writes them for weighted records: a count that is not whole is the
// number the document gives, and a node's confidence is its class's share of those numbers.
TEST_F(ForeignTreeTest, CountsThatAreNotWholeGiveTheSharesTheDocumentStates) {
  struct Case {
    const char* what;
    std::string a, b, c;  // the counts of the leaf the rows reach, as written
    const char* score;
    double confidence;
  };
  const Case cases[] = {
      {"a half", "2.5", "3", "0", "B", 3.0 / 5.5},
      {"the score's own count not whole", "1", "0.75", "0.25", "B", 0.75 / 2.0},
      {"written with an exponent", "2.5E0", "5e-1", "0", "A", 2.5 / 3.0},
      {"below one record each", "0.125", "0.25", "0.125", "C", 0.125 / 0.5},
      {"whole counts written as reals", "3.0", "1.0", "0", "A", 0.75},
      {"beyond 2^53", "3e16", "1e16", "0", "A", 0.75},
      {"far beyond", "3e200", "1e200", "0", "A", 0.75},
      {"too small for a double is 0", "1e-400", "1", "1", "B", 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string leaf = std::string("<Node score=\"") + c.score + "\" recordCount=\"2.5\">" +
                             "<SimplePredicate field=\"size\" operator=\"lessThan\" value=\"20\"/>" +
                             "<ScoreDistribution value=\"A\" recordCount=\"" + c.a + "\"/>" +
                             "<ScoreDistribution value=\"B\" recordCount=\"" + c.b + "\"/>" +
                             "<ScoreDistribution value=\"C\" recordCount=\"" + c.c + "\"/></Node>";
    const std::string nodes = "<Node score=\"A\" recordCount=\"10.5\"><True/>" + counts(5, 3, 2) + leaf +
                              "<Node score=\"C\"><True/>" + counts(4, 0, 2) + "</Node></Node>";
    expectScores(nodes, {{10, "0", {}}, {30, "0", {}}}, {{c.score, c.confidence}, {"C", 2.0 / 6.0}});
  }
}

} // namespace foreign_tree_test
