// The database input cursor. Row layout in the row-set buffer: for every bound field (numeric
// shortcuts first, then categorical ones, as the SELECT list orders them) a 4-byte indicator word
// followed by the column's buffer, padded only where alignment needs it; row r starts at r x row
// length. The row length is a 16-bit value on the interface, so columns that need more than 32,767
// bytes per row are refused at open.
#include "db/records/orx_cursor.h"

#include <cctype>
#include <cstring>
#include <istream>
#include <limits>
#include <string>

#include "common/buffer.h"
#include "common/message.h"
#include "common/number_text.h"
#include "db/pdb_manager.h"
#include "db/records/argument_types.h"

namespace {

constexpr long kMsgTrace = 2099;
constexpr long kMsgNoTable = 2305;
constexpr long kMsgNoColumnAtAll = 2306;
constexpr long kMsgColumnMissing = 2308;
constexpr long kMsgNotOpened = 2309;
constexpr long kMsgRowTooLong = 2319;
constexpr long kMsgEndOfData = 2318;
constexpr long kMsgEmptyTable = 2320;
constexpr long kMsgNotOneClause = 2362;
constexpr unsigned long kRowBufferSize = 100000;
constexpr long kMaxRowLength = std::numeric_limits<short>::max();
// Servers from this release on fetch row sets; older ones fetch row by row.
const char* const kRowSetRelease = "02.01.0000";
constexpr int kIndicatorBytes = 4;

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

const char* cursorText(const char* text) { return text != nullptr ? text : ""; }

char* copyOf(const char* text) { return text != nullptr ? vekNewStr(text) : nullptr; }

bool isNumericKind(int kind) { return kind == 1 || kind == 2 || kind == 4; }

// True when p starts the keyword word (upper case) as a word of its own.
bool startsWord(const char* text, const char* p, const char* word) {
  auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  if (p > text && inWord(p[-1]))
    return false;
  size_t n = 0;
  for (; word[n] != '\0'; ++n)
    if (std::toupper(static_cast<unsigned char>(p[n])) != word[n])
      return false;
  return !inWord(p[n]);
}

// 1 when a where or order text stays one clause of the SELECT: no statement separator and no
// comment outside its literals and delimited identifiers, so it can neither end the statement nor
// hide the rest of it, and no set operation outside parentheses, which would join a second query
// to the cursor's. A clause may come from a user's document.
int isSingleClause(const char* text) {
  char quote = 0;
  long depth = 0;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    if (quote != 0) {
      if (*p == quote)
        quote = 0; // a doubled quote closes and reopens: the same outcome
    } else if (*p == '\'' || *p == '"') {
      quote = *p;
    } else if (*p == ';' || (p[0] == '-' && p[1] == '-') || (p[0] == '/' && p[1] == '*')) {
      return 0;
    } else if (*p == '(' || *p == ')') {
      depth += *p == '(' ? 1 : -1;
      if (depth < 0)
        return 0; // a parenthesis closing the cursor's own query
    } else if (depth == 0 && (startsWord(text, p, "UNION") || startsWord(text, p, "INTERSECT") ||
                              startsWord(text, p, "EXCEPT"))) {
      return 0;
    }
  }
  return quote == 0;
}

short refuseClause(const char* text) { return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNotOneClause, text); }

} // namespace

// ---- field description -----------------------------------------------------------------------

VEKORXFieldDescr::VEKORXFieldDescr(const VEKORXColumnDescr* column)
    : VEKFieldDescr(column->ivBufferLength, 0), ivColumn(column) {}

int VEKORXFieldDescr::computeValue(void* value, long) {
  if (ivColumn->ivCType == SQL_C_DOUBLE)
    *static_cast<double*>(value) = ivReal;
  else
    *static_cast<const char**>(value) = ivText;
  return ivPresent;
}

// ---- base cursor -------------------------------------------------------------------------------

VEKORXBaseCursor::VEKORXBaseCursor(VEK_CursorType type) : VEKDataSourceInput(type) {
  ivBaseTableType = VEK_TT_DATABASE;
  ivState = VEK_CLOSED;
}

VEKORXBaseCursor::~VEKORXBaseCursor() = default;

void VEKORXBaseCursor::adoptField(VEKField* field) {
  // Owned before the list grows: when growing it fails, the field is freed, not lost.
  std::unique_ptr<VEKField> owned(field);
  ivOwnedFields.push_back(std::move(owned));
  appendField(field);
}

