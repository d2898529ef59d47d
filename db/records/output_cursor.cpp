// The database output cursor: the result table's columns from the fields, the table created (or
// checked before appending) through the edition manager, one prepared INSERT whose parameters are
// column-wise arrays in a 100,000-byte buffer, batches executed with SQLParamOptions, intermediate
// commits every VEK_DB_COMMIT_COUNT rows, and the parameter file that reads the result back.
#include "db/records/output_cursor.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>

#include <unicode/ucnv.h>

#include "common/buffer.h"
#include "common/code_page.h"
#include "common/file.h"
#include "common/message.h"
#include "common/number_text.h"
#include "db/pdb_manager.h"
#include "db/records/data_source_input.h"
#include "db/records/orx_cursor.h"

namespace {

constexpr long kMsgParFile = 2005;
constexpr long kMsgAlreadyOpen = 2105;
constexpr long kMsgAlreadyClosed = 2106;
constexpr long kMsgNoFields = 2306;
constexpr long kMsgNoDataType = 2307;
constexpr long kMsgNotOpen = 2309;
constexpr unsigned long kParamBufferBytes = 100000;
const char* const kArrayRelease = "02.01.0000"; // first server release with parameter arrays

const char* outputText(const char* text) { return text != nullptr ? text : ""; }

short cursorRaise(short severity, long number, const char* a1 = nullptr, const char* a2 = nullptr) {
  if (!VEKMsg::instanceExists())
    return severity;
  return VEKMsg::exception(severity, VEK_COMP_DACC, number, a1, a2);
}

int arraysSupported(const VEKORXDatabaseDescrCS* db) {
  return std::strcmp(outputText(db->getDbmsVersion()), kArrayRelease) >= 0;
}

// Bytes between two values of a column's array: a C double has its own size (the call-level
// interface ignores the buffer length of fixed-size types), a text the column's buffer length.
long elementSize(const VEKORXColumnDescr* column) {
  return column->ivCType == SQL_C_DOUBLE ? static_cast<long>(sizeof(double)) : column->ivBufferLength;
}

// Where a text of size bytes is cut to at most length bytes: never inside a character of UTF-8 text.
size_t cutEnd(const char* text, size_t size, size_t length) {
  return vekCutEnd(text, size, length, ucnv_getType(&VEKString::getDefaultConverter()) == UCNV_UTF8);
}

// The name cut to at most length bytes and without trailing blanks.
std::string cut(const std::string& name, size_t length) {
  std::string out = name.substr(0, cutEnd(name.data(), name.size(), length));
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

} // namespace

// ---- VEKOutputCursor ------------------------------------------------------------------------------

short VEKOutputCursor::open(long n) {
  if (ivState == VEK_CLOSED)
    return open2(n);
  return cursorRaise(1, kMsgAlreadyOpen, ivName.c_str());
}

short VEKOutputCursor::close() {
  if (ivState != VEK_CLOSED)
    return close2();
  return cursorRaise(1, kMsgAlreadyClosed, ivName.c_str());
}

// ---- VEKORXOutBaseCursor --------------------------------------------------------------------------

short VEKORXOutBaseCursor::readTable(std::istream& in, VEKORXTableDescrCS* descr) {
  if (vekReadSchemaAndTable(in, descr) != 0)
    return -2;
  if (VEKBuffer::checkOptionalToken(in, "tablespace")) {
    char* ts = nullptr;
    if (VEKBuffer::getLine(in, ts, 1, 1) >= 0 && ts != nullptr)
      descr->setOutTableSpace(ts);
    delete[] ts;
  }
  if (VEKBuffer::checkOptionalToken(in, "Tarn-database")) {
    char* db = nullptr;
    VEKBuffer::readToken(in, db);
    descr->setOutDatabase(outputText(db));
    delete[] db;
  }
  if (VEKBuffer::checkToken(in, "output-append-data", -2)) {
    char* flag = nullptr;
    VEKBuffer::readToken(in, flag);
    descr->setAppend(flag != nullptr && std::atoi(flag) == 1 ? 1 : 0);
    delete[] flag;
  }
  return 0;
}

VEKORXTableDescrCS* VEKORXOutBaseCursor::inputTableDescr() const {
  if (ivInputSource == nullptr || ivInputSource->getBaseTableType() != VEK_TT_DATABASE)
    return nullptr;
  auto* cursor = dynamic_cast<VEKORXBaseCursor*>(ivInputSource);
  return cursor != nullptr ? cursor->getTableDescr() : nullptr;
}

int VEKORXOutBaseCursor::fieldsToColumns(VEKORXTableDescrCS* descr) {
  if (!descr->initColumns(static_cast<int>(ivFieldCount)))
    return 0;
  const size_t maxLength = descr->getPDbManager() != nullptr ? descr->getPDbManager()->getMaxColumnNameLen() : 18;
  auto databaseColumn = [this](long i) -> const VEKORXColumnDescr* {
    auto* fd = dynamic_cast<const VEKORXFieldDescr*>(ivFields[i]->getFieldDescr());
    return fd != nullptr ? fd->getColumn() : nullptr;
  };
  std::vector<std::string> made;
  int counter = 0;
  for (long i = 0; i < ivFieldCount; ++i) {
    VEKField* field = ivFields[i];
    if (const VEKORXColumnDescr* column = databaseColumn(i)) {
      descr->getColumns()->add(new VEKORXColumnDescr(*column));
      made.push_back(column->ivName.c_str());
      continue;
    }
    const VEK_FieldDataType dataType = VEKGeneralField::fieldTypeToDataType(field->getFieldType());
    if (dataType == 2) {
      cursorRaise(-2, kMsgNoDataType, field->getName(), std::to_string(field->getFieldType()).c_str());
      return 0;
    }
    // The name must differ from every column made so far and from every later database column.
    const std::string base = cut(field->getName(), maxLength);
    std::string name = base;
    auto taken = [&](const std::string& n) {
      for (const std::string& m : made)
        if (m == n)
          return true;
      for (long j = i + 1; j < ivFieldCount; ++j)
        if (const VEKORXColumnDescr* c = databaseColumn(j))
          if (n == c->ivName.c_str())
            return true;
      return false;
    };
    while (taken(name)) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "_%03d", counter++ % 1000);
      name = (base.size() > maxLength - 5 ? cut(base, maxLength - 5) : base) + suffix;
    }
    made.push_back(name);
    const long width = field->getFieldWidth();
    const bool numeric = dataType == 1;
    auto* column = new VEKORXColumnDescr(name.c_str(), numeric ? "FLOAT" : width <= 254 ? "CHAR" : "VARCHAR", "", "",
                                         'Y', numeric ? 8 : width, 0);
    column->checkType(3);
    descr->getColumns()->add(column);
  }
  return 1;
}

