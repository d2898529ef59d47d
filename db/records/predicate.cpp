// The predicate registry with its built-ins, and the reading and evaluation of record filters.
#include "db/records/predicate.h"

#include <cstring>
#include <mutex>

#include "common/buffer.h"
#include "fields/field.h"
#include "common/message.h"
#include "common/number_text.h"
#include "db/records/data_source_input.h"
#include "db/records/named_registry.h"
#include "db/records/record_filter.h"

namespace {

constexpr long kMsgNoPredicate = 2066;
constexpr long kMsgPredicateArgumentNotFound = 2009;

// Never destroyed: predicates registered by other code may outlive any static destructor order.
VEKNamedRegistry<VEKPredicate>& registry() {
  static auto* table = new VEKNamedRegistry<VEKPredicate>(10, 0.6);
  return *table;
}

// Reads two elements, so the callers test n == 2 first and rely on the short circuit.
bool bothPresent(VEKField** a) { return a[0]->isValidValue() && a[1]->isValidValue(); }

// Compares the current values: as reals when both fields are numeric, else the texts byte by byte
// as unsigned characters (strcmp does that, and a prefix is the smaller text).
int compareValues(const VEKField* x, const VEKField* y) {
  // The kind of comparison decides the order: numeric fields 9 and 10 compare as 9 < 10, while the
  // texts "9" and "10" compare the other way, since '1' comes before '9'.
  if (x->isNumeric() && y->isNumeric()) {
    const double a = x->getValueReal();
    const double b = y->getValueReal();
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  // A null text counts as the empty one, which is equal to another empty text and smaller than any
  // other.
  const char* a = x->getValueText();
  const char* b = y->getValueText();
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
}

// Compares the reals exactly, without a tolerance. A missing value or a wrong argument count gives
// 0.
int realEqual(VEKField** a, long n) {
  return n == 2 && bothPresent(a) && a[0]->getValueReal() == a[1]->getValueReal();
}
int realLess(VEKField** a, long n) {
  return n == 2 && bothPresent(a) && a[0]->getValueReal() < a[1]->getValueReal();
}
int valueEqual(VEKField** a, long n) { return n == 2 && bothPresent(a) && compareValues(a[0], a[1]) == 0; }
int valueLess(VEKField** a, long n) { return n == 2 && bothPresent(a) && compareValues(a[0], a[1]) < 0; }
int valueLessOrEqual(VEKField** a, long n) {
  return n == 2 && bothPresent(a) && compareValues(a[0], a[1]) <= 0;
}
// The negations hold when a value is missing.
int valueNotEqual(VEKField** a, long n) { return !valueEqual(a, n); }
// Built by negation, so for a record that lacks one of the two values "=", "<" and "<=" give 0
// while "<>", ">" and ">=" give 1. Keep this in mind before rewriting one as a direct comparison.
int valueGreater(VEKField** a, long n) { return !valueLessOrEqual(a, n); }
int valueGreaterOrEqual(VEKField** a, long n) { return !valueLess(a, n); }

struct BuiltIn {
  const char* name;
  VEKPredicateFunction function;
  long dataType; // 1 reals only, 2 texts or reals
};

// The first two entries accept reals only and compare them directly; the operator signs accept
// both kinds and go through compareValues.
constexpr BuiltIn kBuiltIns[] = {
    {"equal", realEqual, VEK_DT_NUMERIC},       {"lessp", realLess, VEK_DT_NUMERIC},
    {"=", valueEqual, VEK_DT_OTHER},            {"<>", valueNotEqual, VEK_DT_OTHER},
    {"<", valueLess, VEK_DT_OTHER},             {"<=", valueLessOrEqual, VEK_DT_OTHER},
    {">", valueGreater, VEK_DT_OTHER},          {">=", valueGreaterOrEqual, VEK_DT_OTHER},
};

}  // namespace

// ---- predicates ---------------------------------------------------------------------------------

VEKPredicate::VEKPredicate(short& rc, const char* name, VEKPredicateFunction function,
                           VEKExtendedFieldTypes* types, long count)
    : ivTypes(types), ivCount(count), ivFunction(function) {
  // Set first, so that each early return reports failure; only a completed registration changes it
  // to 0. The types belong to the object even when construction fails, as the destructor deletes
  // them.
  rc = -2;
  if (name == nullptr || *name == '\0' || types == nullptr || types->getCount() == 0)
    return;
  // The registry gets the object's own copy of the name, so the caller's text need not outlive the
  // call.
  ivName.reset(vekNewStr(name));
  if (registry().add(ivName.get(), this) < 0)
    return;
  ivRegistered = true;
  rc = 0;
}

VEKPredicate::~VEKPredicate() {
  // An object whose registration failed must not touch the registry.
  if (ivRegistered)
    registry().forget(this);
  vekDeleteExtendedFieldTypes(ivTypes);
}

// Runs once per process, even when threads race to it; get and getPredicateNames call it before
// they use the registry. The constructor must not call it, because it runs inside call_once here
// and would enter the same flag again.
void VEKPredicate::predicateDeclarations() {
  static std::once_flag declared;
  std::call_once(declared, [] {
    for (const BuiltIn& b : kBuiltIns) {
      short rc = 0;
      // Owned by the registry for the life of the process.
      new VEKPredicate(rc, b.name, b.function, vekNewExtendedFieldTypeArray(0, b.dataType), 2);
    }
  });
}

VEKPredicate* VEKPredicate::get(const char* name) {
  predicateDeclarations();
  return name != nullptr ? registry().get(name) : nullptr;
}

VEKArray<char*>* VEKPredicate::getPredicateNames() {
  predicateDeclarations();
  // The array is new and becomes the caller's. Its elements are the pointers getName returns, not
  // copies, so they must not be freed.
  auto* names = new VEKArray<char*>(nullptr, 2);
  registry().forEach([names](VEKPredicate* p) { names->add(const_cast<char*>(p->getName())); });
  return names;
}

// ---- literals -----------------------------------------------------------------------------------

VEKPredicateLiteral::VEKPredicateLiteral(short& rc, std::istream& in, VEKDataSourceInput* source,
                                         VEKRecordFilter* filter) {
  // A literal is read as a sign, the predicate name, the number of arguments and then one line per
  // argument. The sign "-" stores 0 and "+" stores 1.
  static const char* signs[] = {"-", "+"};
  static long signValues[] = {0, 1};
  long positive = 1;
  if (!VEKBuffer::checkTokens(in, 2, const_cast<char**>(signs), signValues, positive, -2)) {
    rc = -2;
    return;
  }
  ivPositive = static_cast<int>(positive);
  char* name = nullptr;
  VEKBuffer::readToken(in, name);
  // Takes over the text readToken allocated, so that each return below frees it.
  std::unique_ptr<char[]> nameOwner(name);
  const VEKPredicate* predicate = VEKPredicate::get(name);
  if (predicate == nullptr) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoPredicate, name);
    return;
  }
  // The function pointer is copied, so evaluate needs no lookup by name for each record.
  ivFunction = predicate->getFunction();
  long k = 0;
  if ((rc = vekReadCount(in, "<number of arguments>", k)) < 0)
    return;
  for (long i = 0; i < k; ++i) {
    char* line = nullptr;
    rc = VEKBuffer::getLine(in, line, 1, 1);
    std::unique_ptr<char[]> lineOwner(line);
    VEKField* field = nullptr;
    // The operand is resolved against the source and the filter's constants. The literal keeps
    // only the field pointer, so source and filter must outlive it.
    if (rc < 0 || !vekResolveFieldOperand(source, line, filter->constantsSlot(), &field)) {
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgPredicateArgumentNotFound, VEKDataInput::getInputName(source),
                             line != nullptr && *line != '\0' ? line + 1 : "");
      return;
    }
    ivArguments.push_back(field);
  }
  // Checked last, when all arguments are known; its result becomes the result of the constructor.
  rc = vekCheckArgumentTypes(name, ivArguments.data(), k, predicate->getArgumentTypes(),
                             predicate->getArgumentCount());
}