short VEKORXBaseCursor::open(int) {
  ivRecordNumber = 0;
  notifyFields(VEK_EV_OPEN);
  initFieldsShortcuts();
  return open2();
}

void VEKORXBaseCursor::initFieldsShortcuts() {
  ivNumericShortcuts.clear();
  ivCategoricalShortcuts.clear();
  for (long i = 0; i < ivNumericFields.getCount(); ++i)
    if (VEKNumericField* f = ivNumericFields.get(i); f != nullptr && !f->isComputedFunction())
      ivNumericShortcuts.push_back(f);
  for (long i = 0; i < ivCategoricalFields.getCount(); ++i)
    if (VEKCategoricalField* f = ivCategoricalFields.get(i); f != nullptr && !f->isComputedFunction())
      ivCategoricalShortcuts.push_back(f);
}

long VEKORXBaseCursor::getInputSize() {
  if (ivState == VEK_FAIL || ivInputSize != -1)
    return ivInputSize;
  if (setInputSize())
    return ivInputSize;
  ivState = VEK_FAIL;
  return -1;
}

VEKString VEKORXBaseCursor::getLocator() const {
  const VEKORXTableDescrCS* descr = getTableDescr();
  if (descr == nullptr)
    return VEKString();
  std::string table = cursorText(descr->getTable());
  const char* schema = descr->getSchema();
  if (schema == nullptr || *schema == '\0')
    return VEKString(table.c_str());
  return VEKString((std::string(schema) + "." + table).c_str());
}

short vekReadSchemaAndTable(std::istream& in, VEKORXTableDescrCS* descr) {
  if (VEKBuffer::checkOptionalToken(in, "schema")) {
    char* schema = nullptr;
    VEKBuffer::readToken(in, schema);
    descr->setSchema(schema);
  }
  if (!VEKBuffer::checkToken(in, "table", -2))
    return -2;
  char* table = nullptr;
  if (VEKBuffer::getLine(in, table, 1, 1) < 0) {
    delete[] table;
    return -2;
  }
  descr->setTable(table);
  if (descr->getSchema() == nullptr && !descr->getCurrentUser())
    return -2;
  return 0;
}

short VEKORXBaseCursor::readTable(std::istream& in, VEKORXTableDescrCS* descr) {
  if (vekReadSchemaAndTable(in, descr) != 0)
    return -2;
  int found = 0;
  if (!descr->getTableInfo(found))
    return -2;
  if (!found)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoTable, cursorText(descr->getSchema()),
                             cursorText(descr->getTable()));
  return 0;
}

int VEKORXBaseCursor::readLines(std::istream& in, char** text, long n) {
  // Lines of any length are taken whole: the text grows with them.
  std::string joined;
  for (long i = 0; i < n; ++i) {
    if (!in.good())
      return 0;
    char* line = nullptr;
    short rc = VEKBuffer::getLine(in, line, 1, 1);
    if (rc < 0 || line == nullptr) {
      delete[] line;
      return 0;
    }
    joined += line;
    joined += ' ';
    delete[] line;
  }
  *text = vekNewStr(joined.c_str());
  return 1;
}

short VEKORXBaseCursor::readWhereClause(std::istream& in, char** where, char** order) {
  *where = nullptr;
  *order = nullptr;
  struct Clause {
    const char* keyword;
    char** text;
  } clauses[] = {{"whereClause", where}, {"orderClause", order}};
  for (const Clause& clause : clauses) {
    if (!VEKBuffer::checkOptionalToken(in, clause.keyword))
      continue;
    char* token = nullptr;
    VEKBuffer::readToken(in, token);
    int ok = 0;
    long n = vekParseLong(token, ok);
    if (!ok) {
      short rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2001, cursorText(token), "<number of lines>");
      delete[] token;
      return rc;
    }
    delete[] token;
    if (n > 0 && !readLines(in, clause.text, n))
      return -2;
    if (!isSingleClause(*clause.text)) {
      short rc = refuseClause(*clause.text);
      delete[] *where;
      delete[] *order;
      *where = *order = nullptr;
      return rc;
    }
  }
  if (!VEKBuffer::checkToken(in, "endofORXsettings", -2))
    return -2;
  return 0;
}

