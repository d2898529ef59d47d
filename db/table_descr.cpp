// Catalog reads and statement texts of VEKORXTableDescrCS. Each catalog query runs on a statement
// handle of its own that is dropped before the operation returns; a failed call is reported through
// the connection's diagnostic and named in a trace line (message 2099, component 1). The names a
// catalog query looks up come from documents and callers: they reach it as bound parameters only.
#include "db/table_descr.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/message.h"
#include "common/number_text.h"
#include "common/trace.h"
#include "db/database_descr_cs.h"
#include "db/pdb_manager.h"

namespace {

constexpr long kMsgDescrNoColumns = 2305;
constexpr long kMsgDescrColumnMissing = 2308;
constexpr long kMsgDescrTrace = 2099;
// One slot holds up to 128 bytes of a name and its terminating zero. getAllColumnNames and
// addAllColumns must agree on this width, since slot i starts at byte i * 129 of the block: the
// third name starts at 258.
constexpr int kNameSlot = 129;
// The most slots an empty column list starts with; more come as columns are added.
constexpr int kInitialColumnRoom = 1024;
// The first release whose catalog has distinct-type information.
const char* const kDistinctTypeRelease = "02.01.0000";

void descrTrace(const std::string& text) { VEKMsg::trace(VEK_COMP_DACC, 1, kMsgDescrTrace, text.c_str()); }

// A name as the catalog holds it: trailing blanks removed.
std::string catalogName(const char* value) {
  // A null name becomes "", so a description without schema or table still yields a value that can
  // be bound.
  VEKString name(value != nullptr ? value : "");
  name.stripTrailingBlanks();
  return std::string(name.c_str(), name.length());
}

// Removes the last ',' and everything after the blank that replaces it.
void cutAfterLastComma(std::string& text) {
  // The texts end in ", " when this runs, so the last comma is the separator and not one inside a
  // quoted name: "A, B, " becomes "A, B ". A text without a comma stays as it is.
  size_t comma = text.rfind(',');
  if (comma != std::string::npos)
    text.replace(comma, std::string::npos, " ");
}

// SQL_SUCCESS_WITH_INFO counts as success, so a value cut to fit its buffer is accepted and not
// reported.
bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Changes a to z in place and leaves other bytes alone, whatever the locale. The text must be
// non-null and zero-terminated.
void upperAscii(char* text) {
  for (; *text != '\0'; ++text)
    if (*text >= 'a' && *text <= 'z')
      *text = static_cast<char>(*text - 'a' + 'A');
}

// One catalog query on a statement handle of its own, dropped by the destructor.
class CatalogQuery {
public:
  // Nothing is allocated here. The order is run, then bind for each result column, then fetch;
  // callers chain these with || so that the first failure, already reported inside, stops the
  // rest.
  CatalogQuery(VEKORXDatabaseDescrCS* connection, const char* operation)
      : connection(connection), operation(operation) {}
  ~CatalogQuery() {
    // A handle exists only after run found a connection, so fail can use the connection here
    // without a test.
    if (hstmt != nullptr && !succeeded(SQLFreeStmt(hstmt, SQL_DROP)))
      fail("SQLFreeStmt");
  }
  // Two copies would drop the same handle, and the driver holds addresses inside the members of
  // this one object.
  CatalogQuery(const CatalogQuery&) = delete;
  CatalogQuery& operator=(const CatalogQuery&) = delete;

