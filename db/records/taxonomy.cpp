// Taxonomy paths and item constraints read from the parameter file. An item text runs from the
// character after the one blank that follows "equal" to the end of its line, blanks included.
#include "db/records/taxonomy.h"

#include <cstring>
#include <iostream>

#include "common/buffer.h"
#include "common/message.h"
#include "db/records/argument_types.h"
#include "db/records/mapping_stream.h"

namespace {

constexpr long kMsgTaxonomyNoCategoricalField = 2032;

// The copy takes n + 1 bytes, so the terminating zero comes along, and it is made with new[]
// because VEKDItemCondition releases its item with delete[]. The text must not be null, since
// strlen reads it at once.
char* copyText(const char* text) {
  const size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

// The operator keeps its default 0, "equal". The caller owns the condition until it is added to a
// conjunction of a VEKDItemConstraints, whose destructor deletes it.
VEKDItemCondition* equalCondition(const char* text) {
  auto* condition = new VEKDItemCondition;
  condition->item = copyText(text);
  return condition;
}

}  // namespace

// ---- taxonomy path ------------------------------------------------------------------------------

VEKDTaxonomyPath::VEKDTaxonomyPath(VEKDataSourceInput* source,
                                   const VEKArray<VEKCategoricalField*>* fields,
                                   const VEKArray<long>* levels, long recursive)
    : ivSource(source), ivRecursive(recursive) {
  // A null list leaves its member empty. The level at index i belongs to the field at index i, so
  // callers should pass lists of equal length.
  if (fields != nullptr)
    ivFields.append(fields);
  if (levels != nullptr)
    ivLevels.append(levels);
}

// Reads straight into the members, so after an error the object keeps what was read up to then;
// check rc before using it.
VEKDTaxonomyPath::VEKDTaxonomyPath(short& rc, std::istream& in) {
  // The source has to come first, because the field names below are looked up in it.
  rc = vekReadMappingSource(in, ivSource);
  if (rc < 0)
    return;
  // From here on a plain return reports -2; only the last line turns it into 0.
  rc = -2;
  long n = 0;
  if (!VEKBuffer::checkToken(in, "taxonomy-path-fields", -2) ||
      vekReadCount(in, "<number of taxonomy path fields>", n) < 0)
    return;
  for (long i = 0; i < n; ++i) {
    long level = 0;
    std::unique_ptr<char[]> name;
    if (vekReadNumber(in, "<taxonomy level>", level) < 0 || vekReadNameLine(in, name) < 0)
      return;
    // The field found belongs to the source, so ivFields holds it without owning it.
    VEKCategoricalField* field = nullptr;
    if (!ivSource->getCategoricalField(name.get(), field)) {
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgTaxonomyNoCategoricalField, ivSource->getName(), name.get());
      return;
    }
    // Both lists grow together, and only after the lookup succeeded, which keeps their indexes
    // parallel.
    ivFields.add(field);
    ivLevels.add(level);
  }
  // The text form holds no recursion setting, so a path read from a stream is recursive.
  ivRecursive = 1;
  rc = 0;
}

VEKDTaxonomyPath::~VEKDTaxonomyPath() = default;

// ---- item constraints ---------------------------------------------------------------------------

VEKDItemConstraints::VEKDItemConstraints(long type, const VEKArray<VEKString>* items) : ivType(type) {
  for (long i = 0; items != nullptr && i < items->getCount(); ++i) {
    // Items "a" and "b" become two conjunctions of one condition each, thus "a or b" and not "a
    // and b".
    auto* conjunction = new Conjunction(nullptr, 2);
    conjunction->add(equalCondition(items->get(i).c_str()));
    ivConjunctions.add(conjunction);
  }
}

// Success leaves rc untouched, so the caller must set it to 0 beforehand.
VEKDItemConstraints::VEKDItemConstraints(short& rc, std::istream& in) {
  // The two arrays are parallel: "-" yields type 0 and "+" type 1.
  static const char* signs[] = {"-", "+"};
  static long types[] = {0, 1};
  static const char* operators[] = {"equal"};
  static long operatorCodes[] = {0};
  if (!VEKBuffer::checkTokens(in, 2, const_cast<char**>(signs), types, ivType, -2)) {
    rc = -2;
    return;
  }
  long n = 0;
  if (vekReadNumber(in, "<number of conjunctions>", n) < 0) {
    rc = -2;
    return;
  }
  for (long c = 0; c < n; ++c) {
    long m = 0;
    if (!VEKBuffer::checkToken(in, "conjunctions", -2) || vekReadCount(in, "<number of items>", m) < 0) {
      rc = -2;
      return;
    }
    // The array grows with the items read; the count alone never sizes it.
    auto* conjunction = new Conjunction(nullptr, 2);
    // Stored before its items are read, so the destructor also frees a conjunction that an error
    // cut short.
    ivConjunctions.add(conjunction);
    for (long i = 0; i < m; ++i) {
      long op = 0;
      if (!VEKBuffer::checkTokens(in, 1, const_cast<char**>(operators), operatorCodes, op, -2)) {
        rc = -2;
        return;
      }
      // The rest of the line after the one separating blank is the item, exactly as written.
      char* text = nullptr;
      const short read = VEKBuffer::getWholeLineTail(in, text, 1, 0);
      // Takes ownership before the checks, so the text is freed on the error return as well.
      std::unique_ptr<char[]> line(text);
      if (read != 0 || line == nullptr || line[0] == '\0') {
        rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2001, "", "<item>");
        return;
      }
      auto* condition = equalCondition(line.get());
      condition->op = op;
      conjunction->add(condition);
    }
  }
}

VEKDItemConstraints::~VEKDItemConstraints() {
  // The conditions go before the array that lists them, as the array is the only way to reach
  // them.
  for (long c = 0; c < ivConjunctions.getCount(); ++c) {
    Conjunction* conjunction = ivConjunctions.get(c);
    for (long i = 0; i < conjunction->getCount(); ++i)
      delete conjunction->get(i);
    delete conjunction;
  }
}

void VEKDItemConstraints::dump(std::ostream& out) const {
  out << "ItemConstraints: \n" << (ivType == 1 ? "+ or" : "- or") << "\n";
  for (long c = 0; c < ivConjunctions.getCount(); ++c) {
    const Conjunction* conjunction = ivConjunctions.get(c);
    out << "    and\n";
    for (long i = 0; i < conjunction->getCount(); ++i) {
      const VEKDItemCondition* condition = conjunction->get(i);
      out << "      " << (condition->op == 0 ? "equal  " : "unknown ") << condition->item << "\n";
    }
  }
}

void VEKDItemConstraints::dump() const { dump(std::cout); }