int VEKORXBaseCursor::setFieldDescription(const VEKORXColumnDescr* column) {
  // Held here until the field's constructor takes it: the field's own allocation comes first and may
  // fail, and the description must then be freed, not lost.
  auto descr = std::make_unique<VEKORXFieldDescr>(column);
  const char* name = column->ivName.c_str();
  switch (column->ivKind) {
  case VEK_FT_CATEGORICAL:
  case VEK_FT_BINARY:
    adoptField(new VEKCategoricalField(name, static_cast<VEK_FieldType>(column->ivKind), descr.release(), nullptr));
    return 1;
  case VEK_FT_CONTINUOUS:
  case VEK_FT_DISCRETE_NUMERIC:
  case VEK_FT_NUMERIC:
    adoptField(new VEKNumericField(name, static_cast<VEK_FieldType>(column->ivKind), descr.release()));
    return 1;
  default:
    return 0;
  }
}

int VEKORXBaseCursor::setFieldDescription(short& rc, std::istream& in, const VEKORXColumnDescr* column,
                                          VEK_Cardinality) {
  // As above: the description and the field are owned until the cursor holds the field.
  auto descr = std::make_unique<VEKORXFieldDescr>(column);
  const char* name = column->ivName.c_str();
  const auto kind = static_cast<VEK_FieldType>(column->ivKind);
  rc = 0;
  if (kind == VEK_FT_CATEGORICAL || kind == VEK_FT_BINARY) {
    std::unique_ptr<VEKCategoricalField> field(new VEKCategoricalField(rc, in, name, kind, descr.release()));
    field->setValue(""); // an empty, valid current value until the first record
    field->setValidity(1);
    adoptField(field.release());
    return 1;
  }
  if (isNumericKind(kind)) {
    adoptField(new VEKNumericField(rc, in, name, kind, descr.release()));
    return 1;
  }
  return 0;
}

short VEKORXBaseCursor::readColumnDescr(std::istream& in, VEKORXTableDescrCS* descr, char*, char*) {
  if (VEKBuffer::checkOptionalToken(in, "allcolumns")) {
    if (!descr->addAllColumns())
      return -2;
    VEKArray<VEKORXColumnDescr*>* columns = descr->getColumns();
    for (long i = 0; columns != nullptr && i < columns->getCount(); ++i)
      if (!setFieldDescription(columns->get(i)))
        return -2;
    return 0;
  }
  if (!VEKBuffer::checkOptionalToken(in, "numberOfColumns"))
    return 0;
  char* token = nullptr;
  VEKBuffer::readToken(in, token);
  int ok = 0;
  long n = vekParseLong(token, ok);
  if (!ok || n < 0) {
    short rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2001, cursorText(token), "<number of columns>");
    delete[] token;
    return rc;
  }
  delete[] token;
  // The stated count is not trusted for room: the list grows as the columns are read.
  if (!descr->initColumns(0))
    return -2;
  for (long i = 0; i < n; ++i) {
    char* name = nullptr;
    if (VEKBuffer::getLine(in, name, 1, 1) < 0 || !descr->addColumn(name)) {
      delete[] name;
      return -2;
    }
    delete[] name;
    VEK_FieldType kind = VEK_FT_CATEGORICAL;
    VEK_Cardinality cardinality = 0;
    if (vekReadFieldKind(in, kind, cardinality) < 0)
      return -2;
    VEKORXColumnDescr* column = descr->getColumns()->get(descr->getColumns()->getCount() - 1);
    if (!column->checkType(static_cast<unsigned>(kind)))
      return -2;
    short rc = 0;
    setFieldDescription(rc, in, column, cardinality);
    if (rc < 0)
      return -2;
  }
  return 0;
}

// ---- data cursor -------------------------------------------------------------------------------

// One bound field: its place in a row of the row-set buffer.
struct VEKORXDataCursorCS::Slot {
  VEKField* field;
  VEKORXFieldDescr* descr;
  long offset;   // of the indicator word; the value follows it
  int numeric;   // fetched as a double, else as a zero-terminated text
};

VEKORXDataCursorCS::VEKORXDataCursorCS() = default;