  // Allocates the handle and runs text, whose parameter markers take values in order; 0 after
  // reporting a failure.
  int run(const std::string& text, std::initializer_list<std::string> values = {}) {
    if (connection == nullptr) {
      descrTrace(std::string(operation) + " has no connection.");
      return 0;
    }
    if (!succeeded(SQLAllocStmt(connection->getHdbc(), &hstmt))) {
      // Keeps the destructor from dropping a handle that was never allocated. The diagnostic is
      // then read without a statement, as there is none.
      hstmt = nullptr;
      connection->getSqlErrorMsg();
      descrTrace(std::string(operation) + " SQLAllocStmt failed.");
      return 0;
    }
    // Both vectors get their final size before the first bind. The driver keeps the addresses of
    // the texts and lengths until execution, so growing a vector inside the loop would leave it
    // with stale pointers.
    parameters.assign(values);
    lengths.assign(parameters.size(), SQL_NTS);
    for (size_t i = 0; i < parameters.size(); ++i) {
      std::string& value = parameters[i];
      // Markers count from 1, hence i + 1. The size includes the terminating zero, so an empty
      // name is bound with a column size of 1 and not 0.
      if (!check(SQLBindParameter(hstmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                  value.size() + 1, 0, value.data(), static_cast<SQLINTEGER>(value.size() + 1),
                                  &lengths[i]),
                 "SQLBindParameter"))
        return 0;
    }
    // SQLExecDirect takes a non-const pointer, which is why the const is cast away.
    SQLCHAR* sql = reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
    return check(SQLExecDirect(hstmt, sql, SQL_NTS), "SQLExecDirect");
  }
  // Stores only the addresses: buffer and indicator must stay alive through the last fetch, which
  // writes each row into them. A NULL value shows in the indicator and leaves the buffer as it
  // was.
  int bind(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLINTEGER size, SQLINTEGER* indicator) {
    return check(SQLBindCol(hstmt, column, cType, buffer, size, indicator), "SQLBindCol");
  }
  // SQL_SUCCESS, SQL_NO_DATA_FOUND, or SQL_ERROR after reporting the failure.
  SQLRETURN fetch() {
    SQLRETURN rc = SQLFetch(hstmt);
    // Tested before check, which would otherwise report the normal end of the rows as a failed
    // call.
    if (rc == SQL_NO_DATA_FOUND)
      return rc;
    return check(rc, "SQLFetch") ? SQL_SUCCESS : SQL_ERROR;
  }
  // Closes the cursor only; the handle itself lives on until the destructor drops it.
  int close() { return check(SQLFreeStmt(hstmt, SQL_CLOSE), "SQLFreeStmt"); }

private:
  int check(SQLRETURN rc, const char* call) {
    if (succeeded(rc))
      return 1;
    fail(call);
    return 0;
  }
  void fail(const char* call) {
    // The diagnostic belongs to the statement handle, so it has to be read while the handle still
    // exists.
    connection->getSqlErrorMsg(hstmt);
    descrTrace(std::string(operation) + " " + call + " failed.");
  }

  VEKORXDatabaseDescrCS* connection;
  const char* operation;
  std::vector<std::string> parameters;  // bound until the handle is dropped
  std::vector<SQLINTEGER> lengths;
  SQLHSTMT hstmt = nullptr;
};

} // namespace

VEKORXTableDescrCS::VEKORXTableDescrCS() = default;

VEKORXTableDescrCS::VEKORXTableDescrCS(VEKORXDatabaseDescrCS* connection) : ivConnection(connection) {}

VEKORXTableDescrCS::VEKORXTableDescrCS(char* schema, char* table) : ivSchema(schema), ivTable(table) {}

VEKORXTableDescrCS::~VEKORXTableDescrCS() {
  freeColumns();
  delete[] ivSchema;
  delete[] ivTable;
  delete[] ivTableSpaceText;
  delete[] ivSelectStmt;
  delete[] ivCountStmt;
  // Deleting needs the complete class from db/pdb_manager.h, as the header only declares it. The
  // connection is not owned and stays untouched.
  delete ivPDbManager;
}

// Pointers obtained through getColumns or from the list are invalid afterwards. The null left
// behind tells addColumn to create a new list.
void VEKORXTableDescrCS::freeColumns() {
  if (ivColumns == nullptr)
    return;
  for (long i = 0; i < ivColumns->getCount(); ++i)
    delete ivColumns->get(i);
  delete ivColumns;
  ivColumns = nullptr;
}

void VEKORXTableDescrCS::setSchema(char* schema) {
  // The definitions read so far belong to the old schema and table pair, so they must not answer
  // for the new one.
  forgetCatalogColumns();
  // Passing the pointer already held is allowed: freeing it first would leave the member pointing
  // at released memory.
  if (schema != ivSchema)
    delete[] ivSchema;
  ivSchema = schema;
}