int VEKPredicateLiteral::evaluate() const {
  // The function may return any nonzero value for true. Reducing it to 0 or 1 makes the comparison
  // with the sign valid: a result of 5 under "-" gives 0, and a result of 0 under "-" gives 1.
  const int holds = ivFunction(const_cast<VEKField**>(ivArguments.data()),
                               static_cast<long>(ivArguments.size())) != 0;
  return holds == (ivPositive != 0) ? 1 : 0;
}

// ---- disjunctions -------------------------------------------------------------------------------

VEKPredicateDisjunction::VEKPredicateDisjunction(short& rc, long d, std::istream& in,
                                                 VEKDataSourceInput* source, VEKRecordFilter* filter) {
  // Reads d groups, each made of the word "conjunctions", a number of literals and the literals.
  // Without at least one group the result is -2.
  rc = 0;
  if (d <= 0) {
    rc = -2;
    return;
  }
  for (long c = 0; c < d; ++c) {
    if (!VEKBuffer::checkToken(in, "conjunctions", -2)) {
      rc = -2;
      break;
    }
    long m = 0;
    if ((rc = vekReadCount(in, "<number of literals>", m)) < 0)
      break;
    ivConjunctions.emplace_back();
    for (long i = 0; i < m && rc >= 0; ++i) {
      // The literal reports through the same rc, which also ends the loop; a literal that failed
      // is dropped at once.
      auto literal = std::make_unique<VEKPredicateLiteral>(rc, in, source, filter);
      if (rc >= 0)
        ivConjunctions.back().push_back(std::move(literal));
    }
    if (rc < 0)
      break;
  }
  // A failure in any group discards the groups already read, so no partial condition is left to
  // evaluate.
  if (rc < 0)
    ivConjunctions.clear();
}

