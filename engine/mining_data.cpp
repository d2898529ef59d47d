// The mining-data value: parsing and writing, the changing operations (which parse on demand) and the
// reading operations (which demand a parsed document). Every message is of component 12 and raised on
// this object's base part.
#include "engine/mining_data.h"

#include "common/component.h"
#include "engine/document_text.h"

namespace {

constexpr VEK_Component kMiningDataComponent = VEK_COMP_MODELING;

// The text that an object built from an empty text stands for.
constexpr const char kEmptyDocument[] = "<DataMining></DataMining>";

// The SQL type codes of numerical columns: SMALLINT (6) to DECIMAL (12).
bool isNumericSqlType(int code) { return code >= 6 && code <= 12; }

// The column's name (empty when it has none).
VEKString nameOf(const VEKXMLColumn& c) {
  short rc = 0;
  return c.getName(rc);
}

// The column's alias, or its name when it has no alias.
VEKString aliasOrName(const VEKXMLColumn& c) {
  short rc = 0;
  return c.hasAlias() ? c.getAlias(rc) : c.getName(rc);
}

bool same(const VEKString& a, const VEKString& b) { return a.compare(b) == 0; }

} // namespace

// A given text is only stored here, so rc says nothing about whether it parses; errors in it show
// at the first parse or changing operation.
VEKDMMiningData::VEKDMMiningData(short& rc, VEKCallType callType, const VEKString& callName,
                                 const VEKLocale& locale, const VEKString& codePage, const VEKString& xml)
    : VEKDMBase(rc, callType, callName, locale, codePage, VEKCallId()), text(xml) {
  // The empty document, parsed. Its text is kept, so that a later parse reads a document without
  // MiningData: an empty validation text gives a task no validation data.
  if (text.empty()) {
    text = VEKString(kEmptyDocument);
    parsed = 1;
  }
}

VEKDMMiningData::~VEKDMMiningData() = default;

// Reads the text again even when a tree exists, and the text lacks whatever was changed in the
// tree since the last buildXml.
short VEKDMMiningData::parse() {
  resetErrorState();
  // Cleared before the read, so that after a failure the text counts and the reading operations
  // raise 1111 instead of using a half-read tree.
  parsed = 0;
  if (vekStpReadDocument(*this, document, text, kVEKDefaultMiningDataDocument, false) != 0)
    return -2;
  parsed = 1;
  // A task document stands for its first task's first data description.
  if (document.hasMiningTaskList()) {
    // The task is a reference into the task list, so its data must be taken over before the list
    // is removed. Without that removal buildXml would write the task back beside the MiningData.
    short rc = 0;
    VEKXMLMiningTask& task = document.getMiningTask(0, rc);
    if (task.hasMiningDataList())
      document.setMiningData(task.getMiningData(0, rc));
    else
      document.setMiningData(VEKXMLMiningData());
    document.unsetMiningTaskList();
  }
  return 0;
}

// A failed parse skips the rewrite and returns the stored text as it stands. After success text
// and tree agree and the object stays parsed.
VEKString VEKDMMiningData::buildXml(short& rc) {
  rc = 0;
  resetErrorState();
  if (!parsed)
    rc = parse();
  if (rc >= 0) {
    text = VEKString();
    rc = document.toXML(text);
  }
  return text;
}

short VEKDMMiningData::checkParsed() const {
  if (parsed)
    return 0;
  exception(-2, kMiningDataComponent, 1111);
  return -2;
}

// Each changing operation starts here: messages of earlier calls are dropped, and an unparsed text
// is parsed so that the change lands in a tree that buildXml will write.
short VEKDMMiningData::changePrologue() {
  resetErrorState();
  return parsed ? 0 : parse();
}

// Null stands both for a document without MiningData and for one without a column list. The
// pointer leads into the tree, so it must not be kept across a change of the columns.
std::vector<VEKXMLColumn>* VEKDMMiningData::columns() const {
  if (!document.hasMiningData())
    return nullptr;
  short rc = 0;
  VEKXMLMiningData& data = document.getMiningData(rc);
  return data.hasColumnList() ? &data.getColumnList(rc) : nullptr;
}

// ---- changing operations -------------------------------------------------------------------------