void VEKORXTableDescrCS::setTable(char* table) {
  forgetCatalogColumns();
  if (table != ivTable)
    delete[] ivTable;
  ivTable = table;
}

// Drops the old columns and the definitions read from the catalog, so the next addColumn queries
// again. Room by example: a count of 0 gives 2, 40 gives 40 and 5000 gives 1024.
int VEKORXTableDescrCS::initColumns(int count) {
  freeColumns();
  forgetCatalogColumns();
  // The count is only a hint (it may come from an input description): the list grows as columns
  // are added, so a claimed count reserves no more than a catalog table could hold.
  const int capacity = count < 2 ? 2 : count > kInitialColumnRoom ? kInitialColumnRoom : count;
  // Without memory this throws like any allocation of the call: its callers would report a failed
  // list as a missing or unreadable column.
  ivColumns = new VEKArray<VEKORXColumnDescr*>(nullptr, capacity);
  return 1;
}

// Runs three catalog queries, however many columns there are: the count, the names in column
// order, and the definitions, which the first addColumn reads and the later ones search in memory.
// A failure midway leaves the columns added so far in the list.
int VEKORXTableDescrCS::addAllColumns() {
  int count = 0;
  if (!getNumberOfColumns(count))
    return 0;
  if (count == 0) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgDescrNoColumns, ivSchema != nullptr ? ivSchema : "",
                      ivTable != nullptr ? ivTable : "");
    return 0;
  }
  if (!initColumns(count))
    return 0;
  // The cast makes the product a size_t, so a large count cannot overflow int.
  std::string names(static_cast<size_t>(count) * kNameSlot, '\0');
  if (!getAllColumnNames(&names[0], count))
    return 0;
  for (int i = 0; i < count; ++i) {
    if (!addColumn(&names[static_cast<size_t>(i) * kNameSlot]))
      return 0;
    // addColumn appends, so the column just added is the last one, and removing it shifts no
    // other.
    long last = ivColumns->getCount() - 1;
    VEKORXColumnDescr* column = ivColumns->get(last);
    if (!column->checkType(3)) { // 2307 has been raised: the column cannot be fetched
      // Taken out of the list before it is deleted, so the list never holds a freed pointer. The
      // method still returns 1, even if this leaves the list empty.
      ivColumns->remove(last);
      delete column;
    }
  }
  return 1;
}

int VEKORXTableDescrCS::getCurrentUser() {
  // Only null counts as no schema; an empty string is kept.
  if (ivSchema != nullptr)
    return 1;
  if (ivConnection == nullptr) {
    descrTrace("VEKORXTableDescrCS::getCurrentUser has no connection.");
    return 0;
  }
  if (ivConnection->getUserId() != nullptr) {
    // A copy is folded, which leaves the connection's own string unchanged; setSchema then takes
    // ownership of it.
    char* user = vekNewStr(ivConnection->getUserId());
    upperAscii(user); // authorization ids are folded to upper case by the server
    setSchema(user);
    return 1;
  }
  char buffer[31] = {0};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetInfo(ivConnection->getHdbc(), SQL_USER_NAME, buffer, sizeof buffer, &length);
  if (!succeeded(rc)) {
    ivConnection->getSqlErrorMsg();
    descrTrace("VEKORXTableDescrCS::getCurrentUser SQLGetInfo failed.");
    return 0;
  }
  // The smaller of the two lengths is used. If the server reports 40 for a name cut to 30
  // characters, n stays 30; copying 40 bytes would read past the buffer. A negative length is
  // ignored.
  size_t n = std::strlen(buffer); // a truncated name reports its full length in `length`
  if (length >= 0 && static_cast<size_t>(length) < n)
    n = static_cast<size_t>(length);
  char* user = new char[n + 1];
  std::memcpy(user, buffer, n);
  user[n] = '\0';
  upperAscii(user);
  setSchema(user);
  return 1;
}