int VEKORXOutBaseCursor::initResultTable(VEKORXTableDescrCS* descr) {
  if (!fieldsToColumns(descr))
    return 0;
  VEKPDbManager* manager = descr->getPDbManager();
  short rc = 0;
  const VEKString table = outputText(descr->getTable());
  const VEKString schema = outputText(descr->getSchema());
  VEKPDbTableInfo existing;
  const int exists = manager->queryTable(rc, existing, table, schema, 0);
  ivCreatedTable = !exists || existing.type != 'T' || descr->getAppend() != 1;
  VEKORXTableDescrCS* input = inputTableDescr();
  if (input == nullptr && exists && existing.type == 'T')
    manager->getIndexes(descr->getSavedIndexes(), table, schema, 0);
  VEKArray<char*> names(nullptr, 2);
  std::unique_ptr<VEKArray<VEKField*>> inputFields(ivInputSource != nullptr ? ivInputSource->getAllFields() : nullptr);
  for (long i = 0; inputFields != nullptr && i < inputFields->getCount(); ++i)
    names.add(const_cast<char*>(inputFields->get(i)->getName()));
  if (!descr->createTablePDb(&names, input))
    return 0;
  if (descr->getAppend() == 1 && !descr->checkTableColumns())
    return 0;
  return 1;
}

