// Name mappings and value mappings over a record source, and the registry of value mappings by
// name. The tuple index is checked against overflow when the radixes are known, so that many
// argument fields with many values never alias two tuples.
#include "db/records/value_mapping.h"

#include <climits>
#include <cstring>

#include "common/buffer.h"
#include "common/message.h"
#include "db/records/argument_types.h"
#include "db/records/mapping_stream.h"
#include "db/records/named_registry.h"

namespace {

// Resolves fields of a record source by name and, for value mappings, loads the source into memory
// tables. The constructors take the source and find the fields; a value mapping must then be
// initialized, which reads the source twice and closes it. A lookup turns the callers' current
// argument values into a tuple index, the tuple index into a row position and the position into a
// value index. The second pass of the load and the lookups share indexOfAllArgValues, so both
// number a tuple alike.
constexpr long kMsgMappingFieldNotFound = 2009;
constexpr long kMsgNoDiscreteField = 2010;
constexpr long kMsgMappingNameTaken = 2013;
constexpr long kMsgMappingCannotOpen = 2029;
constexpr long kMsgMappingNoCategoricalField = 2032;
constexpr long kMsgNotBuilt = 2121;
constexpr long kMsgMappingCannotRewind = 2122;

// Hands back the result of the message call, so that a caller can raise and return in one
// statement. Messages with one argument leave a2 null.
short mappingRaise(long number, const char* a1, const char* a2 = nullptr) {
  return VEKMsg::exception(-2, VEK_COMP_DACC, number, a1, a2);
}

// The registry is built on the first call, so its use does not depend on the order in which static
// objects of different files are initialized.
VEKNamedRegistry<VEKDValueMapping>& valueMappings() {
  static VEKNamedRegistry<VEKDValueMapping> registry(10, 0.6);
  return registry;
}

}  // namespace

// ---- name mapping -------------------------------------------------------------------------------

VEKDSourceNameMapping::VEKDSourceNameMapping(short& rc, VEKDataSourceInput* source,
                                             const VEKString& argumentName,
                                             const VEKString& descriptionName)
    : ivSource(source) {
  // The array is deleted when the constructor ends, while the field pointers taken from it are
  // kept. A null source gives n = 0 and ends in the message for the argument field.
  std::unique_ptr<VEKArray<VEKField*>> all(source != nullptr ? source->getAllFields() : nullptr);
  const long n = all ? all->getCount() : 0;
  long i = 0;
  // The increment still runs after a match, so i ends one past the argument field. With the
  // argument at position 0 the search for the description starts at 1, and one field can never
  // serve as both.
  for (; i < n && ivArgument == nullptr; ++i)
    if (std::strcmp(all->get(i)->getName(), argumentName.c_str()) == 0)
      ivArgument = all->get(i);
  // A numeric field of the right name leaves ivDescription null, so the search goes on to a later
  // field of that name.
  for (; i < n && ivDescription == nullptr; ++i)
    if (std::strcmp(all->get(i)->getName(), descriptionName.c_str()) == 0)
      ivDescription = all->get(i)->isNumericField() ? nullptr : all->get(i)->castCategorical();
  // A missing argument has used up all positions, so the description is unset too; testing the
  // argument first names the real cause. On success rc is not written, so the caller must set it
  // beforehand.
  if (ivArgument == nullptr)
    rc = mappingRaise(kMsgMappingFieldNotFound, VEKDataInput::getInputName(source), argumentName.c_str());
  else if (ivDescription == nullptr)
    rc = mappingRaise(kMsgMappingFieldNotFound, VEKDataInput::getInputName(source), descriptionName.c_str());
}

VEKDSourceNameMapping::VEKDSourceNameMapping(short& rc, std::istream& in) {
  std::unique_ptr<VEKDataSourceInput> source;
  rc = vekReadMappingSource(in, source);
  if (rc < 0)
    return;
  // From here the destructor frees the source. The error returns below still leave a fully
  // constructed object, so they need no cleanup of their own.
  ivSource = source.release();
  const char* sourceName = ivSource->getName();
  std::unique_ptr<char[]> name;
  rc = vekReadKeywordLine(in, "argument-field", name);
  if (rc < 0)
    return;
  // Stricter than the constructor that takes a source: the argument must be found as a discrete
  // field here, where the other accepts any field of that name.
  if (!ivSource->getDiscreteField(name.get(), ivArgument)) {
    rc = mappingRaise(kMsgNoDiscreteField, sourceName, name.get());
    return;
  }
  rc = vekReadKeywordLine(in, "description-field", name);
  if (rc < 0)
    return;
  if (!ivSource->getCategoricalField(name.get(), ivDescription)) {
    rc = mappingRaise(kMsgMappingNoCategoricalField, sourceName, name.get());
    return;
  }
  // Replaces whatever non-negative code the last read left in rc.
  rc = 0;
}

VEKDSourceNameMapping::~VEKDSourceNameMapping() { delete ivSource; }