VEKORXDataCursorCS::VEKORXDataCursorCS(short& rc, std::istream& in, char* name, VEK_CursorType type)
    : VEKORXBaseCursor(type) {
  setName(name);
  rc = VEKORXDatabaseDescrCS::create(in, &ivDbDescr);
  if (ivDbDescr != nullptr)
    ivOwnsDbDescr = 1;
  if ((rc != 0 && rc != 1) || ivDbDescr == nullptr) {
    trace("End constructor after reading the connection block.");
    if (rc >= 0)
      rc = -2;
    return;
  }
  if (!ivDbDescr->DbConnect()) {
    rc = -2;
    trace("End constructor after DbConnect.");
    return;
  }
  ivTableDescr = std::make_unique<VEKORXTableDescrCS>(ivDbDescr);
  auto stop = [this, &rc](short status, const char* step) {
    rc = status;
    ivDbDescr->DbTerminate();
    trace((std::string("End constructor after ") + step + ".").c_str());
  };
  if ((rc = readTable(in, ivTableDescr.get())) != 0)
    {
      stop(rc, "readTable");
      return;
    }
  int exists = 0;
  if (!ivTableDescr->tableExists(exists))
    {
      stop(-2, "tableExists");
      return;
    }
  if (!exists) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoTable, cursorText(ivTableDescr->getSchema()),
                      cursorText(ivTableDescr->getTable()));
    {
      stop(-2, "tableExists");
      return;
    }
  }
  if (!ivTableDescr->initPDbManager(ivDbDescr))
    {
      stop(-2, "initPDbManager");
      return;
    }
  if (!ivTableDescr->determinePartitioningKey())
    {
      stop(-2, "determinePartitioningKey");
      return;
    }
  if ((rc = readColumnDescr(in, ivTableDescr.get(), nullptr, nullptr)) != 0)
    {
      stop(rc, "readColumnDescr");
      return;
    }
  if (ivTableDescr->getColumns() != nullptr && !readPartitioningKeyColumns())
    {
      stop(-2, "the partitioning key check");
      return;
    }
  char* where = nullptr;
  char* order = nullptr;
  rc = readWhereClause(in, &where, &order);
  ivWhereClause.reset(where);
  ivOrderClause.reset(order);
  ivDbDescr->DbTerminate();
}

int VEKORXDataCursorCS::readPartitioningKeyColumns() {
  // Key columns the block did not name are read as well, so that a result can carry them.
  VEKPDbManager* manager = ivTableDescr->getPDbManager();
  for (const VEKPDbKeyColumn& key : ivTableDescr->getPartitioningKey().columns) {
    if (VEKORXTableDescrCS::containsColumn(key.columnName, ivTableDescr->getColumns())) {
      trace((std::string("Partitioning key column ") + key.columnName.c_str() + " is an input column.").c_str());
      continue;
    }
    VEKPDbColumnDef def;
    if (manager->getColumnDef(def, key.columnName, VEKString(cursorText(ivTableDescr->getTable())),
                              VEKString(cursorText(ivTableDescr->getSchema())), 0) < 0)
      return 0;
    // Exact numbers of the integer types stay categorical, as the key's values are labels.
    static const int continuousTypes[] = {6, 8, 9, 12, 13, 14, 15};
    unsigned kind = VEK_FT_CATEGORICAL;
    for (int t : continuousTypes)
      if (def.typeIndex == t)
        kind = VEK_FT_CONTINUOUS;
    if (!ivTableDescr->addColumn(key.columnName.c_str())) {
      VEKMsg::ignorePreviousError();
      trace((std::string("Partitioning key column ") + key.columnName.c_str() + " not added.").c_str());
      continue;
    }
    VEKArray<VEKORXColumnDescr*>* columns = ivTableDescr->getColumns();
    VEKORXColumnDescr* column = columns->get(columns->getCount() - 1);
    if (column->checkType(kind))
      setFieldDescription(column);
    trace((std::string("Partitioning key column ") + key.columnName.c_str() + " added.").c_str());
  }
  return 1;
}

