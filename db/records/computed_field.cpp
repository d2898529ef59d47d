// The computations of computed fields and their reader. The four kinds are one table of readers;
// "discr" and "value" look their registered discretization or value mapping up by name
// (lookup_computation.h).
#include "db/records/computed_field.h"

#include <cstring>
#include <string>

#include "common/buffer.h"
#include "common/message.h"
#include "db/records/argument_types.h"
#include "db/records/data_source_input.h"
#include "db/records/lookup_computation.h"
#include "db/records/predicate.h"

namespace {

constexpr long kMsgArgumentNotFound = 2009;
constexpr long kMsgNoFunction = 2019;
constexpr long kMsgNegativeArgumentCount = 2076;

// What a computation reader needs of the field it computes.
struct Target {
  // The name and the source are borrowed pointers; a target lives only for the duration of one
  // read call.
  const char* fieldName;
  VEK_FieldDataType dataType;
  VEK_Cardinality cardinality;
  VEKDataSourceInput* source;
};

using ComputationReader = short (*)(std::istream& in, const Target& target, VEKFieldDescr*& description);

// Consumes the function name, the argument count and one line per argument, and only then looks
// the function up. The description stays in a unique_ptr until everything has passed, so each
// early return frees it together with the constants collected so far.
short readFunction(std::istream& in, const Target& target, VEKFieldDescr*& description) {
  char* nameText = nullptr;
  VEKBuffer::readToken(in, nameText);
  std::unique_ptr<char[]> name(nameText);
  long k = 0;
  short rc = vekReadNumber(in, "<number of arguments>", k);
  if (rc < 0)
    return rc;
  // Zero is allowed: the loop is skipped, and the count check against the function's declaration
  // decides whether it fits.
  if (k < 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNegativeArgumentCount, name.get(), std::to_string(k).c_str());
  // Built before the function is known, so that the constants of the arguments have their owner.
  auto descr = std::make_unique<VEKComputedFunctionDescr>(nullptr, 0);
  for (long i = 0; i < k; ++i) {
    char* lineText = nullptr;
    rc = VEKBuffer::getLine(in, lineText, 1, 1);
    std::unique_ptr<char[]> line(lineText);
    VEKField* field = nullptr;
    // Constants created while resolving an operand go into the description's own slot, which makes
    // its destructor responsible for them. The error text leaves out the line's first character
    // and is empty for a missing or empty line.
    if (rc < 0 || !vekResolveFieldOperand(target.source, line.get(), descr->constantsSlot(), &field))
      return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgArgumentNotFound,
                               VEKDataInput::getInputName(target.source),
                               line && line[0] != '\0' ? line.get() + 1 : "");
    descr->addArgument(field);
  }
  // The data type of the computed field selects the registry searched, so one name can be found
  // for a real result and be unknown for a text result.
  const bool real = target.dataType == VEK_DT_NUMERIC;
  const VEKComputedFunction* function =
      VEKComputedFunction::get(real ? VEK_FR_REAL : VEK_FR_TEXT, name.get());
  if (function == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoFunction, name.get(), real ? "VEKREAL" : "VEKCHAR*");
  // The arguments are checked before the function is attached, so a refused description still has
  // a null function and its destructor makes no close call.
  rc = vekCheckArgumentTypes(name.get(), descr->getArguments(), k, function->getArgumentTypes(),
                             function->getArgumentCount());
  if (rc < 0)
    return rc;
  descr->setFunction(function->getFunction());
  // The flag is inverted: the registry says whether a function is local, the description stores
  // whether it is not.
  descr->setNonLocal(function->isLocal() ? 0 : 1);
  description = descr.release();
  return rc;
}

// Consumes nothing further from the stream. The description starts without rules and yields no
// value until addRule has been called.
short readRules(std::istream&, const Target&, VEKFieldDescr*& description) {
  description = new VEKRulesDescr();
  return 0;
}

short readDiscretization(std::istream& in, const Target& target, VEKFieldDescr*& description) {
  return vekReadDiscretizationComputation(in, target.fieldName, target.dataType, target.cardinality,
                                          target.source, description);
}

short readValueMapping(std::istream& in, const Target& target, VEKFieldDescr*& description) {
  return vekReadValueMappingComputation(in, target.fieldName, target.dataType, target.cardinality,
                                        target.source, description);
}