short VEKDMMiningData::defMiningData(const VEKString& tableName) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  // The old columns describe the previous table, so they go together with its name.
  VEKXMLMiningData& data = editMiningData();
  data.unsetColumnList();
  data.setTableName(tableName);
  return 0;
}

short VEKDMMiningData::setColumns(const VEKString& columnsXml) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  // The bare Column elements need a parent to be parsed as mining data. The two "tmp" attributes
  // stay in the temporary object, since only its column list is taken over.
  VEKString wrapped = VEKString("<MiningData name=\"tmp\" tableName=\"tmp\">") + columnsXml + " </MiningData>";
  short tempRc = 0;
  VEKDMMiningData temp(tempRc, getCallType(), getCallName(), getLocale(), getCodepage(), wrapped);
  // The temporary object raises parse messages on its own base part; this object reports just
  // 1106.
  if (tempRc < 0 || temp.parse() != 0) {
    exception(-2, kMiningDataComponent, 1106);
    return -2;
  }
  short ignored = 0;
  VEKXMLMiningData& given = temp.document.getMiningData(ignored);
  if (!given.hasColumnList()) {
    editMiningData().unsetColumnList();
  } else {
    std::vector<VEKXMLColumn>& list = given.getColumnList(ignored);
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i].hasName()) {
        exception(-2, kMiningDataComponent, 1106);
        return -2;
      }
      // Missing aliases are filled in before the comparison, so every later column is compared
      // with complete pairs.
      const VEKString name = nameOf(list[i]);
      if (!list[i].hasAlias())
        list[i].setAlias(name);
      const VEKString alias = aliasOrName(list[i]);
      // Names and aliases share one name space across columns, while a column's own alias may
      // equal its name. Example: A with alias X followed by B with alias A is refused, because B's
      // alias equals the first column's name.
      for (size_t j = 0; j < i; ++j) {
        const VEKString otherName = nameOf(list[j]), otherAlias = aliasOrName(list[j]);
        if (same(otherName, name) || same(otherAlias, alias) || same(otherName, alias) || same(otherAlias, name)) {
          exception(-2, kMiningDataComponent, 1106);
          return -2;
        }
      }
    }
    editMiningData().setColumnList(list);
  }
  if (!given.isValid()) {
    exception(-2, kMiningDataComponent, 1106);
    return -2;
  }
  return 0;
}

short VEKDMMiningData::setFldAlias(const VEKString& column, const VEKString& alias, long aliasNull) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  long position = 0;
  if (!findColumnByName(column, &position)) {
    exception(-2, kMiningDataComponent, 1105, column.c_str());
    return -2;
  }
  // The column was found, so the list cannot be null here; position counts from 1, hence the - 1
  // below.
  std::vector<VEKXMLColumn>& list = *columns();
  VEKString newAlias = alias;
  if (aliasNull < 0) {
    newAlias = nameOf(list[position - 1]);
  } else {
    // The loop includes the column itself, so its own name or present alias also gives 1101; the
    // way back to the name is the null flag, which skips this test.
    for (const VEKXMLColumn& c : list) {
      if (same(nameOf(c), alias) || same(aliasOrName(c), alias)) {
        exception(-2, kMiningDataComponent, 1101, alias.c_str(), column.c_str());
        return -2;
      }
    }
  }
  editMiningData().editColumnList()[position - 1].setAlias(newAlias);
  return 0;
}

short VEKDMMiningData::setWhereClause(const VEKString& whereClause, long whereNull) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  VEKXMLMiningData& data = editMiningData();
  if (whereNull >= 0)
    data.setWhereClause(whereClause);
  else
    data.unsetWhereClause();
  return 0;
}

// ---- reading operations --------------------------------------------------------------------------

short VEKDMMiningData::getColumnName(long index, VEKString& name) const {
  if (checkParsed() != 0)
    return -2;
  if (index < 1) {
    exception(-2, kMiningDataComponent, 1104);
    return -2;
  }
  // A missing list counts as 0 columns, so index 1 then raises 1103 with the values 1 and 0, and
  // the list is not dereferenced below.
  std::vector<VEKXMLColumn>* list = columns();
  const long count = list ? static_cast<long>(list->size()) : 0;
  if (index > count) {
    exception(-2, kMiningDataComponent, 1103, VEKString::fromInt(index).c_str(), VEKString::fromInt(count).c_str());
    return -2;
  }
  name = nameOf((*list)[index - 1]);
  return 0;
}

