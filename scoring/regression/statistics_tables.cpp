// The analysis-of-variance table and the table of named columns, with their PMML extension elements.
#include "scoring/regression/statistics_tables.h"

#include <cstring>

#include "scoring/regression/regression_messages.h"

namespace {

// The attributes of each row element; a row element carries the first `count` of them.
const char* const kAnovaColumns[] = {"x-degreeOfFreedom", "x-sumOfSquares", "x-meanSquares", "x-fValue",
                                     "x-fProbability"};
// The count cuts a prefix of kAnovaColumns, so the order of those names is fixed: index c is at
// once an attribute name and a matrix column. X-residual with count 3 covers columns 0 to 2.
struct AnovaRow {
  const char* element;
  int count;
};
// The position here is the matrix row that writeXML and readXML use, and it has to agree with the
// literal rows 0, 1 and 2 in the getters and setters.
const AnovaRow kAnovaRows[] = {{"X-regression", 5}, {"X-residual", 3}, {"X-total", 2}};

// Raises the message and hands its status back in one expression, so a reader can leave with a
// plain return and still name the missing element or attribute.
short missingInTables(const char* name) { return vekRegressionRaise(-2, 7500, name); }

// The text without the blanks (spaces, tabs, line ends) around it.
VEKString trimmed(const VEKString& text) {
  // The kept text is the half-open range from begin to end. For " t \n" the loops stop at begin 1
  // and end 2, which leaves one character. A text of blanks alone drives begin up to end, so the
  // second loop does nothing and the length is 0.
  const char* s = text.c_str();
  size_t begin = 0;
  size_t end = std::strlen(s);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (begin < end && blank(s[begin]))
    ++begin;
  while (end > begin && blank(s[end - 1]))
    --end;
  return VEKString(s + begin, static_cast<unsigned>(end - begin));
}

// The trimmed text content of an element; empty when it has none.
VEKString contentOf(const VEKDOMDocument& document, DOM_Node node) {
  VEKString text;
  // A negative status is turned into the empty text, so an element without content does not fail
  // the read of the table around it.
  if (document.getContent(node, text) < 0)
    return VEKString();
  return trimmed(text);
}

} // namespace

// ---- VEKAnovaTable ----------------------------------------------------------------------------------

VEKAnovaTable::VEKAnovaTable() {
  short rc = 0;
  matrix = std::make_unique<VEKMatrix0<double>>(rc, 3, 5, 0.0, 0);
}

VEKAnovaTable::VEKAnovaTable(const VEKMatrix0<double>& m) : matrix(std::make_unique<VEKMatrix0<double>>(m)) {}

VEKAnovaTable::~VEKAnovaTable() = default;

// Getters and writeXML read through this method, as the setters and readXML store through setCell;
// both take zero-based row and column.
double VEKAnovaTable::cell(long row, long column) const { return matrix->getValue(row, column); }

void VEKAnovaTable::setCell(long row, long column, double value) { matrix->setValue(row, column, value); }

void VEKAnovaTable::getRegressionRow(double& df, double& ss, double& ms, double& f, double& p) const {
  df = cell(0, 0);
  ss = cell(0, 1);
  ms = cell(0, 2);
  f = cell(0, 3);
  p = cell(0, 4);
}

void VEKAnovaTable::getResidualRow(double& df, double& ss, double& ms) const {
  df = cell(1, 0);
  ss = cell(1, 1);
  ms = cell(1, 2);
}

void VEKAnovaTable::getTotalRow(double& df, double& ss) const {
  df = cell(2, 0);
  ss = cell(2, 1);
}

void VEKAnovaTable::setRegressionRow(double df, double ss, double ms, double f, double p) {
  // The position in this array becomes the column, so the values must stand in the order of
  // kAnovaColumns.
  const double values[] = {df, ss, ms, f, p};
  for (long c = 0; c < 5; ++c)
    setCell(0, c, values[c]);
}

