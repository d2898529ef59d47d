// Item-name tables: full keys, or descriptions read from name-mapping tables.
#include "kernels/assoc/item_names.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/component.h"
#include "fields/field.h"
#include "common/message.h"
#include "common/number_text.h"
#include "common/trace.h"
#include "common/xml_ostream.h"
#include "kernels/assoc/kernel_utils.h"

// Builds and serves the table that turns item numbers into display names. The plain table takes
// its entries from the item hash; the mapped one starts with null entries, lets mapping records
// fill them and then gives the items still unnamed their value text. A null entry means "no name
// yet", and both the first-name-wins rule and the fallback rest on that. The table owns its
// strings, and the lookups and copies read them by item number.
VEKANumName::VEKANumName(const VEKAItemHash& hash)
    : names(hash.newNameTable()), count(hash.itemCount + 1) {}

VEKANumName::VEKANumName(const VEKAItemHash& hash, int) : count(hash.itemCount + 1) {
  names = new char*[count]();
}

VEKANumName::~VEKANumName() {
  VEKAStringArrayOwner owner;
  owner.set(names, count);
}

long VEKANumName::memorySize() const {
  long size = 12;
  for (int32_t i = 0; names != nullptr && i < count; ++i)
    if (names[i] != nullptr)
      size += static_cast<long>(std::strlen(names[i])) + 1;
  return size;
}

// A linear scan from the lowest number, so of several items sharing one description the lowest is
// returned. A null text gives -1.
long VEKANumName::findName(const char* text) const {
  for (int32_t i = 0; text != nullptr && i < count; ++i)
    if (names[i] != nullptr && std::strcmp(names[i], text) == 0)
      return i;
  return -1;
}

VEKArray<VEKString>* VEKANumName::newNameArray(const VEKArray<long>& map, long n) const {
  auto result = std::make_unique<VEKArray<VEKString>>(VEKString(""), n);
  // The count is set before the entries, so positions that no item maps to remain valid empty
  // strings. A negative n gives an empty array.
  result->count = static_cast<int32_t>(n < 0 ? 0 : n);
  for (int32_t i = 1; i < count; ++i) {
    const long p = map.get(i);
    if (names[i] != nullptr && p >= 0)
      result->setAt(p, VEKString(names[i]));
  }
  return result.release();
}

VEKAMappedNumName::VEKAMappedNumName(short& status, int useNameMappings, const VEKAItemHash& hash,
                                     const VEKArray<const VEKDNameMapping*>* nameMappings,
                                     const VEKArray<long>* hierarchyLevels, long taxonomyPathCount,
                                     int showItemIds)
    : VEKANumName(hash, 0) {
  status = 0;
  if (useNameMappings && nameMappings != nullptr) {
    for (long i = 0; i < nameMappings->getCount(); ++i) {
      const long level =
          taxonomyPathCount > 0 && hierarchyLevels != nullptr ? hierarchyLevels->get(i) : -1;
      readNameMapping(status, nameMappings->get(i), hash, showItemIds, level);
      // Returning here skips the value-text fallback: items not named so far keep null entries.
      if (status < 0)
        return;
    }
  }
  // The temporary table comes from the same hash and so has count entries too. An unnamed item
  // with key "2@milk" gets the name "milk".
  char** keyTable = hash.newNameTable();
  VEKAStringArrayOwner keys; // freed with the keys at the end
  keys.set(keyTable, count);
  for (int32_t n = 0; n < count; ++n)
    if (names[n] == nullptr && keyTable[n] != nullptr)
      names[n] = vekNewStr(vekAValueTextOfKey(keyTable[n]));
}

// One mapping table: every record whose value and description are both present names the item of
// key "<level>@<value>" when that item exists, has no name yet and the description is not empty.
void VEKAMappedNumName::readNameMapping(short& status, const VEKDNameMapping* mapping,
                                        const VEKAItemHash& hash, int showItemIds, long level) {
  status = 0;
  VEKDataInput* source = nullptr;
  const VEKField* valueField = nullptr;
  const VEKField* descriptionField = nullptr;
  if (mapping != nullptr)
    mapping->get(source, valueField, descriptionField);
  if (source == nullptr || valueField == nullptr || descriptionField == nullptr) {
    vekAKernelTrace("Cannot access name mapping", VEKTRC_BASIC);
    status = -2;
    return;
  }
  source->allValuesAreValid(0);
  if (vekInputOpen(source) != 0) {
    vekAKernelTrace("Cannot access name mapping", VEKTRC_BASIC);
    status = -2;
    return;
  }
  while (vekInputGetNextRecord(source)) {
    const char* value = nullptr;
    const char* description = nullptr;
    if (!valueField->getValueText(value) || value == nullptr ||
        !descriptionField->getValueText(description) || description == nullptr)
      continue;
    // A value is looked up as the data's items were read: as the model's document writes it.
    std::string key = std::to_string(level) + "@" + value;
    vekXMLReplaceControls(key);
    const int32_t item = hash.findItemNumber(key.c_str());
    // The lookup never inserts, so mapping values that are not items are skipped. A filled entry
    // is left alone, which keeps the first name and avoids leaking its string.
    if (item < 0 || item >= count || names[item] != nullptr || *description == '\0')
      continue;
    // With showItemIds, key "-1@17" and description "Milk " become "-1@17 Milk" once the blank is
    // trimmed.
    std::string name = showItemIds ? key + " " + description : std::string(description);
    // Trailing blanks go, but never the first character: a name of one blank keeps it.
    size_t end = name.size();
    while (end > 1 && name[end - 1] == ' ')
      --end;
    name.resize(end);
    names[item] = vekNewStr(name.c_str());
  }
  // The read loop also ends when reading fails; only this state tells a complete table from a
  // broken one. Names already entered stay in either case.
  if (source->getState() == VEK_END_OF_TABLE) {
    source->close();
    return;
  }
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 8074);
  status = -2;
}