int VEKORXOutBaseCursor::writeOutParFile(const char* dbName, VEKORXTableDescrCS* descr) {
  // Opened as the flat-file writer opens its files: a symbolic link at the name is refused, so the
  // file written is never one the link points to.
  FILE* file = VEKUFile::openForWriting(ivParFileName.c_str(), 0);
  if (file == nullptr) {
    ivState = VEK_FAIL;
    cursorRaise(-2, kMsgParFile, ivParFileName.c_str());
    return 0;
  }
  std::stringstream out;
  out << std::string(39, ' ') << '\n' << ivName << '\n' << 2 << '\n' << outputText(dbName) << '\n'
      << outputText(descr->getSchema()) << '\n' << outputText(descr->getTable()) << '\n' << ivFieldCount << '\n';
  for (long i = 0; i < ivFieldCount; ++i) {
    const VEKORXColumnDescr* column = descr->getColumns()->get(i);
    out << column->ivName.c_str() << '\n';
    ivFields[i]->writeFieldMnbFormat(out);
    out << '\n' << column->ivTypeName.c_str() << '\n';
  }
  out << descr->getOutTableSpace().c_str() << '\n' << descr->getOutDatabase().c_str() << '\n';
  for (int i = 0; i < 6; ++i)
    out << 0 << '\n';
  out << descr->getAppend() << '\n';
  // The input description starts here; its offset goes over the placeholder of the first line.
  const std::streamoff offset = out.tellp();
  int ok = writeOutParFile2(out, dbName, descr);
  out.seekp(0);
  out << offset;
  const std::string text = out.str();
  ok = ok && out && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0)
    ok = 0;
  if (!ok) {
    ivState = VEK_FAIL;
    cursorRaise(-2, kMsgParFile, ivParFileName.c_str());
    return 0;
  }
  return 1;
}

int VEKORXOutBaseCursor::writeOutParFile2(std::ostream& out, const char* dbName, VEKORXTableDescrCS* descr) {
  static const char* const kindNames[] = {"cat", "cont", "discr-num", "", "num", "bin"};
  out << "datatype ORX\n"
      << "dbname " << outputText(dbName) << '\n';
  const VEKORXDatabaseDescrCS* db = connection();
  if (db != nullptr && db->getUserId() != nullptr)
    out << "userid " << db->getUserId() << '\n';
  // No password: a reader of this file connects with credentials of its own.
  out << "end-of-database-setting\n";
  if (descr->getSchema() != nullptr && *descr->getSchema() != '\0')
    out << "schema " << descr->getSchema() << '\n';
  out << "table " << outputText(descr->getTable()) << '\n' << "numberOfColumns " << ivFieldCount << '\n';
  for (long i = 0; i < ivFieldCount; ++i) {
    VEKField* field = ivFields[i];
    const int kind = field->getFieldType();
    out << descr->getColumns()->get(i)->ivName.c_str() << '\n'
        << (kind >= 0 && kind <= 5 ? kindNames[kind] : "") << ' '
        << (field->getCardinality() != 0 ? "multiple" : "single") << ' ';
    field->writeParFormat(out, 0);
    out << '\n';
  }
  out << "orderClause 0\n"
      << "endofORXsettings\n";
  return out.good() ? 1 : 0;
}

// ---- VEKORXOutputCursorCS -------------------------------------------------------------------------