// Columns 3 and 4 of this row stay as they were; the residual element has no F value or
// probability, so writeXML does not output them.
void VEKAnovaTable::setResidualRow(double df, double ss, double ms) {
  const double values[] = {df, ss, ms};
  for (long c = 0; c < 3; ++c)
    setCell(1, c, values[c]);
}

void VEKAnovaTable::setTotalRow(double df, double ss) {
  setCell(2, 0, df);
  setCell(2, 1, ss);
}

void VEKAnovaTable::writeXML(VEKUXMLostream& out) const {
  out.startElem("X-anovaTable");
  for (long r = 0; r < 3; ++r) {
    out.startElem(kAnovaRows[r].element);
    // The row's count limits the attributes: X-total gets two, taken from cells (2, 0) and (2, 1).
    for (int c = 0; c < kAnovaRows[r].count; ++c)
      out.writeAttr(kAnovaColumns[c], cell(r, c));
    out.endElem(kAnovaRows[r].element);
  }
  out.endElem("X-anovaTable");
}

short VEKAnovaTable::readXML(VEKDOMDocument document, DOM_Node parent) {
  // Clearing comes before the first lookup, so a read that fails cannot leave values of an earlier
  // table in the cells that belong to the row elements.
  for (long r = 0; r < 3; ++r)
    for (int c = 0; c < kAnovaRows[r].count; ++c)
      setCell(r, c, 0.0);
  DOM_Node table = nullptr;
  if (document.getFirstElementChildWithName(parent, "X-anovaTable", table) < 0)
    return missingInTables("X-anovaTable");
  for (long r = 0; r < 3; ++r) {
    DOM_Node row = nullptr;
    if (document.getFirstElementChildWithName(table, kAnovaRows[r].element, row) < 0)
      return missingInTables(kAnovaRows[r].element);
    // The values wait here until the row is complete. If X-residual lacks x-meanSquares, the
    // regression row is already stored, while the residual and total rows keep the 0.0 from above.
    double values[5] = {0, 0, 0, 0, 0};
    for (int c = 0; c < kAnovaRows[r].count; ++c)
      if (document.getAttributeValue(row, kAnovaColumns[c], values[c]) < 0)
        return missingInTables(kAnovaColumns[c]);
    // A row is stored only once all its values were read.
    for (int c = 0; c < kAnovaRows[r].count; ++c)
      setCell(r, c, values[c]);
  }
  return 0;
}

// ---- VEKStatTable -----------------------------------------------------------------------------------

VEKStatTable::VEKStatTable(const VEKStatTable& other) {
  // The destructor does not run for an object whose constructor throws, so the handler below must
  // free what was made. It can call clear() at any point because the three pointers start as null.
  try {
    if (other.columnNames)
      columnNames = new VEKArray<VEKString>(*other.columnNames);
    if (other.columnTypes)
      columnTypes = new VEKArray<long>(*other.columnTypes);
    if (other.columns) {
      columns = new VEKArray<Column*>(nullptr, other.columns->getCount());
      for (long i = 0; i < other.columns->getCount(); ++i) {
        const Column* c = other.columns->get(i);
        // A column without a values list is copied as null, which keeps the later columns at their
        // own indexes.
        auto copy = c ? std::make_unique<Column>(*c) : nullptr;
        // The pointer is released only after add() has returned: if add() throws, the unique_ptr
        // still owns the copy and frees it.
        columns->add(copy.get());
        copy.release();
      }
    }
  } catch (...) {
    // A failed copy gives back what it made before.
    clear();
    throw;
  }
}

// Kind 1 means numeric. Since no values list is made here, addNumber and addString have no effect
// on a column until setNumericColumn or setStringColumn has been called for it.
void VEKStatTable::init(long n) {
  clear();
  columnNames = new VEKArray<VEKString>(VEKString(), n);
  columnTypes = new VEKArray<long>(1, n > 2 ? n : 2);
  for (long i = 0; i < n; ++i)
    columnTypes->setAt(i, 1);
  columns = new VEKArray<Column*>(nullptr, n > 2 ? n : 2);
}

