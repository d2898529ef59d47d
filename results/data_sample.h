// VEKDDataSample, the result of type 27: a sample of records appended to a result text file after
// the result's own body. The section holds the sample's name, two catalog messages with their
// arguments and an input description of the records, which follow it as fixed-width text lines;
// the file header keeps the line offset of every sample, so one result file carries several.
// The records are written through a flat-file output into a temporary file and copied into the
// result file at close; they are read back through a flat-file input over the result file itself.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/matrix.h"
#include "common/string.h"
#include "db/records/flat_file_input.h"
#include "db/records/flat_file_output.h"
#include "results/result.h"

class VEKDDataSample : public VEKDResult {
public:
  //! The result type of a data sample.
  static constexpr VEK_ResultType kResultType = static_cast<VEK_ResultType>(27);

  //! An empty sample.
  VEKDDataSample();
  //! A sample to be written into the result file; a null or empty file name raises 2024 into rc.
  VEKDDataSample(short& rc, const char* name, const char* resultFileName);
  //! Reads the sample at line offsetBase + offset of the result file open in `in`.
  VEKDDataSample(short& rc, std::istream& in, long offset, long offsetBase, const char* resultFileName);
  ~VEKDDataSample() override;

  //! A data sample has no PMML form: -2.
  short writeResultXML(VEKUXMLostream& out) override;
  //! -2.
  short loadResults(VEKDMemData data, const VEKLangContext* context) override;

  //! Every sample of the result file at path, appended to samples (emptied first; the caller owns
  //! the samples). 0, or the first error.
  static short loadDataSamples(const char* path, VEKArray<VEKDDataSample*>* samples);

  //! Prepares writing: a new temporary data file for records of the given fields. 0 or an error.
  short initialize(VEKArray<VEKField*>* fields);
  //! Writes the fields' current values as one record: 1 when written (a value cut by its width
  //! counts), else 0.
  int putRecord();
  //! Appends the sample to the result file and records its offset in the header. 0 or an error.
  short close();

  //! The message number and copies of its arguments (null: none).
  void setMessage(long number, const VEKArray<char*>* args);
  void setSecondMessage(long number, const VEKArray<char*>* args);
  long getMessageNumber() const { return ivMessageNumber; }
  const std::vector<std::string>& getMessageArgs() const { return ivMessageArgs; }
  //! The catalog text of the message with its first five arguments.
  void getMessageText(VEKString& text) const;
  long getSecondMessageNumber() const { return ivSecondMessageNumber; }
  const std::vector<std::string>& getSecondMessageArgs() const { return ivSecondMessageArgs; }
  const char* getSampleName() const { return ivSampleName.c_str(); }

  //! New arrays (caller deletes; the fields stay the input's) of the stored sample's fields; null
  //! without a stored sample.
  VEKArray<VEKCategoricalField*>* getSampleCategoricalFields() const;
  VEKArray<VEKNumericField*>* getSampleNumericFields() const;
  //! The stored records as a matrix of texts (categorical fields) and of reals (numeric fields),
  //! each made only when there are such fields (the caller deletes them). 0 or an error.
  short readIntoMatrices(VEKMatrix<VEKString>*& categorical, VEKMatrix<double>*& numeric);
  //! The flat-file input over the stored records; null for a sample being written.
  VEKDFileInput* getSampleInput() const { return ivSampleInput.get(); }

private:
  //! Writes the header changes and the section into the open result file.
  short appendTo(FILE* file, const std::string& content);
  //! The lines of the section before its records.
  std::string sectionHead(long linesBefore, long offsetBase);

  long ivMessageNumber = 0;
  std::vector<std::string> ivMessageArgs;
  long ivSecondMessageNumber = 0;
  std::vector<std::string> ivSecondMessageArgs;
  std::string ivSampleName;
  std::unique_ptr<VEKDFileInput> ivSampleInput;
  std::unique_ptr<VEKDFileOutput> ivSampleOutput;
};