void VEKDSourceNameMapping::get(VEKDataInput*& source, const VEKField*& argument,
                                const VEKField*& description) const {
  source = ivSource;
  argument = ivArgument;
  description = ivDescription;
}

void VEKDSourceNameMapping::get(VEKDataInput*& source, const VEKField*& argument,
                                const VEKCategoricalField*& description) const {
  source = ivSource;
  argument = ivArgument;
  description = ivDescription;
}

void VEKDSourceNameMapping::get(VEKDataInput*& source, const VEKCategoricalField*& argument,
                                const VEKCategoricalField*& description) const {
  source = ivSource;
  argument = ivArgument != nullptr && ivArgument->getFieldType() == VEK_FT_CATEGORICAL
                 ? ivArgument->castCategorical()
                 : nullptr;
  description = ivDescription;
}

const char* VEKDSourceNameMapping::getName() const {
  return ivSource != nullptr ? ivSource->getName() : nullptr;
}

// ---- value mapping ------------------------------------------------------------------------------

VEKDValueMapping::VEKDValueMapping() = default;

// The source is owned from the initializer list on, even when resolve fails, so the caller must
// not delete it after a negative rc.
VEKDValueMapping::VEKDValueMapping(short& rc, VEKDataSourceInput* source,
                                   const VEKArray<VEKString>* argumentNames,
                                   const VEKString& valueName)
    : ivSource(source) {
  rc = resolve(argumentNames, valueName);
}

VEKDValueMapping::VEKDValueMapping(short& rc, std::istream& in) {
  rc = vekReadMappingSource(in, ivSource);
  if (rc < 0) {
    ivStatus = rc;
    return;
  }
  // Covers the early returns below. ivStatus still has its initial -2 there, so initialize refuses
  // a mapping that was read only in part.
  rc = -2;
  long n = 0;
  if (!VEKBuffer::checkToken(in, "argument-fields", -2) ||
      vekReadCount(in, "<number of argument fields>", n) < 0)
    return;
  VEKArray<VEKString> names(VEKString(), n > 2 ? n : 2);
  std::unique_ptr<char[]> line;
  for (long i = 0; i < n; ++i) {
    if (vekReadNameLine(in, line) < 0)
      return;
    names.add(VEKString(line.get()));
  }
  if (vekReadKeywordLine(in, "value-field", line) < 0)
    return;
  rc = resolve(&names, VEKString(line.get()));
}

// Shared by both constructors; stops at the first name not found and leaves its code in ivStatus.
// The order of the names is kept in ivArguments and fixes which digit of the tuple index each
// field supplies.
short VEKDValueMapping::resolve(const VEKArray<VEKString>* argumentNames, const VEKString& valueName) {
  const long n = argumentNames != nullptr ? argumentNames->getCount() : 0;
  ivArguments = std::make_unique<VEKArray<VEKField*>>(nullptr, n > 2 ? n : 2);
  for (long i = 0; i < n; ++i) {
    VEKField* field = nullptr;
    const VEKString name = argumentNames->get(i);
    if (ivSource == nullptr || !ivSource->getFieldByName(name.c_str(), field))
      return ivStatus =
                 mappingRaise(kMsgMappingFieldNotFound, VEKDataInput::getInputName(ivSource.get()), name.c_str());
    ivArguments->add(field);
  }
  if (ivSource == nullptr || !ivSource->getFieldByName(valueName.c_str(), ivValue))
    return ivStatus = mappingRaise(kMsgMappingFieldNotFound, VEKDataInput::getInputName(ivSource.get()),
                            valueName.c_str());
  return ivStatus = 0;
}

// Done for each mapping, registered or not, because the registry holds bare pointers and would
// otherwise hand out a destroyed one.
VEKDValueMapping::~VEKDValueMapping() { valueMappings().forget(this); }