// The column array holds raw pointers, so the lists are deleted before the array itself. Setting
// the members to null lets init() and later the destructor call this again without a second
// delete.
void VEKStatTable::clear() {
  for (long i = 0; columns && i < columns->getCount(); ++i)
    delete columns->get(i);
  delete columns;
  delete columnTypes;
  delete columnNames;
  columns = nullptr;
  columnTypes = nullptr;
  columnNames = nullptr;
}

void VEKStatTable::setColumnName(long i, const char* text) {
  if (i < 0)
    return;
  if (!columnNames)
    columnNames = new VEKArray<VEKString>(VEKString(), i + 1);
  columnNames->setAt(i, VEKString(text ? text : ""));
}

// Kind 0 makes a text column and kind 1 a numeric one. Calling it again for the same column
// discards the values collected so far.
void VEKStatTable::makeColumn(long i, long kind) {
  if (i < 0)
    return;
  if (!columnTypes)
    columnTypes = new VEKArray<long>(1, i + 1);
  if (!columns)
    columns = new VEKArray<Column*>(nullptr, i + 1);
  auto fresh = std::make_unique<Column>();
  if (kind == 0)
    fresh->texts.reserve(128);
  else
    fresh->numbers.reserve(128);
  // Growing the arrays may fail; the old column changes hands only after that.
  columnTypes->setAt(i, kind);
  // This first setAt does any growing and returns the previous list. The second one finds the slot
  // in place, so fresh is given up only when nothing needs to grow.
  Column* old = columns->setAt(i, nullptr);
  columns->setAt(i, fresh.release());
  delete old;
}

void VEKStatTable::setStringColumn(long i) { makeColumn(i, 0); }

void VEKStatTable::setNumericColumn(long i) { makeColumn(i, 1); }

// The kind is checked as well as the list, so a text sent to a numeric column is dropped and does
// not land in the unused vector.
void VEKStatTable::addString(long i, const char* text) {
  Column* c = columns ? columns->get(i) : nullptr;
  if (c && isTextColumn(i))
    c->texts.emplace_back(text ? text : "");
}

void VEKStatTable::addNumber(long i, double value) {
  Column* c = columns ? columns->get(i) : nullptr;
  if (c && isNumericColumn(i))
    c->numbers.push_back(value);
}

// The condition groups as (no kinds, or kind not 0) ? 1 : 0, so a table without a kinds array
// counts as numeric throughout.
int VEKStatTable::isNumericColumn(long i) const { return !columnTypes || columnTypes->get(i) != 0 ? 1 : 0; }

VEKString VEKStatTable::getColumnName(long i) const { return columnNames ? columnNames->get(i) : VEKString(); }

double VEKStatTable::getNumber(long row, long col) const {
  const Column* c = column(col);
  if (!c || !isNumericColumn(col) || row < 0 || row >= static_cast<long>(c->numbers.size()))
    return 0.0;
  return c->numbers[static_cast<size_t>(row)];
}

// Null tells the caller that the column is numeric, while "" stands for a row outside the values.
// The pointer refers to the stored text, so use it before the column is extended, replaced or
// cleared.
const char* VEKStatTable::getString(long row, long col) const {
  if (isNumericColumn(col))
    return nullptr;
  const Column* c = column(col);
  if (!c || row < 0 || row >= static_cast<long>(c->texts.size()))
    return "";
  return c->texts[static_cast<size_t>(row)].c_str();
}

// The names are counted, not the values lists: a column must have an entry among the names to be
// counted and written.
long VEKStatTable::getColumnCount() const { return columnNames ? columnNames->getCount() : 0; }

// With 3 values in the first column and 5 in the last, the result is 5, and writeXML fills rows 3
// and 4 of the first column with 0.0 or "".
long VEKStatTable::getRowCount() const {
  const long n = getColumnCount();
  const Column* last = n > 0 ? column(n - 1) : nullptr;
  if (!last)
    return 0;
  return static_cast<long>(isNumericColumn(n - 1) ? last->numbers.size() : last->texts.size());
}

void VEKStatTable::getSize(long& rows, long& cols) const {
  rows = getRowCount();
  cols = getColumnCount();
}