// A table the catalog does not list gives a count of 0 and still returns 1. On failure count keeps
// the caller's value.
int VEKORXTableDescrCS::getNumberOfColumns(int& count) {
  static const char* const pattern =
      " SELECT COUNT(*)  FROM SYSZEL.SYSCOLUMNS  WHERE TBNAME = ?  AND   TBCREATOR = ? ";
  CatalogQuery query(ivConnection, "VEKORXTableDescrCS::getNumberOfColumns");
  SQLINTEGER n = 0;
  SQLINTEGER indicator = 0;
  // The values follow the markers: table first, then schema, the reverse of the order in
  // readCatalogColumns.
  if (!query.run(pattern, {catalogName(ivTable), catalogName(ivSchema)}) ||
      !query.bind(1, SQL_C_LONG, &n, sizeof n, &indicator) || query.fetch() != SQL_SUCCESS)
    return 0;
  count = static_cast<int>(n);
  return 1;
}

int VEKORXTableDescrCS::tableExists(int& exists) {
  // The return value tells whether the lookup worked, exists what it found; a caller has to test
  // the return value first.
  exists = 1;
  int count = 0;
  if (!getNumberOfColumns(count))
    return 0;
  exists = count != 0 ? 1 : 0;
  return 1;
}

int VEKORXTableDescrCS::getAllColumnNames(char* names, int count) {
  static const char* const pattern =
      " SELECT NAME,COLNO  FROM SYSZEL.SYSCOLUMNS  WHERE TBNAME = ?  AND   TBCREATOR = ? "
      " ORDER BY COLNO FOR FETCH ONLY";
  if (names == nullptr && count > 0)
    return 0;
  CatalogQuery query(ivConnection, "VEKORXTableDescrCS::getAllColumnNames");
  char name[kNameSlot] = {0};
  // COLNO is fetched along with the name, but its value is not used; the ORDER BY puts the rows in
  // sequence.
  SQLSMALLINT colno = 0;
  SQLINTEGER nameIndicator = 0;
  SQLINTEGER colnoIndicator = 0;
  if (!query.run(pattern, {catalogName(ivTable), catalogName(ivSchema)}) ||
      !query.bind(1, SQL_C_CHAR, name, kNameSlot, &nameIndicator) ||
      !query.bind(2, SQL_C_SHORT, &colno, sizeof colno, &colnoIndicator))
    return 0;
  // Reads at most count rows, so columns added to the table since it was counted are left unread,
  // while a row too few ends in message 2305.
  for (int i = 0; i < count; ++i) {
    // The whole slot is copied to the caller, so the rest of a longer previous name must not
    // remain behind a shorter one.
    std::memset(name, 0, sizeof name);
    SQLRETURN rc = query.fetch();
    if (rc == SQL_NO_DATA_FOUND) {
      VEKMsg::exception(-2, VEK_COMP_DACC, kMsgDescrNoColumns, ivSchema != nullptr ? ivSchema : "",
                        ivTable != nullptr ? ivTable : "");
      return 0;
    }
    if (rc != SQL_SUCCESS)
      return 0;
    name[kNameSlot - 1] = '\0';
    std::memcpy(names + static_cast<size_t>(i) * kNameSlot, name, kNameSlot);
  }
  return 1;
}

int VEKORXTableDescrCS::releaseAtLeast(const char* release) const {
  // Releases are compared as text, which works because their parts are zero-padded: "10.01.0000"
  // ranks above "02.01.0000". The 11 bytes are ten characters and the terminating zero, so equal
  // releases count as reached. Without a connection or version the answer is 0.
  const char* own = ivConnection != nullptr ? ivConnection->getDbmsVersion() : nullptr;
  return own != nullptr && std::memcmp(own, release, 11) >= 0;
}

namespace {

// Every column of one table with its definition; a column of a distinct type has its source
// type's definition and names the distinct type.
const char* const kColumnsPattern =
    " SELECT NAME        ,COLTYPE        ,NULLS        ,LENGTH        ,SCALE        ,TYPENAME        ,TYPESCHEMA "
    " FROM SYSZEL.SYSCOLUMNS  WHERE TBCREATOR = ?  AND   TBNAME    = ? "
    " AND   COLTYPE  <> 'DISTINCT'  UNION       SELECT C.NAME        ,T.SOURCETYPE        ,C.NULLS        ,T.LENGTH "
    "       ,T.SCALE        ,T.NAME        ,T.SCHEMA  FROM  SYSZEL.SYSCOLUMNS C       ,SYSZEL.SYSDATATYPES T "
    " WHERE T.NAME   = C.TYPENAME  AND   T.SCHEMA = C.TYPESCHEMA  AND   C.TBCREATOR = ? "
    " AND   C.TBNAME    = ?  AND   C.COLTYPE   = 'DISTINCT' FOR FETCH ONLY ";

} // namespace