VEKORXDataCursorCS::VEKORXDataCursorCS(short& rc, VEKString& name, const VEKORXDatabaseDescrCS* db,
                                       VEKString& schema, VEKString& table, VEKArray<VEKString>* columns,
                                       VEKArray<VEK_FieldType>* kinds, VEK_CursorType type)
    : VEKORXBaseCursor(type), ivDbDescr(const_cast<VEKORXDatabaseDescrCS*>(db)) {
  if (!name.empty())
    setName(name.c_str());
  rc = 0;
  if (ivDbDescr == nullptr || !ivDbDescr->DbConnect()) {
    rc = -2;
    return;
  }
  ivTableDescr = std::make_unique<VEKORXTableDescrCS>(ivDbDescr);
  if (!schema.empty())
    ivTableDescr->setSchema(vekNewStr(schema.c_str()));
  ivTableDescr->setTable(vekNewStr(table.c_str()));
  auto stop = [this, &rc](short status) {
    rc = status;
    ivDbDescr->DbTerminate();
  };
  if (schema.empty() && !ivTableDescr->getCurrentUser())
    {
      stop(-2);
      return;
    }
  int exists = 0;
  if (!ivTableDescr->tableExists(exists))
    {
      stop(-2);
      return;
    }
  if (!exists) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoTable, cursorText(ivTableDescr->getSchema()),
                      cursorText(ivTableDescr->getTable()));
    {
      stop(-2);
      return;
    }
  }
  int added = 0;
  if (columns != nullptr) {
    ivTableDescr->initColumns(static_cast<int>(columns->getCount()));
    for (long j = 0; j < columns->getCount(); ++j) {
      VEKString column = columns->get(j);
      if (!ivTableDescr->addColumn(column.c_str())) {
        ivDbDescr->DbTerminate();
        rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgColumnMissing, cursorText(ivTableDescr->getSchema()),
                               cursorText(ivTableDescr->getTable()), column.c_str());
        return;
      }
      VEKArray<VEKORXColumnDescr*>* list = ivTableDescr->getColumns();
      VEKORXColumnDescr* descr = list->get(list->getCount() - 1);
      VEK_FieldType kind = kinds != nullptr ? kinds->get(j) : VEK_FT_CATEGORICAL;
      // A column that cannot be read as the kind asked for would bind a buffer of no size.
      if (!descr->checkType(static_cast<unsigned>(kind)))
        {
      stop(-2);
      return;
    }
      setFieldDescription(descr);
      ++added;
    }
  } else if (ivTableDescr->addAllColumns()) {
    VEKArray<VEKORXColumnDescr*>* list = ivTableDescr->getColumns();
    for (long j = 0; list != nullptr && j < list->getCount(); ++j)
      added += setFieldDescription(list->get(j));
  }
  ivDbDescr->DbTerminate();
  if (added == 0)
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoColumnAtAll, "0");
}

VEKORXDataCursorCS::~VEKORXDataCursorCS() {
  // Closing traces: where memory has run out the line is left out, never thrown out of here.
  const VEKBestEffortTrace bestEffort;
  if (ivState != VEK_CLOSED && ivDbDescr != nullptr)
    close2();
  if (ivOwnsDbDescr)
    VEKORXDatabaseDescrCS::drop(ivDbDescr);
}

void VEKORXDataCursorCS::trace(const char* text) const { VEKMsg::trace(VEK_COMP_DACC, 1, kMsgTrace, text); }

short VEKORXDataCursorCS::setWhereClause(const char* where) {
  if (!isSingleClause(where))
    return refuseClause(where);
  ivWhereClause.reset(copyOf(where));
  return 0;
}

short VEKORXDataCursorCS::setOrderByClause(const char* order) {
  if (!isSingleClause(order))
    return refuseClause(order);
  ivOrderClause.reset(copyOf(order));
  return 0;
}

int VEKORXDataCursorCS::appendPartitioningKey(VEKArray<char*>* names) {
  return ivTableDescr ? ivTableDescr->appendPartitioningKey(names) : 1;
}

int VEKORXDataCursorCS::rowSetsSupported() const {
  const char* release = ivDbDescr->getDbmsVersion();
  return release != nullptr && std::memcmp(release, kRowSetRelease, 11) >= 0;
}

short VEKORXDataCursorCS::open2() {
  if (ivState == VEK_OK || ivState == VEK_END_OF_TABLE)
    return 0;
  if (ivState == VEK_FAIL)
    return -2;
  if (ivDbDescr == nullptr || !ivTableDescr) {
    ivState = VEK_FAIL;
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNotOpened);
  }
  if (!ivDbDescr->DbConnect()) {
    ivState = VEK_FAIL;
    ivDbDescr->DbTerminate();
    return -2;
  }
  ivOpenHoldsConnection = true;
  char* select = nullptr;
  if (!ivTableDescr->initPDbManager(ivDbDescr) ||
      !ivTableDescr->buildSelectStmt(&select, ivWhereClause.get(), ivOrderClause.get()) || !DbOpenCursor(select)) {
    // The connection is ended here, once: close2 must not end it again, or it would close the
    // connection that the call shares, with the end row of its progress still to be written (a cancel
    // that ends the read before its first row comes this way).
    ivOpenHoldsConnection = false;
    ivDbDescr->DbTerminate();
    ivState = VEK_FAIL;
    return -2;
  }
  ivState = VEK_OK;
  return 0;
}