void VEKStatTable::writeXML(VEKUXMLostream& out) const {
  long rows = 0, cols = 0;
  getSize(rows, cols);
  out.startElem("X-StatTable");
  out.writeAttr("x-numberOfRows", rows);
  out.writeAttr("x-numberOfColumns", cols);
  out.startElem("X-TH");
  for (long c = 0; c < cols; ++c) {
    out.startElem("X-THD");
    out.writePCDATA(getColumnName(c).c_str());
    out.endElem("X-THD");
  }
  out.endElem("X-TH");
  for (long r = 0; r < rows; ++r) {
    out.startElem("X-TR");
    for (long c = 0; c < cols; ++c) {
      out.startElem("X-TRD");
      // The kind decides which getter is valid; getString is reached for text columns alone, so it
      // does not return null here.
      if (isNumericColumn(c))
        out.writePCDATA(getNumber(r, c));
      else
        out.writePCDATA(getString(r, c));
      out.endElem("X-TRD");
    }
    out.endElem("X-TR");
  }
  out.endElem("X-StatTable");
}

short VEKStatTable::readXML(VEKDOMDocument document, DOM_Node parent) {
  DOM_Node table = nullptr;
  if (document.getFirstElementChildWithName(parent, "X-StatTable", table) < 0)
    return missingInTables("X-StatTable");
  long n = 0;
  if (document.getAttributeValue(table, "x-numberOfColumns", n) < 0) {
    DOM_Node header = nullptr, cell = nullptr;
    if (document.getFirstElementChildWithName(table, "X-TH", header) < 0)
      return missingInTables("X-TH");
    if (document.getFirstElementChildWithName(header, "X-THD", cell) < 0)
      return missingInTables("X-THD");
    // The sibling search reads and replaces the same variable, and a failed search sets it to null
    // to end the loop. Two X-THD cells give n = 1 after the first pass and n = 2 after the second.
    for (n = 0; cell; ++n)
      if (document.getNextElementSiblingWithName(cell, "X-THD", cell) < 0)
        cell = nullptr;
  }
  // The count comes from outside: one beyond what any statistics table holds would only make the
  // reader allocate for nothing.
  if (n < 0 || n > kMaxColumns)
    return missingInTables("x-numberOfColumns");
  // A failure before this point leaves the previous content in place; from here on that content is
  // gone, and a later failure leaves a partly filled table.
  init(n);
  // init() marks the columns numeric, and addString ignores those, so they must become text
  // columns before any cell is read. Going down from the last index reaches the full size on the
  // first call.
  for (long i = n - 1; i >= 0; --i)
    setStringColumn(i);
  DOM_Node header = nullptr, cell = nullptr;
  if (document.getFirstElementChildWithName(table, "X-TH", header) < 0)
    return missingInTables("X-TH");
  if (document.getFirstElementChildWithName(header, "X-THD", cell) < 0)
    return missingInTables("X-THD");
  for (long i = 0; cell; ++i) {
    setColumnName(i, contentOf(document, cell).c_str());
    if (document.getNextElementSiblingWithName(cell, "X-THD", cell) < 0)
      cell = nullptr;
  }
  DOM_Node row = nullptr;
  // A table needs at least one X-TR, and each row at least one X-TRD; otherwise the read fails
  // with the name of the missing element.
  if (document.getFirstElementChildWithName(table, "X-TR", row) < 0)
    return missingInTables("X-TR");
  while (row) {
    if (document.getFirstElementChildWithName(row, "X-TRD", cell) < 0)
      return missingInTables("X-TRD");
    // Cells beyond the table's columns have no values list and are dropped.
    for (long j = 0; cell; ++j) {
      // An empty cell still adds an empty text, so the values that follow in its column keep their
      // row.
      addString(j, contentOf(document, cell).c_str());
      if (document.getNextElementSiblingWithName(cell, "X-TRD", cell) < 0)
        cell = nullptr;
    }
    if (document.getNextElementSiblingWithName(row, "X-TR", row) < 0)
      row = nullptr;
  }
  return 0;
}