// Fills the list that addColumn searches. The UNION promises no row order, which does no harm
// because columns are looked up by name and the caller decides their sequence.
int VEKORXTableDescrCS::readCatalogColumns() {
  forgetCatalogColumns();
  const std::string schema = catalogName(ivSchema), table = catalogName(ivTable);
  CatalogQuery query(ivConnection, "VEKORXTableDescrCS::addColumn");
  char name[kNameSlot] = {0};
  char type[kNameSlot] = {0};
  char nulls[2] = {0};
  SQLINTEGER length = 0;
  SQLSMALLINT scale = 0;
  char typeName[kNameSlot] = {0};
  char typeSchema[kNameSlot] = {0};
  SQLINTEGER indicators[7] = {0};
  const bool withDistinct = releaseAtLeast(kDistinctTypeRelease) != 0;
  // Each half of the UNION has its own schema and table markers, so the pair is passed twice.
  if (!query.run(kColumnsPattern, {schema, table, schema, table}) ||
      !query.bind(1, SQL_C_CHAR, name, kNameSlot, &indicators[0]) ||
      !query.bind(2, SQL_C_CHAR, type, kNameSlot, &indicators[1]) ||
      !query.bind(3, SQL_C_CHAR, nulls, sizeof nulls, &indicators[2]) ||
      !query.bind(4, SQL_C_LONG, &length, sizeof length, &indicators[3]) ||
      !query.bind(5, SQL_C_SHORT, &scale, sizeof scale, &indicators[4]))
    return 0;
  // Below the distinct-type release these two result columns stay unbound, and the type name and
  // schema remain empty.
  if (withDistinct && (!query.bind(6, SQL_C_CHAR, typeName, kNameSlot, &indicators[5]) ||
                       !query.bind(7, SQL_C_CHAR, typeSchema, kNameSlot, &indicators[6])))
    return 0;
  for (;;) {
    // A NULL leaves its buffer unwritten, so without this reset a row would inherit values from
    // the row before it.
    std::memset(name, 0, sizeof name);
    std::memset(type, 0, sizeof type);
    std::memset(typeName, 0, sizeof typeName);
    std::memset(typeSchema, 0, sizeof typeSchema);
    nulls[0] = 0;
    length = 0;
    scale = 0;
    SQLRETURN rc = query.fetch();
    if (rc == SQL_NO_DATA_FOUND)
      break;
    if (rc != SQL_SUCCESS) {
      // A partial list is discarded, and ivCatalogRead is still false, so the next addColumn reads
      // again.
      ivCatalogColumns.clear();
      return 0;
    }
    name[kNameSlot - 1] = type[kNameSlot - 1] = typeName[kNameSlot - 1] = typeSchema[kNameSlot - 1] = '\0';
    // Blank padding would make the comparison with "SYSZEL" below fail and would end up in the
    // stored type.
    vekRemoveTrailingBlanks(type);
    if (withDistinct)
      vekRemoveTrailingBlanks(typeSchema);
    CatalogColumn column;
    column.name = catalogName(name);
    column.type = type;
    column.nulls = nulls[0];
    column.length = indicators[3] == SQL_NULL_DATA ? 0 : static_cast<long>(length);
    column.scale = scale;
    // Types in schema SYSZEL are stored without type name and type schema; a type in another
    // schema keeps both.
    if (withDistinct && std::strcmp(typeSchema, "SYSZEL") != 0) {
      column.typeName = typeName;
      column.typeSchema = typeSchema;
    }
    ivCatalogColumns.push_back(std::move(column));
  }
  if (!query.close()) {
    ivCatalogColumns.clear();
    return 0;
  }
  // Set only after the last row was read and the cursor closed, so true means a complete list,
  // even one with no entries.
  ivCatalogRead = true;
  return 1;
}

