// The record sources over plain files of fixed-length records: VEKDFileInput reads one or more
// data files one after the other as one sequence of records (bytes of a fixed length, or text
// lines), each field assembled from pieces of the record; VEKDPipeInput has the same record layout
// but is never started: it never runs a program, so opening it always fails.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <locale.h>
#include <memory>
#include <string>
#include <vector>

#include "db/records/data_source_input.h"
#include "db/records/decoded_field_descr.h"

//! Where a file field's value lies in the record: pieces (0-based start, length), joined in order
//! into the value buffer.
class VEKDFileFieldDescr : public VEKDecodedFieldDescr {
public:
  //! The pieces as 1-based first and last positions (both included); width = the sum of lengths.
  VEKDFileFieldDescr(const std::vector<long>& first, const std::vector<long>& last);
  long getPieceCount() const { return static_cast<long>(ivStarts.size()); }
  //! Copies each piece of record into the value buffer (a zero byte ends a piece's text); the
  //! buffer, terminated, which the caller may trim in place.
  char* assemble(const char* record);

private:
  std::vector<long> ivStarts;
  std::vector<long> ivLengths;
  std::vector<long> ivValueOffsets;
  std::unique_ptr<char[]> ivValue;
};

class VEKDFileInput : public VEKDataSourceInput {
public:
  //! An empty, closed source with input size -1.
  VEKDFileInput();
  //! The flat-file block after "datatype QOBFILE". A given dataFileName replaces every data file
  //! name of the block; offsetBase is added to the block's "file-offset". rc 0 or negative.
  VEKDFileInput(short& rc, std::istream& in, const char* name, VEK_CursorType type,
                const char* dataFileName, long offsetBase);
  ~VEKDFileInput() override;

  InputType getInputType() const override { return VEK_IT_FILE; }
  long getInputSize() override { return ivInputSize; }
  //! The record part of the block: "recllen" or "reclen" and the length, then "datafields".
  short readRecordLayout(std::istream& in);
  //! Closes every file without touching the numeric locale.
  void closeFiles();

  long getRecordLength() const { return ivRecordLength; }
  long getFileOffset() const { return ivFileOffset; }
  const std::vector<std::string>& getFileNames() const { return ivFileNames; }

protected:
  short open2() override;
  int getNextRecord2() override;
  int skipRecord2(long n) override;
  short rewind2() override;
  void close2() override;

  //! Numbers in the records are read in the C form (cursor type 2) or the environment's form.
  void selectNumericLocale();
  //! The start of file i, then the offset lines skipped: 0 or a message code.
  short positionFile(long i);
  //! Reads one record of the current file into the record buffer: 1 read, 0 end of file,
  //! -1 read error.
  int readRecord();
  //! The next record of the sequence in the record buffer: 1, or 0 with VEK_END_OF_TABLE after
  //! the last file or VEK_FAIL (message 2048) on a read error.
  int advance();
  //! Takes the next file; 0 after the last one.
  int nextFile();

  long ivRecordLength = 0;
  int ivLineRecords = 0;
  long ivFileCount = 0;
  std::vector<std::string> ivFileNames;
  std::vector<FILE*> ivFiles;
  std::vector<std::unique_ptr<char[]>> ivFileBuffers;
  long ivFileIndex = 0;
  FILE* ivFile = nullptr;
  long ivInputSize = -1;
  long ivFileOffset = 0;
  std::unique_ptr<char[]> ivRecord;
  std::vector<std::unique_ptr<VEKField>> ivOwnedFields;
  std::vector<VEKDFileFieldDescr*> ivDescrs; // in the order of ivOwnedFields
  locale_t ivNumbers = static_cast<locale_t>(0);
};

class VEKDPipeInput : public VEKDFileInput {
public:
  //! "command" and the rest of its line (kept, never run), then the record layout.
  VEKDPipeInput(short& rc, std::istream& in, const char* name, VEK_CursorType type);

protected:
  //! Starts nothing: VEK_FAIL and message 2000 naming the command.
  short open2() override;
  //! The records delivered so far become the input size; then close2 and open2.
  short rewind2() override;
  void close2() override {}
};
