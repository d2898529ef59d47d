// The partitioning key of a described table: read once through the edition manager into the
// description's key record, then used to carry the key columns into a result (so that a result
// keeps the partitioning of its input) and to test whether a list of columns holds the whole key.
#include <string>

#include "common/message.h"
#include "common/number_text.h"
#include "db/pdb_manager.h"
#include "db/table_descr.h"

namespace {

void partitioningTrace(const std::string& text) { VEKMsg::trace(VEK_COMP_DACC, 1, 2099, text.c_str()); }

VEKString partitioningText(const char* text) { return VEKString(text != nullptr ? text : ""); }

} // namespace

int VEKORXTableDescrCS::determinePartitioningKey() {
  partitioningTrace("VEKORXTableDescr::determinePartitioningKey() begin.");
  // A second call must not add the key columns again.
  ivPartitioningKey = VEKPDbIndexDef();
  if (ivPDbManager == nullptr) {
    partitioningTrace("VEKORXTableDescr::determinePartitioningKey() end with error: no Db Manager.");
    return 0;
  }
  if (ivPDbManager->supportsPartitioning()) {
    short rc = 0;
    VEKPDbTableInfo info;
    int found = ivPDbManager->queryTable(rc, info, partitioningText(ivTable), partitioningText(ivSchema), 0);
    if (rc < 0) {
      partitioningTrace("VEKORXTableDescr::determinePartitioningKey() end with error.");
      return 0;
    }
    if (found && info.isPartitioned && ivPDbManager->getPartitioningKey(info, ivPartitioningKey, 0) < 0) {
      ivPartitioningKey = VEKPDbIndexDef();
      partitioningTrace("VEKORXTableDescr::determinePartitioningKey() end with error.");
      return 0;
    }
  }
  partitioningTrace("VEKORXTableDescr::determinePartitioningKey() end.");
  return 1;
}

int VEKORXTableDescrCS::containsColumn(const VEKString& name, const VEKArray<VEKORXColumnDescr*>* columns) {
  for (long i = 0; columns != nullptr && i < columns->getCount(); ++i) {
    const VEKORXColumnDescr* column = columns->get(i);
    if (column != nullptr && column->ivName.compare(name) == 0)
      return 1;
  }
  return 0;
}

int VEKORXTableDescrCS::containsName(const VEKString& name, const VEKArray<char*>* names) {
  for (long i = 0; names != nullptr && i < names->getCount(); ++i)
    if (names->get(i) != nullptr && name.compare(VEKString(names->get(i))) == 0)
      return 1;
  return 0;
}

int VEKORXTableDescrCS::appendPartitioningKey(VEKArray<char*>* names) {
  if (names == nullptr)
    return 1;
  // An empty list receives every key column too: a result without them would lose the
  // partitioning of its input.
  for (const VEKPDbKeyColumn& key : ivPartitioningKey.columns) {
    if (containsName(key.columnName, names))
      continue;
    names->add(vekNewStr(key.columnName.c_str()));
    partitioningTrace(std::string("VEKORXTableDescr::appendPartitioningKey() field ") + key.columnName.c_str() +
          " added to output fields.");
  }
  return 1;
}

int VEKORXTableDescrCS::keyColumnsIn(const std::function<int(const VEKString&)>& contains, int traced) {
  if (!determinePartitioningKey())
    return 0;
  for (const VEKPDbKeyColumn& key : ivPartitioningKey.columns) {
    if (!contains(key.columnName)) {
      if (traced)
        partitioningTrace(std::string("VEKORXTableDescr::outPartKeyInInputTable() key field ") +
                          key.columnName.c_str() + " is not in input fields.");
      return 0;
    }
  }
  if (ivPartitioningKey.columns.empty()) {
    if (traced)
      partitioningTrace("VEKORXTableDescr::outPartKeyInInputTable() key field  is not in input fields.");
    return 0;
  }
  if (traced)
    partitioningTrace("VEKORXTableDescr::outPartKeyInInputTable() all key fields are part of input fields.");
  return 1;
}

int VEKORXTableDescrCS::outPartKeyInInputTable(VEKArray<VEKORXColumnDescr*>* columns) {
  return keyColumnsIn([columns](const VEKString& name) { return containsColumn(name, columns); }, 1);
}

int VEKORXTableDescrCS::outPartKeyInFieldNames(VEKArray<char*>* names) {
  return keyColumnsIn([names](const VEKString& name) { return containsName(name, names); }, 0);
}
