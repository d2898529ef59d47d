// Shared fragments of the result tests: a result class whose PMML model element only holds the common
// sections, fields built with their statistics as a kernel leaves them, and a re-parse of written
// documents through the hardened document layer.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"
#include "common/xml_ostream.h"
#include "results/model/dom_document.h"
#include "results/result.h"

//! A result whose model element holds MiningSchema and ModelStats only.
class TestResult : public VEKDResult {
public:
  using VEKDResult::VEKDResult;
  //! The frame with application version 8.1, build task and values, and a "TestModel" element.
  short writeResultXML(VEKUXMLostream& out) override {
    return writePMMLDocument(out, {"8.1", 1, 1, 0}, [this](VEKUXMLostream& o) {
      o.startElem("TestModel");
      o.writeAttr("modelName", getName() ? getName() : "");
      short rc = writeMiningSchema(o);
      if (rc >= 0)
        rc = writeModelStats(o);
      o.endElem("TestModel");
      return rc;
    });
  }
  short loadResults(VEKDMemData, const VEKLangContext*) override { return -2; }
  //! Makes the result own a field (as a result read from PMML does).
  void own(VEKField* field) {
    if (!ivOwnedFields)
      ivOwnedFields = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
    ivOwnedFields->add(field);
  }
};

//! An array holding the given items.
template <class T>
VEKArray<T> arrayOf(std::initializer_list<T> items) {
  VEKArray<T> a(T(), static_cast<long>(items.size()));
  for (const T& item : items)
    a.add(item);
  return a;
}

//! A categorical field with the value table, complete frequencies, total and out-of-range count.
inline std::unique_ptr<VEKCategoricalField> categoricalField(const char* name,
                                                             std::vector<const char*> values,
                                                             std::initializer_list<long> frequencies,
                                                             long total, long outOfRange) {
  auto field = std::make_unique<VEKCategoricalField>(name, 10, VEK_FT_CATEGORICAL);
  VEKArray<char*> texts(nullptr, 2);
  for (const char* v : values)
    texts.add(const_cast<char*>(v));
  field->setValueRange(&texts);
  VEKArray<long> counts = arrayOf<long>(frequencies);
  EXPECT_EQ(field->setStatistics(&counts, VEKRecordTotal(total), VEKOutOfRangeCount(outOfRange)), 0);
  return field;
}

//! A discrete numeric field (kind 2) with the reals as value table and complete frequencies.
inline std::unique_ptr<VEKNumericField> discreteNumericField(const char* name, std::initializer_list<double> values,
                                                             std::initializer_list<long> frequencies,
                                                             long total) {
  auto field = std::make_unique<VEKNumericField>(name, 12, VEK_FT_DISCRETE_NUMERIC);
  VEKArray<double> reals = arrayOf<double>(values);
  field->setValueRange(&reals);
  VEKArray<long> counts = arrayOf<long>(frequencies);
  EXPECT_EQ(field->VEKField::setStatistics(&counts, VEKRecordTotal(total), VEKOutOfRangeCount(0)), 0);
  return field;
}

//! A continuous field whose statistics counted the values (missing ones: NaN entries are counted
//! as missing) into a histogram over the limits, or over 4 equal-width buckets from 0 to 40 when
//! limits is empty.
inline std::unique_ptr<VEKNumericField> continuousField(const char* name, std::initializer_list<double> limits,
                                                        std::initializer_list<double> values, long missing) {
  auto field = std::make_unique<VEKNumericField>(name, 12, VEK_FT_CONTINUOUS);
  VEKArray<double> l = arrayOf<double>(limits);
  std::unique_ptr<VEKContinuousStatistics> s =
      limits.size() ? std::make_unique<VEKContinuousStatistics>(&l, VEK_WIDTH_ABSOLUTE)
                    : std::make_unique<VEKContinuousStatistics>(4, 0.0, 0.0, 40.0, VEK_WIDTH_ABSOLUTE);
  for (double v : values)
    s->update(v, 1, 1);
  if (missing)
    s->update(0.0, 0, missing);
  s->completeStatistics();
  field->setStatistics(*s);
  return field;
}

//! The fields of the golden result: COLOR (categorical, 3 values), SIZE (kind 2, values 1.50, 2 and
//! 3.25) and AGE (continuous, bucket limits 10, 20, 30).
struct GoldenFields {
  std::unique_ptr<VEKCategoricalField> color =
      categoricalField("COLOR", {"red", "green", "blue"}, {5, 3, 2}, 12, 1);
  std::unique_ptr<VEKNumericField> size = discreteNumericField("SIZE", {1.50, 2, 3.25}, {4, 4, 3}, 12);
  std::unique_ptr<VEKNumericField> age = continuousField("AGE", {10, 20, 30}, {5, 12, 18, 25, 31, 44}, 2);

  //! Initializes the result with COLOR and SIZE as categorical and AGE as numeric fields.
  short initialize(VEKDResult& result, const VEKArray<long>* categoricalIndicators = nullptr,
                   const VEKArray<long>* numericIndicators = nullptr) {
    VEKArray<VEKField*> categorical = arrayOf<VEKField*>({color.get(), size.get()});
    VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({age.get()});
    return result.initialize(&numeric, &categorical, numericIndicators, categoricalIndicators);
  }
};

//! The document a result writes into a stream of the given precision; rc receives the status.
inline std::string writtenDocument(VEKDResult& result, short& rc, int precision = 16) {
  std::ostringstream text;
  text.precision(precision);
  {
    VEKUXMLostream out(text);
    rc = result.writeResultXML(out);
  }
  return text.str();
}

//! Parses a written document through the hardened document layer; the status (0: well formed).
inline short reparse(const std::string& document, VEKDOMDocument& parsed) {
  VEKLangContext context;
  VEKDMemData block;
  block.data = const_cast<char*>(document.data());
  block.length = static_cast<long>(document.size());
  return VEKDOMDocument::parseDocument(block, 0, &context, parsed);
}

//! The text from the first occurrence of `from` on (empty when it does not occur).
inline std::string fromTag(const std::string& text, const std::string& from) {
  size_t at = text.find(from);
  return at == std::string::npos ? std::string() : text.substr(at);
}

//! The content of a golden file of the results tests.
inline std::string golden(const std::string& name) { return readFile(std::string(VEK_RESULTS_GOLDEN) + "/" + name); }

//! A damaged copy of text for fuzzing a reader: one to four edits (a byte replaced, digits inserted,
//! bytes erased, the rest cut off) at positions from keep on; never empty.
inline std::string damagedCopy(const std::string& text, size_t keep, std::mt19937& random) {
  static const char fragments[] = "-+ \n0123456789e.x99999999999999999999";
  std::string copy = text;
  int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits && copy.size() > keep; ++e) {
    size_t at = keep + random() % (copy.size() - keep);
    switch (random() % 4) {
    case 0:
      copy[at] = fragments[random() % (sizeof fragments - 1)];
      break;
    case 1:
      copy.insert(at, std::string(1 + random() % 14, fragments[5 + random() % 10]));
      break;
    case 2:
      copy.erase(at, 1 + random() % 8);
      break;
    default:
      copy.resize(at);
      break;
    }
  }
  return copy.empty() ? std::string("\n") : copy;
}
