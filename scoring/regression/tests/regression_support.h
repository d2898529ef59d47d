// Shared pieces of the regression tests: fixture texts, the variants of a model with another
// normalisation or SAS mode, and the kernel opened on a PMML text as the apply opens it (UTF-16BE).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/message.h"
#include "common/tests/test_support.h"
#include "scoring/regression/regression_kernel.h"

namespace regression_test {

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VEK_REGRESSION_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

//! The model text with a normalisation method and an SAS mode attribute.
inline std::string variant(std::string text, const std::string& normalization, const std::string& sas) {
  const std::string tag = "<RegressionModel ";
  const size_t at = text.find(tag);
  if (at != std::string::npos)
    text.insert(at + tag.size(), "normalizationMethod=\"" + normalization + "\" x-sASMode=\"" + sas + "\" ");
  return text;
}

//! text with the first from replaced by to (the text unchanged when from does not occur).
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

//! A UTF-8 converter and the language context of the texts the tests read.
class Language {
public:
  Language() { context.converter = VEKString::createConverter(VEKString("UTF-8")); }
  ~Language() { VEKString::deleteConverter(context.converter); }
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;
  VEKLangContext context;
};

//! The kernel opened on a PMML text (ASCII), freed at the end.
class OpenedKernel {
public:
  explicit OpenedKernel(const std::string& pmml) {
    for (char c : pmml) {
      utf16.push_back('\0');
      utf16.push_back(c);
    }
    VEKDMemData block;
    block.data = &utf16[0];
    block.length = static_cast<long>(utf16.size());
    language.context.isUTF16BE = 1;
    status = vekRegClasOpen(block, "<row/>", &language.context, &handle);
  }
  ~OpenedKernel() { vekRegClasFree(handle); }
  OpenedKernel(const OpenedKernel&) = delete;
  OpenedKernel& operator=(const OpenedKernel&) = delete;

  //! Scores a row: the status, and the record (null when none was handed out).
  short fetch(const std::string& row, const VEKModelPredictedClass*& record) {
    const void* out = nullptr;
    const short rc = vekRegClasFetch(handle, row.c_str(), &out);
    record = static_cast<const VEKModelPredictedClass*>(out);
    return rc;
  }
  VEKRegressionScoringHandle* regression() const { return static_cast<VEKRegressionScoringHandle*>(handle); }

  short status = 0;
  void* handle = nullptr;

private:
  std::string utf16;
  Language language;
};

//! A model read from a UTF-8 text: the status of loadPMML.
inline short load(VEKRegressionModel& model, const std::string& text) {
  Language language;
  VEKDMemData block;
  block.data = const_cast<char*>(text.data());
  block.length = static_cast<long>(text.size());
  return model.loadPMML(&block, &language.context);
}

} // namespace regression_test