VEKORXOutputCursorCS::VEKORXOutputCursorCS(short& rc, const char* parFileName, std::istream& in, const char* name) {
  ivParFileName = outputText(parFileName);
  ivName = outputText(name);
  rc = VEKORXDatabaseDescrCS::create(in, &ivDbDescr);
  if ((rc != 0 && rc != 1) || ivDbDescr == nullptr) {
    if (rc >= 0)
      rc = -2;
    return;
  }
  if (!ivDbDescr->DbConnect()) {
    rc = -2;
    return;
  }
  ivTableDescr = std::make_unique<VEKORXTableDescrCS>(ivDbDescr);
  rc = readTable(in, ivTableDescr.get());
  if (rc != 0) {
    ivDbDescr->DbTerminate();
    return;
  }
  ivDbDescr->DbTerminate();
  rc = VEKBuffer::checkToken(in, "endofORXsettings", -2) ? 0 : -2;
}

VEKORXOutputCursorCS::~VEKORXOutputCursorCS() {
  // Ending the connection traces: where memory has run out the line is left out, never thrown.
  const VEKBestEffortTrace bestEffort;
  if (ivHstmt != nullptr)
    SQLFreeStmt(ivHstmt, SQL_DROP);
  ivTableDescr.reset();
  if (ivDbDescr != nullptr)
    VEKORXDatabaseDescrCS::drop(ivDbDescr);
}

void VEKORXOutputCursorCS::trace(const char* text) const { VEKMsg::trace(VEK_COMP_DACC, 1, 2099, text); }

short VEKORXOutputCursorCS::initRecord(VEKArray<VEKField*>* fields) {
  const long count = fields != nullptr ? fields->getCount() : 0;
  if (count == 0)
    return cursorRaise(-2, kMsgNoFields, "0");
  ivFieldArray = std::make_unique<VEKArray<VEKField*>>(nullptr, std::max(2L, count));
  for (long i = 0; i < count; ++i)
    ivFieldArray->add(fields->get(i));
  ivFields = ivFieldArray->at(0);
  ivFieldCount = count;
  return 0;
}

int VEKORXOutputCursorCS::failOpen(const char* step) {
  trace((std::string("open2: ") + step + " failed.").c_str());
  if (ivHstmt != nullptr) {
    SQLFreeStmt(ivHstmt, SQL_DROP);
    ivHstmt = nullptr;
  }
  ivParamBuffer.reset();
  ivParamSlots.clear();
  // The cursor stays in VEK_FAIL: its close rolls back and ends the connection use.
  return -2;
}