VEKPredicateDisjunction::~VEKPredicateDisjunction() = default;

// An or of ands: it stops at the first failing literal of a group and at the first group that
// holds. A group without literals holds; no groups at all give 0.
int VEKPredicateDisjunction::evaluate() const {
  for (const auto& conjunction : ivConjunctions) {
    bool holds = true;
    for (const auto& literal : conjunction)
      if (!literal->evaluate()) {
        holds = false;
        break;
      }
    if (holds)
      return 1;
  }
  return 0;
}

// ---- record filter ------------------------------------------------------------------------------

VEKRecordFilter::VEKRecordFilter() = default;

VEKRecordFilter::VEKRecordFilter(short& rc, long d, std::istream& in, VEKDataSourceInput* source) {
  auto disjunction = std::make_unique<VEKPredicateDisjunction>(rc, d, in, source, this);
  // The literals were already dropped when the disjunction failed, so no one points at the
  // constants deleted here. The filter then has no condition and evaluate would accept each
  // record, so the caller must look at rc.
  if (rc < 0) {
    deleteConstants();
    return;
  }
  ivDisjunction = std::move(disjunction);
}

VEKRecordFilter::~VEKRecordFilter() {
  // The literals may point at the constants, so they go first.
  ivDisjunction.reset();
  deleteConstants();
}

// A filter without a disjunction, as the default constructor makes it, lets each record pass.
int VEKRecordFilter::evaluate() { return ivDisjunction ? ivDisjunction->evaluate() : 1; }

// The filter owns both the constant fields and their array. Resetting the pointer makes a second
// call harmless.
void VEKRecordFilter::deleteConstants() {
  if (ivConstants == nullptr)
    return;
  for (long i = 0; i < ivConstants->getCount(); ++i)
    delete ivConstants->get(i);
  delete ivConstants;
  ivConstants = nullptr;
}