int VEKORXTableDescrCS::addColumn(const char* column) {
  if (column == nullptr)
    return 0;
  // Has to come before the lookup, because initColumns discards the definitions read from the
  // catalog.
  if (ivColumns == nullptr && !initColumns(2))
    return 0;
  // Trailing blanks do not matter in the lookup, but case does. The new column and message 2308
  // use the name as the caller passed it.
  const std::string name = catalogName(column);
  // The pointer returned leads into ivCatalogColumns and is valid until the next catalog read.
  const auto find = [&]() -> const CatalogColumn* {
    for (const CatalogColumn& c : ivCatalogColumns)
      if (c.name == name)
        return &c;
    return nullptr;
  };
  const CatalogColumn* found = ivCatalogRead ? find() : nullptr;
  // A column not among those read may have come since (a table made after the first read): the
  // catalog is read again before it counts as missing.
  if (found == nullptr) {
    // A name that is not in the table costs one full read on each call.
    if (!readCatalogColumns())
      return 0;
    // The read refilled the vector, so the search has to run again.
    found = find();
  }
  if (found == nullptr) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgDescrColumnMissing, ivSchema != nullptr ? ivSchema : "",
                      ivTable != nullptr ? ivTable : "", column);
    descrTrace(std::string(kColumnsPattern) + " (" + catalogName(ivSchema) + ", " + catalogName(ivTable) + ", " + name +
          ")");
    return 0;
  }
  // The list owns the new column; freeColumns deletes it.
  ivColumns->add(new VEKORXColumnDescr(column, found->type.c_str(), found->typeName.c_str(),
                                       found->typeSchema.c_str(), found->nulls, found->length, found->scale));
  return 1;
}

int VEKORXTableDescrCS::getTableInfo(int& found) {
  static const char* const pattern =
      " SELECT  TYPE    FROM SYSZEL.SYSTABLES   WHERE NAME    = ?    AND   CREATOR = ? FOR FETCH ONLY  ";
  // Remains 1 when the query fails, so found means something only after a return of 1.
  found = 1;
  delete[] ivTableSpaceText;
  ivTableSpaceText = new char[19]();
  CatalogQuery query(ivConnection, "VEKORXTableDescrCS::getTableInfo");
  // Room for a single type character and the terminating zero.
  char type[2] = {0};
  SQLINTEGER indicator = 0;
  if (!query.run(pattern, {catalogName(ivTable), catalogName(ivSchema)}) ||
      !query.bind(1, SQL_C_CHAR, type, sizeof type, &indicator))
    return 0;
  SQLRETURN rc = query.fetch();
  if (rc == SQL_NO_DATA_FOUND) {
    found = 0;
    return 1;
  }
  if (rc != SQL_SUCCESS)
    return 0;
  ivTableType = type[0];
  // The type is already stored, so a failed close is reported but does not change the result.
  query.close();
  return 1;
}

const char* VEKORXTableDescrCS::getLastColumnTypeName() const {
  if (ivColumns == nullptr || ivColumns->getCount() == 0)
    return "";
  // The pointer leads into the column's own string and is valid only as long as that column exists
  // and its type name is unchanged.
  return ivColumns->get(ivColumns->getCount() - 1)->ivTypeName.c_str();
}

long VEKORXTableDescrCS::getLastColumnLength() const {
  if (ivColumns == nullptr || ivColumns->getCount() == 0)
    return 0;
  return ivColumns->get(ivColumns->getCount() - 1)->ivLength;
}

std::string VEKORXTableDescrCS::qualifiedName() const {
  std::string table = vekQuoteIdentifier(VEKString(ivTable != nullptr ? ivTable : "")).c_str();
  // A schema of blanks counts as none, and the table name then stands alone. Both forms end in a
  // blank, so a clause can be appended directly.
  if (ivSchema == nullptr || vekStripBlanks(VEKString(ivSchema)).empty())
    return table + " ";
  return std::string(vekQuoteIdentifier(VEKString(ivSchema)).c_str()) + "." + table + " ";
}

