// A test-only record source over a small table of text cells: each column is a numeric or a
// categorical field of a given width, a row holds one cell per column, and an absent cell (nullopt)
// is a missing value. Used to drive predicates and computed fields over known values.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/data_source_input.h"

namespace records_test {

struct Column {
  const char* name;
  VEK_FieldType kind;
  long width;
};

using Cells = std::vector<std::optional<std::string>>;

class TableInput : public VEKDataSourceInput {
public:
  TableInput(std::vector<Column> columns, std::vector<Cells> rows) : rows(std::move(rows)) {
    setName("TABLE");
    for (const Column& c : columns) {
      const bool numeric = VEKGeneralField::fieldTypeToDataType(c.kind) == VEK_DT_NUMERIC;
      if (numeric) {
        auto* f = new VEKNumericField(c.name, c.width, c.kind);
        fields.emplace_back(f);
        ivNumericFields.add(f);
      } else {
        auto* f = new VEKCategoricalField(c.name, c.width, c.kind);
        fields.emplace_back(f);
        ivCategoricalFields.add(f);
      }
      ivFieldList.add(fields.back().get());
    }
  }
  ~TableInput() override { close(); }
  long getInputSize() override { return static_cast<long>(rows.size()); }

  std::vector<Cells> rows;

protected:
  short open2() override {
    next = 0;
    ivState = VEK_OK;
    return 0;
  }
  int skipRecord2(long n) override {
    next += static_cast<size_t>(n);
    return next <= rows.size();
  }
  int getNextRecord2() override {
    if (next >= rows.size()) {
      ivState = VEK_END_OF_TABLE;
      return 0;
    }
    const Cells& row = rows[next++];
    for (size_t i = 0; i < fields.size(); ++i) {
      VEKField* f = fields[i].get();
      const std::optional<std::string> cell = i < row.size() ? row[i] : std::nullopt;
      if (f->isNumericField()) {
        static_cast<VEKNumericField*>(f)->setValue(cell ? std::atof(cell->c_str()) : 0.0);
      } else {
        static_cast<VEKCategoricalField*>(f)->setValue(cell ? cell->c_str() : "");
      }
      f->setValidity(cell ? 1 : 0);
    }
    return 1;
  }
  short rewind2() override {
    next = 0;
    ivState = VEK_OK;
    return 0;
  }
  void close2() override {}

private:
  std::vector<std::unique_ptr<VEKField>> fields;
  size_t next = 0;
};

} // namespace records_test
