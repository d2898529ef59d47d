// Test-only record sources: a source over a vector of rows (a numeric field X, a categorical field
// C) that counts the calls of its physical operations, a record filter given by a function, a
// field description that records the events a computed field is told of, and a feeder's fields.
#pragma once

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/data_source_input.h"
#include "db/records/single_record_feeder.h"

namespace records_test {

struct Row {
  double x;
  std::string c;
};

class VectorInput : public VEKDataSourceInput {
public:
  explicit VectorInput(std::vector<Row> rows, const char* name = "VECTOR")
      : rows(std::move(rows)) {
    setName(name);
    ivNumericFields.add(&x);
    ivCategoricalFields.add(&c);
    ivFieldList.add(&x);
    ivFieldList.add(&c);
  }
  long getInputSize() override { return static_cast<long>(rows.size()); }

  // What the next open2 does: succeed or fail the source.
  bool failOpen = false;
  // The number of records read before the source fails (-1: never).
  long failAfter = -1;
  std::vector<Row> rows;
  size_t next = 0;
  int close2Calls = 0;
  int skip2Calls = 0;
  VEKNumericField x{"X", 10, VEK_FT_CONTINUOUS};
  VEKCategoricalField c{"C", 10, VEK_FT_CATEGORICAL};

protected:
  short open2() override {
    next = 0;
    ivState = failOpen ? VEK_FAIL : VEK_OK;
    return failOpen ? -2 : 0;
  }
  int skipRecord2(long n) override {
    ++skip2Calls;
    if (next + static_cast<size_t>(n) > rows.size()) {
      next = rows.size();
      ivState = VEK_END_OF_TABLE;
      return 0;
    }
    next += static_cast<size_t>(n);
    return 1;
  }
  int getNextRecord2() override {
    if (failAfter >= 0 && next >= static_cast<size_t>(failAfter)) {
      ivState = VEK_FAIL;
      return 0;
    }
    if (next >= rows.size()) {
      ivState = VEK_END_OF_TABLE;
      return 0;
    }
    x.setValue(rows[next].x);
    if (std::isnan(rows[next].x))
      x.setValidity(0); // NaN stands for a missing value
    c.setValue(rows[next].c.c_str());
    ++next;
    return 1;
  }
  short rewind2() override {
    next = 0;
    ivState = VEK_OK;
    return 0;
  }
  void close2() override { ++close2Calls; }
};

// Accepts the records for which the function holds.
class FunctionFilter : public VEKRecordFilter {
public:
  explicit FunctionFilter(std::function<bool()> accept) : accept(std::move(accept)) {}
  int evaluate() override { return accept() ? 1 : 0; }

private:
  std::function<bool()> accept;
};

// A computed field's description that records every event and gives the event code as value.
class EventRecorder : public VEKFieldDescr {
public:
  EventRecorder(std::vector<long>& events, long nonLocal)
      : VEKFieldDescr(10, nonLocal), events(events) {}
  int computeValue(void* value, long event) override {
    events.push_back(event);
    *static_cast<double*>(value) = static_cast<double>(event);
    return 1;
  }

private:
  std::vector<long>& events;
};

inline std::vector<Row> numberedRows(int n) {
  std::vector<Row> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({static_cast<double>(i), "v" + std::to_string(i)});
  return rows;
}

// The X values a source delivers until it returns 0.
inline std::vector<double> readAll(VEKDataInput& in, const VEKNumericField& x) {
  std::vector<double> out;
  while (in.getNextRecord())
    out.push_back(x.getValueReal());
  return out;
}

// Registers the fields with the feeder, in this order.
inline void registerFields(VEKDSingleRecordFeeder& feeder, std::initializer_list<VEKField*> fields) {
  VEKArray<VEKField*> list(nullptr, 2);
  for (VEKField* f : fields)
    list.add(f);
  feeder.setFields(&list);
}

}  // namespace records_test