int VEKORXTableDescrCS::buildSelectStmt(char** out, const char* where, const char* order) {
  if (out == nullptr)
    return 0;
  // Once the text is kept, later calls return it whatever where and order they pass. The
  // description owns it, so callers must not free it.
  if (ivSelectStmt == nullptr) {
    std::string text = "SELECT ";
    bool any = false;
    // The first pass takes kinds 1, 2 and 4, the second kinds 0 and 5; other kinds are left out.
    // Columns of kinds 0, 1, 5, 2 are selected as second, fourth, first, third, so result columns
    // must not be matched to the list by position.
    for (int numericPass = 1; numericPass >= 0; --numericPass) {
      for (long i = 0; ivColumns != nullptr && i < ivColumns->getCount(); ++i) {
        const VEKORXColumnDescr* column = ivColumns->get(i);
        int kind = column->ivKind;
        bool numeric = kind == 1 || kind == 2 || kind == 4;
        bool character = kind == 0 || kind == 5;
        if (numericPass ? !numeric : !character)
          continue;
        VEKString expression;
        vekColumnExpression(&expression, column);
        text += std::string(expression.c_str()) + ", ";
        any = true;
      }
    }
    // Nothing is kept in this case, so a later call can still build the text once columns were
    // added.
    if (!any)
      return 0;
    cutAfterLastComma(text);
    text += "FROM " + qualifiedName();
    if (where != nullptr)
      text += std::string(" WHERE ") + where;
    if (order != nullptr)
      text += std::string(" ") + order;
    text += " FOR FETCH ONLY";
    descrTrace("SELECT statement: " + text + " (" + std::to_string(text.size()) + " bytes)");
    ivSelectStmt = vekNewStr(text.c_str());
  }
  *out = ivSelectStmt;
  return 1;
}

int VEKORXTableDescrCS::buildCountStmt(char** out, const char* where) {
  if (out == nullptr)
    return 0;
  // Needs no column list. As with the SELECT text, the where clause of the first call stays in
  // force.
  if (ivCountStmt == nullptr) {
    std::string text = "SELECT COUNT(*) FROM " + qualifiedName();
    if (where != nullptr)
      text += std::string(" WHERE ") + where + " ";
    descrTrace("COUNT statement: " + text);
    ivCountStmt = vekNewStr(text.c_str());
  }
  *out = ivCountStmt;
  return 1;
}

// Names and markers both follow the list order and cover columns of every kind, so parameters are
// bound in list order and not in that of the SELECT text. Two columns A and B give two names and
// "?, ? )".
int VEKORXTableDescrCS::buildInsertStmt(char** out) {
  if (out == nullptr || ivColumns == nullptr || ivColumns->getCount() == 0)
    return 0;
  std::string text = "INSERT INTO " + qualifiedName() + " (";
  for (long i = 0; i < ivColumns->getCount(); ++i)
    text += std::string(vekQuoteIdentifier(ivColumns->get(i)->ivName).c_str()) + ", ";
  // The count test above guarantees a separator to cut, here and after the markers.
  cutAfterLastComma(text);
  text += " ) VALUES ( ";
  for (long i = 0; i < ivColumns->getCount(); ++i)
    text += "?, ";
  cutAfterLastComma(text);
  text += ")";
  descrTrace("INSERT statement: " + text + " (" + std::to_string(text.size()) + " bytes)");
  *out = vekNewStr(text.c_str());
  return 1;
}

int VEKORXTableDescrCS::buildDeleteStmt(char** statement, const char* condition) {
  // The column list must exist but may be empty, as its columns are not used in the text.
  if (ivColumns == nullptr || statement == nullptr)
    return 0;
  std::string text = "DELETE FROM " + qualifiedName();
  // Without a condition the statement has no WHERE clause and deletes every row of the table.
  if (condition != nullptr)
    text += std::string(" WHERE ") + condition;
  std::shared_ptr<VEKTrace> tracer = VEKTrace::getInstance();
  // Unlike the other statement texts, this one is traced only at a trace level above 3.
  if (tracer && tracer->getTraceLevel() > 3)
    descrTrace("DELETE statement being issued: " + text);
  *statement = vekNewStr(text.c_str());
  return 1;
}