short VEKORXOutputCursorCS::open2(long) {
  if (ivState == VEK_OK || ivState == VEK_END_OF_TABLE)
    return 0;
  if (ivState == VEK_FAIL)
    return -2;
  if (ivDbDescr == nullptr || ivTableDescr == nullptr || ivFieldCount == 0)
    return -2;
  ivState = VEK_FAIL;
  if (!ivDbDescr->DbConnect())
    return -2;
  ivRowsSinceCommit = 0;
  ivCommitsDone = 0;
  const char* env = std::getenv("VEK_DB_COMMIT_COUNT");
  // A value that is not wholly a number ("10x", "abc", beyond the int range) or a negative one means no
  // intermediate commit, as an unset one does; a number it starts with is not taken for it.
  int commitCountOk = 0;
  ivCommitCount = env != nullptr ? vekStringToInteger(env, commitCountOk) : 0;
  if (!commitCountOk || ivCommitCount < 0)
    ivCommitCount = 0;
  VEKORXTableDescrCS* descr = ivTableDescr.get();
  if (!descr->initPDbManager(ivDbDescr))
    return failOpen("initPDbManager");
  if (!initResultTable(descr))
    return failOpen("initResultTable");
  char* insert = nullptr;
  if (!descr->buildInsertStmt(&insert))
    return failOpen("buildInsertStmt");
  std::unique_ptr<char[]> insertText(insert);
  if (SQLAllocStmt(ivDbDescr->getHdbc(), &ivHstmt) != SQL_SUCCESS) {
    ivDbDescr->getSqlErrorMsg();
    return failOpen("SQLAllocStmt");
  }
  if (SQLPrepare(ivHstmt, reinterpret_cast<SQLCHAR*>(insert), SQL_NTS) != SQL_SUCCESS) {
    ivDbDescr->getSqlErrorMsg(ivHstmt);
    return failOpen("SQLPrepare");
  }
  // Row length: an indicator word and a value of the column's buffer length per column.
  VEKArray<VEKORXColumnDescr*>* columns = descr->getColumns();
  ivRowLength = 0;
  for (long i = 0; i < ivFieldCount; ++i)
    ivRowLength += static_cast<long>(sizeof(SQLINTEGER)) + columns->get(i)->ivBufferLength;
  if (!arraysSupported(ivDbDescr)) {
    ivRowsPerBatch = 1;
  } else {
    ivRowsPerBatch = std::max(1UL, kParamBufferBytes / static_cast<unsigned long>(ivRowLength));
    if (ivCommitCount > 0 && static_cast<unsigned long>(ivCommitCount) < ivRowsPerBatch)
      ivRowsPerBatch = static_cast<unsigned long>(ivCommitCount);
  }
  // Column after column: the indicator array, then the value array; each array starts on an
  // 8-byte boundary so that indicators and doubles are aligned whatever the text lengths are.
  auto aligned = [](unsigned long bytes) { return (bytes + 7) & ~7UL; };
  std::vector<unsigned long> offsets;
  unsigned long total = 0;
  for (long i = 0; i < ivFieldCount; ++i) {
    offsets.push_back(total);
    total += aligned(ivRowsPerBatch * sizeof(SQLINTEGER)) +
             aligned(ivRowsPerBatch * static_cast<unsigned long>(elementSize(columns->get(i))));
  }
  ivParamBuffer.reset(new char[total + 8]());
  char* base = ivParamBuffer.get() + (8 - reinterpret_cast<uintptr_t>(ivParamBuffer.get()) % 8) % 8;
  ivParamSlots.clear();
  for (long i = 0; i < ivFieldCount; ++i) {
    const VEKORXColumnDescr* column = columns->get(i);
    char* start = base + offsets[i];
    Slot slot{reinterpret_cast<SQLINTEGER*>(start), start + aligned(ivRowsPerBatch * sizeof(SQLINTEGER))};
    ivParamSlots.push_back(slot);
    if (SQLBindParameter(ivHstmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, column->ivCType,
                         column->ivSqlType, static_cast<SQLUINTEGER>(column->ivLength), column->ivScale, slot.values,
                         static_cast<SQLINTEGER>(column->ivBufferLength), slot.indicators) != SQL_SUCCESS) {
      ivDbDescr->getSqlErrorMsg(ivHstmt);
      return failOpen("SQLBindParameter");
    }
  }
  ivRowsBuffered = 0;
  ivState = VEK_OK;
  return 0;
}

short VEKORXOutputCursorCS::putRecord2() {
  if (ivState != VEK_OK)
    return -2;
  if (ivHstmt == nullptr) {
    ivState = VEK_FAIL;
    return cursorRaise(-2, kMsgNotOpen);
  }
  VEKArray<VEKORXColumnDescr*>* columns = ivTableDescr->getColumns();
  for (long i = 0; i < ivFieldCount; ++i) {
    VEKField* field = ivFields[i];
    const Slot& slot = ivParamSlots[i];
    const long bufferLength = columns->get(i)->ivBufferLength;
    char* value = slot.values + ivRowsBuffered * elementSize(columns->get(i));
    SQLINTEGER& indicator = slot.indicators[ivRowsBuffered];
    switch (field->getDataType()) {
    case 1: {
      double real = 0;
      if (field->getValueReal(real)) {
        std::memcpy(value, &real, sizeof real);
        indicator = sizeof real;
      } else {
        indicator = SQL_NULL_DATA;
      }
      break;
    }
    case 0: {
      const char* text = nullptr;
      if (field->getValueText(text) && text != nullptr) {
        // A value longer than its column is cut to the column, never written past it.
        size_t length = cutEnd(text, std::strlen(text), static_cast<size_t>(bufferLength - 1));
        std::memcpy(value, text, length);
        value[length] = '\0';
        indicator = SQL_NTS;
      } else {
        indicator = SQL_NULL_DATA;
      }
      break;
    }
    default:
      return -2;
    }
  }
  if (static_cast<unsigned long>(++ivRowsBuffered) < ivRowsPerBatch)
    return 0;
  short rc = insRecords();
  if (rc < 0) {
    SQLFreeStmt(ivHstmt, SQL_DROP);
    ivHstmt = nullptr;
    ivState = VEK_FAIL;
    trace("putRecord2: INSERT of record failed.");
    return rc;
  }
  ivRowsBuffered = 0;
  return rc;
}

