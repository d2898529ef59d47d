// Argument types of predicates and computed functions, their check, and the kind and count tokens
// of the parameter file.
#include "db/records/argument_types.h"

#include <cstring>
#include <string>

#include "common/buffer.h"
#include "common/message.h"
#include "common/number_text.h"
#include "db/records/data_source_input.h"

namespace {

constexpr long kMsgKeywordExpected = 2001;
constexpr long kMsgArgumentType = 2101;
constexpr long kMsgArgumentCount = 2102;

// The low two bits hold the accepted data types and the rest holds the cardinality. Cardinality 1
// with data type 1 gives 4 + 2 = 6, which reads back as 6 / 4 = 1 and bit 1 set. The mask must
// stay below 4, or it would spill into the cardinality.
int32_t packedCode(long cardinality, long dataType) {
  // Any data type other than 0 and 1 falls back to the mask 3, so an out-of-range value widens the
  // descriptor to both types instead of failing.
  const int32_t accepted = dataType == 0 || dataType == 1 ? 1 << dataType : 3;
  return static_cast<int32_t>(4 * cardinality) + accepted;
}

}  // namespace

VEKExtendedFieldType::VEKExtendedFieldType(long cardinality)
    : ivCode(packedCode(cardinality, 2)) {}

VEKExtendedFieldType::VEKExtendedFieldType(long cardinality, long dataType)
    : ivCode(packedCode(cardinality, dataType)) {}

char* VEKExtendedFieldType::getDataTypeNames() const {
  std::string names;
  if (acceptsDataType(VEK_DT_CATEGORICAL))
    names = "VEKCHAR*";
  if (acceptsDataType(VEK_DT_NUMERIC))
    names += names.empty() ? "VEKREAL" : ", VEKREAL";
  return vekNewStr(names.c_str());
}

VEKExtendedFieldTypes* vekNewExtendedFieldTypeArray(VEKExtendedFieldType* type) {
  auto* list = new VEKExtendedFieldTypes(nullptr, 2);
  list->add(type);
  return list;
}

VEKExtendedFieldTypes* vekNewExtendedFieldTypeArray(long cardinality) {
  return vekNewExtendedFieldTypeArray(new VEKExtendedFieldType(cardinality));
}

VEKExtendedFieldTypes* vekNewExtendedFieldTypeArray(long cardinality, long dataType) {
  return vekNewExtendedFieldTypeArray(new VEKExtendedFieldType(cardinality, dataType));
}

void vekDeleteExtendedFieldTypes(VEKExtendedFieldTypes* types) {
  if (types == nullptr)
    return;
  // The descriptors go first because their pointers can only be reached through the list.
  for (long i = 0; i < types->getCount(); ++i)
    delete types->get(i);
  delete types;
}

short vekCheckArgumentTypes(const char* name, VEKField** args, long count,
                            const VEKExtendedFieldTypes* types, long expectedCount) {
  const char* shownName = name != nullptr ? name : "";
  // An expected count of zero or less switches this check off, which lets a declaration take a
  // variable number of arguments.
  if (expectedCount > 0 && count != expectedCount)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgArgumentCount, shownName,
                             std::to_string(expectedCount).c_str(), std::to_string(count).c_str());
  // A null or empty list makes the loop below stop at once, so arguments of every type pass.
  const long typeCount = types != nullptr ? types->getCount() : 0;
  for (long i = 0; i < count && typeCount > 0; ++i) {
    // The last descriptor repeats for surplus arguments: with two descriptors and four arguments
    // the indexes used are 0, 1, 1, 1.
    const VEKExtendedFieldType* type = types->get(i < typeCount ? i : typeCount - 1);
    const VEKField* arg = args[i];
    // A missing descriptor or field fails with the bare code; no message is raised here.
    if (type == nullptr || arg == nullptr)
      return -2;
    if (type->hasCardinality(arg->getCardinality()) && type->acceptsDataType(arg->getDataType()))
      continue;
    // The names are a newly allocated text, so they must outlive the message call and be freed
    // before returning.
    char* typeNames = type->getDataTypeNames();
    short rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgArgumentType, shownName,
                                 std::to_string(i + 1).c_str(), type->getCardinalityName(), typeNames);
    delete[] typeNames;
    return rc;
  }
  return 0;
}

// Each name array runs parallel to its code array, so a new token needs an entry at the same
// position in both and a higher count in the call.
short vekReadFieldKind(std::istream& in, VEK_FieldType& kind, VEK_Cardinality& cardinality) {
  static const char* kindNames[] = {"cont", "num", "cat", "discr-num", "bin"};
  static long kindCodes[] = {VEK_FT_CONTINUOUS, VEK_FT_NUMERIC, VEK_FT_CATEGORICAL,
                             VEK_FT_DISCRETE_NUMERIC, VEK_FT_BINARY};
  static const char* cardinalityNames[] = {"single", "multiple"};
  static long cardinalityCodes[] = {0, 1};
  long kindCode = 0;
  long cardinalityCode = 0;
  // A refused kind token ends the reading before the cardinality token is consumed. Both outputs
  // are assigned only after both tokens are accepted, so a failure leaves them untouched.
  if (!VEKBuffer::checkTokens(in, 5, const_cast<char**>(kindNames), kindCodes, kindCode, -2) ||
      !VEKBuffer::checkTokens(in, 2, const_cast<char**>(cardinalityNames), cardinalityCodes,
                              cardinalityCode, -2))
    return -2;
  kind = static_cast<VEK_FieldType>(kindCode);
  cardinality = cardinalityCode;
  return 0;
}

short vekReadNumber(std::istream& in, const char* what, long& number) {
  char* token = nullptr;
  VEKBuffer::readToken(in, token);
  int ok = 0;
  // The number is stored even when parsing fails, so callers have to test the return code before
  // using it.
  number = vekParseLong(token, ok);
  short rc = 0;
  if (!ok)
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgKeywordExpected, token != nullptr ? token : "", what);
  delete[] token;
  return rc;
}

short vekReadCount(std::istream& in, const char* what, long& count) {
  short rc = vekReadNumber(in, what, count);
  // The sign is tested only for a number that parsed, so a bad token raises one message, not two.
  // A refused negative value stays in count.
  if (rc >= 0 && count < 0)
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgKeywordExpected, std::to_string(count).c_str(), what);
  return rc;
}