int VEKORXDataCursorCS::failStatement(const char* step) {
  ivDbDescr->getSqlErrorMsg(ivHstmt);
  trace((std::string("VEKORXDataCursorCS::DbOpenCursor ") + step + " failed.").c_str());
  SQLFreeStmt(ivHstmt, SQL_DROP);
  ivHstmt = nullptr;
  ivRowBuffer.reset();
  ivRowStatus.reset();
  return 0;
}

int VEKORXDataCursorCS::bindSlots(long& rowLength) {
  // Every indicator word lies on a 4-byte boundary and every double on an 8-byte one, in every
  // row: the call-level interface stores them as typed values. Padding is added only where a slot
  // would break that, so rows of text columns keep their natural length.
  ivSlots.clear();
  long offset = 0;
  bool anyNumeric = false;
  auto add = [&](VEKField* field, int numeric) {
    auto* descr = dynamic_cast<VEKORXFieldDescr*>(field->getFieldDescr());
    if (descr == nullptr)
      return false;
    offset = (offset + 3) / 4 * 4;
    if (numeric && offset % 8 != 4)
      offset += 4;
    anyNumeric = anyNumeric || numeric;
    ivSlots.push_back(Slot{field, descr, offset, numeric});
    offset += kIndicatorBytes + descr->getColumn()->ivBufferLength;
    return true;
  };
  for (VEKNumericField* f : ivNumericShortcuts)
    if (!add(f, 1))
      return 0;
  for (VEKCategoricalField* f : ivCategoricalShortcuts)
    if (!add(f, 0))
      return 0;
  const long unit = anyNumeric ? 8 : 4;
  rowLength = (offset + unit - 1) / unit * unit;
  return 1;
}

int VEKORXDataCursorCS::DbOpenCursor(char* select) {
  if (!succeeded(SQLAllocStmt(ivDbDescr->getHdbc(), &ivHstmt))) {
    ivHstmt = nullptr;
    ivDbDescr->getSqlErrorMsg();
    return 0;
  }
  // The cursor must survive the commits that the message facility makes during a long read.
  if (!succeeded(SQLSetStmtOption(ivHstmt, SQL_CURSOR_HOLD, SQL_CURSOR_HOLD_ON)))
    return failStatement("SQLSetStmtOption(SQL_CURSOR_HOLD)");
  SQLRETURN executed = SQL_ERROR;
  {
    // A sorted read does most of its work before its first row: a cancel may end it here.
    VEKMsg::CancellableRead cancellable;
    executed = SQLExecDirect(ivHstmt, reinterpret_cast<SQLCHAR*>(select), SQL_NTS);
  }
  if (!succeeded(executed))
    return failStatement("SQLExecDirect");
  long rowLength = 0;
  if (!bindSlots(rowLength))
    return failStatement("the field binding");
  if (rowLength > kMaxRowLength || rowLength <= 0) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgRowTooLong, cursorText(ivTableDescr->getSchema()),
                      cursorText(ivTableDescr->getTable()), std::to_string(rowLength).c_str());
    SQLFreeStmt(ivHstmt, SQL_DROP);
    ivHstmt = nullptr;
    return 0;
  }
  ivRowLength = static_cast<short>(rowLength);
  ivRowBufferSize = kRowBufferSize;
  ivRowBuffer.reset(new char[ivRowBufferSize + 1]());
  ivRowSetSize = 1;
  // The server's release is asked once per open, not for every record.
  ivRowSets = rowSetsSupported() != 0;
  if (ivRowSets) {
    ivRowSetSize = kRowBufferSize / static_cast<unsigned long>(ivRowLength);
    ivRowStatus.reset(new SQLUSMALLINT[ivRowSetSize]());
    if (!succeeded(SQLSetStmtOption(ivHstmt, SQL_ROWSET_SIZE, static_cast<SQLUINTEGER>(ivRowSetSize))) ||
        !succeeded(SQLSetStmtOption(ivHstmt, SQL_BIND_TYPE, static_cast<SQLUINTEGER>(ivRowLength))))
      return failStatement("SQLSetStmtOption(SQL_ROWSET_SIZE)");
  }
  char* row0 = ivRowBuffer.get();
  for (size_t i = 0; i < ivSlots.size(); ++i) {
    const Slot& slot = ivSlots[i];
    const VEKORXColumnDescr* column = slot.descr->getColumn();
    if (!succeeded(SQLBindCol(ivHstmt, static_cast<SQLUSMALLINT>(i + 1), column->ivCType,
                              row0 + slot.offset + kIndicatorBytes, static_cast<SQLINTEGER>(column->ivBufferLength),
                              reinterpret_cast<SQLINTEGER*>(row0 + slot.offset))))
      return failStatement("SQLBindCol");
  }
  ivState = VEK_OK;
  ivRowsFetched = 0;
  ivRowsRejected = 0;
  ivFetchCount = 0;
  ivRowsInSet = 0;
  if (ivRowSets && !DbFetchRecords() && ivState != VEK_OK) {
    SQLFreeStmt(ivHstmt, SQL_DROP);
    ivHstmt = nullptr;
    ivRowBuffer.reset();
    ivRowStatus.reset();
    return 0;
  }
  ivRowIndex = -1;
  return 1;
}