// The first pass fills the value tables of the argument fields, which fixes the radixes; the
// second files each row under its tuple. Until the radixes are known no tuple can be numbered,
// hence the rewind between the passes.
short VEKDValueMapping::initialize(const char* context) {
  if (ivInitialized)
    return 1;
  // A status of 0 is set only after resolve has found the value field in a source, so past this
  // test ivSource, ivArguments and ivValue are set.
  if (ivStatus < 0)
    return mappingRaise(kMsgNotBuilt, context);
  const char* sourceName = ivSource->getName();
  ivSource->allValuesAreValid(0);
  if (ivSource->open() < 0)
    return mappingRaise(kMsgMappingCannotOpen, sourceName, context);
  const long n = ivArguments->getCount();
  // First pass: every argument field files its values in its value table.
  while (ivSource->getNextRecord())
    for (long i = 0; i < n; ++i)
      ivArguments->get(i)->getValueIndex();
  // Kept to the end, as it is also the return value on success.
  const short rewound = ivSource->rewind();
  if (rewound < 0) {
    ivSource->close();
    return mappingRaise(kMsgMappingCannotRewind, sourceName, context);
  }
  ivRadixes = std::make_unique<VEKArray<long>>(0, n > 2 ? n : 2);
  long product = 1;
  for (long i = 0; i < n; ++i) {
    VEKField* argument = ivArguments->get(i);
    const long d = argument->getNbValues();
    // One digit more than there are values: 3 values give radix 4, with digits 0 to 2 for the
    // values and 3 for an unknown one. A negative count is taken as 0.
    const long radix = (d > 0 ? d : 0) + 1;
    ivRadixes->add(radix);
    argument->closeValueRange();
    // The largest index is the product less one: radixes 4 and 3 give 0 to 11. Once the product
    // fits in a long, the arithmetic in indexOfAllArgValues cannot overflow.
    if (__builtin_mul_overflow(product, radix, &product)) {
      // So many tuples that their index would not fit: lookups would alias rows.
      ivSource->close();
      return mappingRaise(kMsgNotBuilt, context);
    }
  }
  const long values = ivValue->getNbValues();
  ivValueIndexes = std::make_unique<VEKArray<long>>(kNoMatch, values > 2 ? values : 2);
  // Must be set before the second pass: indexOfAllArgValues answers -1 while it is 0, and each row
  // would then be skipped.
  ivInitialized = 1;
  // Second pass: the value index of each tuple; a later row of a tuple overwrites an earlier one.
  VEKField* const* arguments = ivArguments->items;
  while (ivSource->getNextRecord()) {
    // A row with a missing argument would take the digit of unknown values and answer for every
    // value the table never held; it cannot be asked for, so it is left out.
    bool complete = true;
    for (long i = 0; i < n && complete; ++i)
      complete = arguments[i]->isValidValue() != 0;
    if (!complete)
      continue;
    // With several arguments the index can be far larger than the number of rows, so the tuple
    // table converts it to a running number. A single argument's index is its value index and is
    // used directly.
    long index = indexOfAllArgValues(n, arguments);
    if (index >= 0 && n > 1)
      index = ivTupleTable.convert(index);
    if (index >= 0)
      ivValueIndexes->setAt(index, ivValue->getValueIndex());
  }
  ivSource->close();
  return rewound;
}

// The first field is the most significant digit. With radixes 4 and 3, digits 2 and 1 give 2 * 3 +
// 1 = 7, and an unknown second value gives 2 * 3 + 2 = 8.
long VEKDValueMapping::indexOfAllArgValues(long count, VEKField* const* fields) const {
  if (!ivInitialized || count != ivArguments->getCount())
    return -1;
  long index = 0;
  for (long i = 0; i < count; ++i) {
    const long radix = ivRadixes->items[i];
    // The caller's field supplies the value and the mapping's own field the numbering, so the two
    // may be different fields. A digit outside the known range becomes radix - 1, which keeps it
    // from spilling into the next digit.
    const long digit = ivArguments->items[i]->indexOfValueOf(fields[i]);
    index = index * radix + (digit >= 0 && digit < radix - 1 ? digit : radix - 1);
  }
  return index;
}

// Uses lookup where the load uses convert, so asking for an unknown tuple does not add it. The -1
// of an uninitialized mapping or a wrong count also comes out as kNoMatch.
long VEKDValueMapping::valueIndexOf(long count, VEKField* const* fields) const {
  long index = indexOfAllArgValues(count, fields);
  if (index >= 0 && count > 1)
    index = ivTupleTable.lookup(index);
  if (index < 0 || !ivValueIndexes)
    return kNoMatch;
  return ivValueIndexes->get(index);
}

// On a negative result value keeps what the caller put there, so the result must be tested first.
long VEKDValueMapping::evalCurrentRecord(long count, VEKField* const* fields, double& value) const {
  const long v = valueIndexOf(count, fields);
  if (v >= 0 && ivValue->getHashTable() != nullptr)
    ivValue->getHashTable()->originalValue(v, value);
  return v;
}

long VEKDValueMapping::evalCurrentRecord(long count, VEKField* const* fields, const char*& value) const {
  const long v = valueIndexOf(count, fields);
  if (v >= 0 && ivValue->getHashTable() != nullptr)
    value = ivValue->getHashTable()->original(v);
  return v;
}

// The pointers stay owned by the mapping and are null where nothing was resolved.
void VEKDValueMapping::get(VEKDataInput*& source, const VEKArray<VEKField*>*& arguments,
                           const VEKField*& value) const {
  source = ivSource.get();
  arguments = ivArguments.get();
  value = ivValue;
}

const char* VEKDValueMapping::getName() const { return ivSource ? ivSource->getName() : nullptr; }

short VEKDValueMapping::registerAs(const char* name, VEKDValueMapping* mapping) {
  if (valueMappings().add(name, mapping) < 0)
    return mappingRaise(kMsgMappingNameTaken, name);
  return 0;
}

VEKDValueMapping* VEKDValueMapping::get(const char* name) { return valueMappings().get(name); }