short VEKORXOutputCursorCS::insRecords() {
  if (arraysSupported(ivDbDescr) &&
      SQLParamOptions(ivHstmt, static_cast<SQLUINTEGER>(ivRowsBuffered), &ivCurrentRow) != SQL_SUCCESS) {
    ivState = VEK_FAIL;
    ivDbDescr->getSqlErrorMsg(ivHstmt);
    return -2;
  }
  short rc = 0;
  SQLRETURN sqlrc = SQLExecute(ivHstmt);
  if (sqlrc != SQL_SUCCESS) {
    ivDbDescr->getSqlErrorMsg(ivHstmt);
    if (sqlrc != SQL_SUCCESS_WITH_INFO) {
      ivState = VEK_FAIL;
      trace(("insRecord: SQLExecute for INSERT failed. Pirow is " + std::to_string(ivCurrentRow)).c_str());
      return -2;
    }
    rc = 1;
  }
  if (ivCommitCount != 0) {
    ivRowsSinceCommit += ivRowsBuffered;
    if (ivRowsSinceCommit >= ivCommitCount) {
      if (!ivDbDescr->commit(0))
        return -2;
      ++ivCommitsDone;
      ivRowsSinceCommit = 0;
    }
  }
  ivRowsBuffered = 0;
  return rc;
}

void VEKORXOutputCursorCS::dropPartialResult() {
  // Rows committed before the failure would stay in a table that looks like a finished result;
  // a table this cursor made is dropped again so that a failed run leaves no partial result.
  if (!ivCreatedTable || ivCommitsDone == 0 || ivTableDescr->getPDbManager() == nullptr)
    return;
  VEKPDbTableInfo info;
  info.name = outputText(ivTableDescr->getTable());
  info.schema = outputText(ivTableDescr->getSchema());
  info.type = 'T';
  if (ivTableDescr->getPDbManager()->dropTableView(info, 0) >= 0)
    ivDbDescr->commit(0);
  trace("close2: the partly written result table was dropped.");
}

short VEKORXOutputCursorCS::close2() {
  if (ivState == VEK_CLOSED) {
    trace("close2: the cursor is closed.");
    return 0;
  }
  short c = 0;
  if (ivRowsBuffered > 0 && ivState == VEK_OK) {
    c = insRecords();
    if (c < 0) {
      ivState = VEK_FAIL;
      trace("insRecords failed.");
    }
  }
  ivRowsBuffered = 0;
  if (ivState == VEK_OK) {
    ivDbDescr->commit(0);
    if (ivState == VEK_OK && !ivTableDescr->createIndexPDb(inputTableDescr()))
      c = 1;
  }
  ivParamBuffer.reset();
  ivParamSlots.clear();
  if (ivState == VEK_FAIL) {
    ivDbDescr->ivState = VEK_FAIL;
    ivDbDescr->rollback();
    dropPartialResult();
    c = -2;
  } else {
    ivDbDescr->commit(0);
  }
  ivState = VEK_CLOSED;
  if (ivHstmt != nullptr) {
    SQLFreeStmt(ivHstmt, SQL_DROP);
    ivHstmt = nullptr;
  }
  if (!ivDbDescr->DbTerminate())
    c = -2;
  if (!writeOutParFile(ivDbDescr->getDbServer(), ivTableDescr.get()))
    c = -2;
  return c;
}
