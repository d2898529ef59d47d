// Discretizations and their interval tables. The registry refers to the objects without owning
// them; a destroyed discretization is forgotten so that no lookup finds a freed object.
#include "db/records/discretization.h"

#include <algorithm>
#include <cstring>

#include "common/buffer.h"
#include "common/message.h"
#include "db/records/mapping_stream.h"
#include "db/records/named_registry.h"

namespace {

// Loads interval tables from a record source and finds the interval that takes a given number. A
// VEKDDiscretization is built from a stream, which names its source and three fields, and is then
// registered for lookup by name. load runs one pass over the source and feeds each record to
// addRow, which keeps the boundaries sorted; lookup depends on that order for its binary search.
constexpr long kMsgFieldNotFound = 2009;
constexpr long kMsgNameTaken = 2013;
constexpr long kMsgNoCategoricalField = 2032;
constexpr long kMsgNoNumericField = 2163;

VEKNamedRegistry<VEKDDiscretization>& discretizations() {
  // Built on first use, so it is ready even when called during the start-up of other static
  // objects.
  static VEKNamedRegistry<VEKDDiscretization> registry(10, 0.6);
  return registry;
}

}  // namespace

void VEKIntervalTable::addRow(bool hasBoundary, const Entry& row) {
  if (!hasBoundary) {
    if (!ivDefaultTaken) {
      ivDefault = row;
      ivDefault.boundary = 0.0;
      ivDefault.open = false;
      ivDefaultTaken = true;
    }
    return;
  }
  // With 10 and 20 held, a row for 15 lands between them; a second row for 20 finds its equal just
  // before the insertion point and is dropped.
  auto at = std::upper_bound(ivIntervals.begin(), ivIntervals.end(), row.boundary,
                             [](double b, const Entry& e) { return b < e.boundary; });
  if (at != ivIntervals.begin() && std::prev(at)->boundary == row.boundary)
    return;
  ivIntervals.insert(at, row);
}

// With a closed 10 and an open 20, x = 10 takes the first entry, 15 the second, and 20 the
// default. The reference points into the table, so a later addRow can invalidate it.
const VEKIntervalTable::Entry& VEKIntervalTable::lookup(double x) const {
  if (x != x)
    return ivDefault; // no interval takes NaN
  // The first boundary >= x; an open one equal to x leaves x to the next interval.
  auto at = std::lower_bound(ivIntervals.begin(), ivIntervals.end(), x,
                             [](const Entry& e, double v) { return e.boundary < v; });
  if (at != ivIntervals.end() && at->open && at->boundary == x)
    ++at;
  return at != ivIntervals.end() ? *at : ivDefault;
}

VEKDDiscretization::VEKDDiscretization(short& rc, std::istream& in) {
  rc = vekReadMappingSource(in, ivSource);
  if (rc < 0)
    return;
  // Assumes failure from here on, so each early return reports -2; only the end sets 0.
  rc = -2;
  const char* sourceName = ivSource->getName();
  std::unique_ptr<char[]> name;
  if (vekReadKeywordLine(in, "boundary-field", name) < 0)
    return;
  if (!ivSource->getNumericField(name.get(), ivBoundary)) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoNumericField, sourceName, name.get());
    return;
  }
  if (vekReadKeywordLine(in, "interval-flag-field", name) < 0)
    return;
  if (!ivSource->getCategoricalField(name.get(), ivFlag)) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoCategoricalField, sourceName, name.get());
    return;
  }
  if (vekReadKeywordLine(in, "value-field", name) < 0)
    return;
  if (!ivSource->getFieldByName(name.get(), ivValue)) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgFieldNotFound, sourceName, name.get());
    return;
  }
  // Registered last, so that a lookup by name can only find an object whose three fields are all
  // set.
  if (discretizations().add(sourceName, this) < 0) {
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNameTaken, sourceName);
    return;
  }
  rc = 0;
}

// Also runs for objects that were never registered, and passes the object instead of its name,
// since a name that was already taken belongs to another one.
VEKDDiscretization::~VEKDDiscretization() { discretizations().forget(this); }

const VEKDDiscretization* VEKDDiscretization::get(const char* name) {
  return name != nullptr ? discretizations().get(name) : nullptr;
}

void VEKDDiscretization::get(VEKDataInput*& source, const VEKNumericField*& boundary,
                             const VEKCategoricalField*& flag, const VEKField*& value) const {
  source = ivSource.get();
  boundary = ivBoundary;
  flag = ivFlag;
  value = ivValue;
}

// Rows are added to what table already holds, so pass an empty one. Although const, this moves the
// shared source, so two loads of one discretization must not overlap.
short VEKDDiscretization::load(VEKIntervalTable& table, bool categorical) const {
  ivSource->allValuesAreValid(0);
  const short rc = ivSource->open();
  if (rc < 0)
    return rc;
  while (ivSource->getNextRecord()) {
    // A fresh entry per record, so a missing value leaves the defaults and not the previous
    // record's data.
    VEKIntervalTable::Entry row;
    const bool hasBoundary = ivBoundary->getValueReal(row.boundary) != 0;
    const char* flag = nullptr;
    // Only the exact text "<" excludes the boundary; a missing flag or any other text includes it.
    row.open = ivFlag->getValueText(flag) && flag != nullptr && std::strcmp(flag, "<") == 0;
    if (categorical) {
      const char* text = nullptr;
      row.present = ivValue->getValueText(text) != 0 && text != nullptr;
      if (row.present)
        row.text = text;
    } else {
      row.present = ivValue->getValueReal(row.real) != 0;
    }
    table.addRow(hasBoundary, row);
  }
  ivSource->close();
  return 0;
}