// The index found for the keyword picks the reader, so kinds, kindIndexes and readers must keep
// the same order: "discr" gives 2 and therefore readDiscretization.
short readComputation(std::istream& in, const Target& target, VEKFieldDescr*& description) {
  static const char* kinds[] = {"function", "rules", "discr", "value"};
  static long kindIndexes[] = {0, 1, 2, 3};
  static const ComputationReader readers[] = {readFunction, readRules, readDiscretization, readValueMapping};
  description = nullptr;
  long kind = 0;
  if (!VEKBuffer::checkTokens(in, 4, const_cast<char**>(kinds), kindIndexes, kind, -2))
    return -2;
  VEKFieldDescr* read = nullptr;
  const short rc = readers[kind](in, target, read);
  // A reader may have set its output before failing, so it is deleted here and the caller keeps
  // the null assigned at the start.
  if (rc < 0) {
    delete read;
    return rc;
  }
  description = read;
  return rc;
}

}  // namespace

// ---- function descriptions ----------------------------------------------------------------------

VEKComputedFunctionDescr::VEKComputedFunctionDescr(VEKComputedFunctionPtr function, long nonLocal)
    : VEKFieldDescr(0, nonLocal), ivFunction(function) {}

// Closing passes no arguments and a dummy value, and happens only if the function left a state
// behind. Constants are deleted afterwards because this object owns them; the other argument
// fields are left alone.
VEKComputedFunctionDescr::~VEKComputedFunctionDescr() {
  // The close event only frees the state; the argument fields may be gone already.
  if (ivState != nullptr && ivFunction != nullptr) {
    double ignored = 0;
    long width = getWidth();
    ivFunction(nullptr, 0, VEK_EV_CLOSE, &ignored, &width, &ivState);
  }
  if (ivConstants != nullptr) {
    for (long i = 0; i < ivConstants->getCount(); ++i)
      delete ivConstants->get(i);
    delete ivConstants;
  }
}

// Returns whatever the function reports, or 0 while no function is attached. The same state slot
// is passed on every call, so the function can carry data from the open event through the records
// to the close.
int VEKComputedFunctionDescr::computeValue(void* value, long event) {
  if (ivFunction == nullptr)
    return 0;
  long width = getWidth();
  const int present = ivFunction(ivArguments.data(), static_cast<long>(ivArguments.size()), event,
                                 value, &width, &ivState);
  // The function works on a local copy of the width, and only a change made during the open event
  // is kept.
  if (event == VEK_EV_OPEN)
    setWidth(width);
  return present;
}

// ---- rules descriptions -------------------------------------------------------------------------

struct VEKRulesDescr::Rule {
  // The rule owns its condition, which is deleted together with the rule.
  std::unique_ptr<VEKPredicateDisjunction> condition;
  VEKRuleFunction function;
};

VEKRulesDescr::VEKRulesDescr() = default;
// Defined here because destroying the rules needs the complete Rule type, which only this source
// file has.
VEKRulesDescr::~VEKRulesDescr() = default;

// Takes ownership of the condition. Rules are tried in the order they were added, so a more
// specific rule has to be added before a general one.
void VEKRulesDescr::addRule(VEKPredicateDisjunction* condition, VEKRuleFunction function) {
  ivRules.push_back(Rule{std::unique_ptr<VEKPredicateDisjunction>(condition), function});
}

// The first rule whose condition holds decides the result, even if its function returns 0; later
// rules are not tried. If the second and third of three rules hold, only the second one's function
// runs. Events other than a record give 0, as does a record that no rule matches.
int VEKRulesDescr::computeValue(void* value, long event) {
  if (event != VEK_EV_RECORD)
    return 0;
  // A rule added with a null condition is skipped and so never applies.
  for (Rule& rule : ivRules)
    if (rule.condition && rule.condition->evaluate()) {
      // The width handed over is a copy, so a change made by the rule's function is dropped.
      long width = getWidth();
      return rule.function(ivArguments.data(), static_cast<long>(ivArguments.size()), value, &width);
    }
  return 0;
}

// ---- readers ------------------------------------------------------------------------------------

short vekReadCategoricalComputation(std::istream& in, char* fieldName, VEK_FieldType,
                                    VEK_Cardinality cardinality, VEKDataSourceInput* source,
                                    VEKFieldDescr*& description) {
  // The field kind is ignored; the data type set here steers the function lookup to text results.
  return readComputation(in, Target{fieldName, VEK_DT_CATEGORICAL, cardinality, source}, description);
}

short vekReadNumericComputation(std::istream& in, char* fieldName, VEK_FieldType,
                                VEK_Cardinality cardinality, VEKDataSourceInput* source,
                                VEKFieldDescr*& description) {
  // Differs from the categorical reader only in the data type, which makes the lookup search for
  // functions with real results.
  return readComputation(in, Target{fieldName, VEK_DT_NUMERIC, cardinality, source}, description);
}
