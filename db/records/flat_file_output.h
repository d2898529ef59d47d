// The flat-file sink VEKDFileOutput: fixed-width text records (values left-aligned and padded with
// blanks, then carriage return and line feed) in a data file that never grows beyond its size
// limit (continuation files "<first name>.1", ".2", ... take the records that follow), and at close
// a parameter file whose input description reads the records back as a flat-file input.
// Data and parameter files are opened without following a symbolic link; continuation files must
// not exist before.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "db/records/output_cursor.h"

class VEKDFileOutput : public VEKOutputCursor {
public:
  //! The size a data file never passes.
  static constexpr long kMaxFileBytes = 2048000000;

  //! Copies the names (parFileName and name may be null: no parameter file, no name); the data
  //! file is dataFileName or, when that is null, the next line of in. rc 0, or -2 without a name.
  VEKDFileOutput(short& rc, const char* parFileName, std::istream& in, const char* name,
                 const char* dataFileName);
  //! Closes a data file still open (nothing else is written).
  ~VEKDFileOutput() override;
  VEKDFileOutput(const VEKDFileOutput&) = delete;
  VEKDFileOutput& operator=(const VEKDFileOutput&) = delete;

  //! Keeps a copy of the field list; 2037 without a field.
  short initRecord(VEKArray<VEKField*>* fields) override;
  //! Fixes the record layout from the fields' widths and opens the first data file.
  short open2(long n) override;
  //! Writes the fields' current values as one record: 0, 1 when a value did not fit its width
  //! (written as blanks; message 2223 for the first such value), -2 on failure.
  short putRecord2() override;
  //! Closes the data file, then writes the parameter file when one is named.
  short close2() override;
  VEK_State getState() override { return ivState; }

  const char* getDataFileName() const { return ivDataFileName.c_str(); }
  const std::vector<std::string>& getDataFileNames() const { return ivDataFileNames; }
  //! base itself for n <= 0, else base "." n.
  static std::string dataFileName(const char* base, long n);
  //! Bytes a record takes in the file (the "reclen" of the parameter file).
  long getRecordSize() const { return ivRecordSize; }
  long getRecordsWritten() const { return ivRecordsWritten; }
  //! Output options: the second selects numbers in the C form in the records.
  void setOutputOptions(int first, int second) {
    ivOutputOption1 = first;
    ivOutputOption2 = second;
  }

  //! The parameter file: a line with the byte offset of the input description, the name, 0, the
  //! data files, the record size, the fields in the result format, then the input description.
  short writeParFile();
  //! The input description of the records. withOffset: the records follow the description in the
  //! same file ("file-offset" names the line after the description, counted from lineBase, and
  //! "max-nb-records" is maxRecords). writerOption goes to every field's parameter writer.
  //! 0, or -2 after message 2005 when the stream failed.
  short writeInputDescription(std::iostream& out, int withOffset, long maxRecords, long lineBase,
                              int writerOption);

  //! Test hook: the size limit of a data file (kMaxFileBytes unless a test sets a small one).
  static void setMaxFileBytes(long bytes) { cvMaxFileBytes = bytes; }

private:
  //! Opens name for writing (exclusively for a continuation file); VEK_FAIL and 2000 when not.
  short openDataFile(const std::string& name, int exclusive);
  //! 1-based first position of field i in the record.
  long firstPosition(long i) const;

  long ivRecordLength = 0;
  long ivRecordSize = 0;
  std::unique_ptr<char[]> ivRecordBuffer;
  std::unique_ptr<char[]> ivValueBuffer;
  std::vector<long> ivWidths; // field widths fixed at open
  long ivMaxRecords = 0;
  long ivRecordsWritten = 0;
  long ivBytesInFile = 0;
  int ivOutputOption1 = 1;
  int ivOutputOption2 = 0;
  std::string ivDataFileName;
  std::vector<std::string> ivDataFileNames;
  long ivFileCounter = 1;
  FILE* ivFile = nullptr;
  std::unique_ptr<char[]> ivStreamBuffer;
  int ivTruncationReported = 0;

  static long cvMaxFileBytes;
};