int VEKORXDataCursorCS::DbFetchRecords() {
  SQLRETURN rc;
  ++ivFetchCount;
  VEKMsg::CancellableRead cancellable;
  if (!ivRowSets) {
    rc = SQLFetch(ivHstmt);
    ivRowsInSet = 1;
  } else {
    SQLUINTEGER rows = 0;
    rc = SQLExtendedFetch(ivHstmt, SQL_FETCH_NEXT, 0, &rows, ivRowStatus.get());
    ivRowsInSet = rows;
  }
  if (rc == SQL_SUCCESS)
    return 1;
  if (rc == SQL_SUCCESS_WITH_INFO) {
    ivDbDescr->getSqlErrorMsg(ivHstmt);
    return 1;
  }
  if (rc == SQL_NO_DATA_FOUND) {
    ivRowsInSet = 0;
    ivState = VEK_END_OF_TABLE;
    if (ivRowsFetched > 0)
      VEKMsg::exception(0, VEK_COMP_DACC, kMsgEndOfData, std::to_string(ivRowsFetched).c_str(),
                        std::to_string(ivRowsRejected).c_str());
    else
      VEKMsg::exception(-2, VEK_COMP_DACC, kMsgEmptyTable, cursorText(ivTableDescr->getSchema()),
                        cursorText(ivTableDescr->getTable()));
    return 0;
  }
  char sqlstate[SQL_SQLSTATE_SIZE + 1] = {0};
  ivDbDescr->getSqlErrorMsg(ivHstmt, sqlstate);
  bool rowError = std::strcmp(sqlstate, "22003") == 0 || std::strcmp(sqlstate, "22005") == 0 ||
                  std::strcmp(sqlstate, "01004") == 0;
  if (!rowError)
    ivState = VEK_FAIL;
  return 0;
}

void VEKORXDataCursorCS::decodeRow(const char* row) {
  for (const Slot& slot : ivSlots) {
    const char* at = row + slot.offset;
    SQLINTEGER indicator;
    std::memcpy(&indicator, at, sizeof indicator);
    const char* replacement = nullptr;
    bool isNull = indicator == SQL_NULL_DATA;
    bool hasReplacement = isNull && slot.field->getReplacementOfMissingValues(replacement) && replacement != nullptr;
    if (slot.numeric) {
      double value = 0;
      int present = 1;
      if (isNull) {
        present = 0;
        if (hasReplacement) {
          int ok = 0;
          value = VEKString(replacement).asRealC(ok);
          present = ok ? 1 : 0;
        }
      } else {
        std::memcpy(&value, at + kIndicatorBytes, sizeof value);
      }
      slot.descr->setDecoded(value, nullptr, present);
    } else if (isNull) {
      slot.descr->setDecoded(0, hasReplacement ? replacement : "", hasReplacement ? 1 : 0);
    } else {
      // The text is trimmed in place (a blank text becomes empty) and handed out as it lies in the
      // buffer: its end is found by the library's word-wide search, then the blanks before it are
      // walked back over.
      char* text = const_cast<char*>(at + kIndicatorBytes);
      char* end = text + std::strlen(text);
      while (end > text && end[-1] == ' ')
        --end;
      *end = '\0';
      slot.descr->setDecoded(0, text, 1);
    }
    slot.field->readValue(VEK_EV_RECORD);
  }
}