short VEKDMMiningData::getFldAlias(const VEKString& column, VEKString& alias) const {
  // Tested before the search, since findColumn answers 0 for an unparsed document as well and 1105
  // would then follow 1111.
  if (checkParsed() != 0)
    return -2;
  long position = 0;
  if (!findColumnByName(column, &position)) {
    exception(-2, kMiningDataComponent, 1105, column.c_str());
    return -2;
  }
  const VEKXMLColumn& c = (*columns())[position - 1];
  alias = c.hasAlias() ? aliasOrName(c) : column;
  return 0;
}

// The count is written only on success; after 1111 the caller's variable keeps its old value.
short VEKDMMiningData::getNOColumns(long* count) const {
  if (checkParsed() != 0)
    return -2;
  std::vector<VEKXMLColumn>* list = columns();
  *count = list ? static_cast<long>(list->size()) : 0;
  return 0;
}

short VEKDMMiningData::getWhereClause(VEKString& whereClause, long* whereNull) const {
  *whereNull = -1;
  // The null flag is already -1 at this point, so a failed call also reports no clause.
  if (checkParsed() != 0)
    return -2;
  if (document.hasMiningData()) {
    short rc = 0;
    VEKXMLMiningData& data = document.getMiningData(rc);
    if (data.hasWhereClause()) {
      whereClause = data.getWhereClause(rc);
      *whereNull = 0;
    }
  }
  return 0;
}

short VEKDMMiningData::genLogDataSpec(VEKString& xml) const {
  xml = VEKString();
  if (checkParsed() != 0)
    return -2;
  std::vector<VEKXMLColumn>* list = columns();
  if (list == nullptr) {
    exception(-2, kMiningDataComponent, 1102);
    return -2;
  }
  VEKXMLLogicalDataSpec spec;
  // Fields carry the alias where there is one, so a specification refers to columns by alias. A
  // column without SQL type gets -1, which lies outside 6 to 12 and gives field type 0; type 6
  // gives 1.
  for (const VEKXMLColumn& c : *list) {
    VEKXMLMiningField field;
    field.setName(aliasOrName(c));
    short rc = 0;
    const int type = c.hasSqlType() ? c.getSqlType(rc) : -1;
    field.setType(isNumericSqlType(type) ? 1 : 0);
    spec.addMiningField(field);
  }
  spec.toXML(xml);
  return 0;
}

// A reference comes back even when rc is -2, so callers must test rc before using the data. Only
// the unparsed case leaves a message.
VEKXMLMiningData& VEKDMMiningData::getMiningData(short& rc) const {
  rc = 0;
  if (checkParsed() != 0)
    rc = -2;
  short absent = 0;
  VEKXMLMiningData& data = document.getMiningData(absent);
  if (absent < 0)
    rc = -2;
  return data;
}

// Does not test the parsed flag: on an unparsed object the change would go into a tree that the
// next on-demand parse reads anew from the text. The changing operations therefore call
// changePrologue first.
VEKXMLMiningData& VEKDMMiningData::editMiningData() { return document.editMiningData(); }

// Returns 0 both for no match and for an unparsed document, the latter with 1111 raised. With
// duplicates the first column wins.
int VEKDMMiningData::findColumn(bool byAlias, const VEKString& text, long* position) const {
  *position = 0;
  if (checkParsed() != 0)
    return 0;
  std::vector<VEKXMLColumn>* list = columns();
  if (list == nullptr)
    return 0;
  for (size_t i = 0; i < list->size(); ++i) {
    const VEKXMLColumn& c = (*list)[i];
    // The presence tests keep a column without name and alias from matching an empty search text.
    const bool match = byAlias ? (c.hasAlias() || c.hasName()) && same(aliasOrName(c), text)
                               : c.hasName() && same(nameOf(c), text);
    if (match) {
      *position = static_cast<long>(i + 1);
      return 1;
    }
  }
  return 0;
}

int VEKDMMiningData::findColumnByName(const VEKString& name, long* position) const {
  return findColumn(false, name, position);
}

int VEKDMMiningData::findColumnByAlias(const VEKString& alias, long* position) const {
  return findColumn(true, alias, position);
}