int VEKORXDataCursorCS::getNextRecord2() {
  if (ivState != VEK_OK)
    return 0;
  if (ivHstmt == nullptr) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNotOpened);
    ivState = VEK_FAIL;
    return 0;
  }
  const bool rowSets = ivRowSets;
  for (;;) {
    ++ivRowIndex;
    bool accepted = true;
    while (static_cast<unsigned long>(ivRowIndex) >= ivRowsInSet) {
      ivRowIndex -= static_cast<long>(ivRowsInSet);
      if (!DbFetchRecords()) {
        if (ivState != VEK_OK)
          return 0;
        if (!rowSets) { // the one row of this fetch could not be converted
          accepted = false;
          break;
        }
      }
    }
    if (rowSets && ivRowStatus[ivRowIndex] == SQL_ROW_ERROR)
      accepted = false;
    ++ivRowsFetched;
    if (accepted)
      break;
    ++ivRowsRejected;
  }
  decodeRow(ivRowBuffer.get() + static_cast<long>(ivRowLength) * ivRowIndex);
  return 1;
}

int VEKORXDataCursorCS::skipRecord2(long n) {
  if (ivHstmt == nullptr) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNotOpened);
    ivState = VEK_FAIL;
    return 0;
  }
  if (ivState != VEK_OK)
    return 0;
  if (static_cast<unsigned long>(ivRowIndex + n) < ivRowsInSet) {
    ivRowIndex += n;
    return 1;
  }
  do {
    n = n + ivRowIndex - static_cast<long>(ivRowsInSet);
    if (!DbFetchRecords())
      return 0;
    ivRowIndex = 0;
  } while (static_cast<unsigned long>(n) >= ivRowsInSet);
  ivRowIndex += n;
  return 1;
}

short VEKORXDataCursorCS::rewind2() {
  if (ivState != VEK_CLOSED)
    DbCloseCursor();
  char* select = nullptr;
  if (!ivTableDescr->buildSelectStmt(&select, ivWhereClause.get(), ivOrderClause.get()) || !DbOpenCursor(select)) {
    ivState = VEK_FAIL;
    return -2;
  }
  ivState = VEK_OK;
  return 0;
}

void VEKORXDataCursorCS::close2() {
  if (ivState == VEK_CLOSED)
    return;
  DbCloseCursor();
  if (ivOpenHoldsConnection) {
    ivOpenHoldsConnection = false;
    ivDbDescr->DbTerminate();
  }
}

void VEKORXDataCursorCS::DbCloseCursor() {
  if (ivState == VEK_CLOSED)
    return;
  ivRowBuffer.reset();
  ivRowStatus.reset();
  ivState = VEK_CLOSED;
  if (ivHstmt != nullptr)
    SQLFreeStmt(ivHstmt, SQL_DROP);
  ivHstmt = nullptr;
}

int VEKORXDataCursorCS::setInputSize() {
  if (ivState == VEK_END_OF_TABLE) {
    ivInputSize = ivRowsFetched;
    return 1;
  }
  if (ivDbDescr == nullptr || !ivTableDescr || !ivDbDescr->DbConnect())
    return 0;
  char* count = nullptr;
  SQLHSTMT h = nullptr;
  SQLINTEGER n = 0;
  SQLINTEGER indicator = 0;
  auto fail = [&](const char* step) {
    ivDbDescr->getSqlErrorMsg(h);
    trace((std::string("VEKORXDataCursorCS::setInputSize ") + step + " failed.").c_str());
    if (h != nullptr)
      SQLFreeStmt(h, SQL_DROP);
    ivDbDescr->DbTerminate();
    return 0;
  };
  if (!ivTableDescr->buildCountStmt(&count, ivWhereClause.get()))
    return fail("buildCountStmt");
  if (!succeeded(SQLAllocStmt(ivDbDescr->getHdbc(), &h))) {
    h = nullptr;
    return fail("SQLAllocStmt");
  }
  if (!succeeded(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(count), SQL_NTS)))
    return fail("SQLExecDirect");
  if (!succeeded(SQLBindCol(h, 1, SQL_C_LONG, &n, sizeof n, &indicator)))
    return fail("SQLBindCol");
  if (!succeeded(SQLFetch(h)))
    return fail("SQLFetch");
  SQLFreeStmt(h, SQL_DROP);
  ivDbDescr->DbTerminate();
  ivInputSize = n;
  if (ivRecordLimit >= 0 && ivRecordLimit < ivInputSize)
    ivInputSize = ivRecordLimit;
  return 1;
}
