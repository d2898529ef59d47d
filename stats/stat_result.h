// The base of every statistics result: its file name, the six kinds of results with the texts of the
// header record that opens every result file, and the opening and closing of the file's writer and
// reader with the messages that report failures (component DACC).
#pragma once

#include "stats/result_file.h"

//! The name of the header record that opens every statistics result file.
constexpr char kVekStatHeaderName[] = "STAT Statistic result";

//! An abstract statistics result stored in one statistics result file.
class VEKStatResult {
public:
  //! Keeps a copy of fileName; status 0, or that of message 2024 for a null or empty name.
  VEKStatResult(short& status, const char* fileName);
  VEKStatResult(const VEKStatResult&) = delete;
  VEKStatResult& operator=(const VEKStatResult&) = delete;

  //! Reads the whole result from its file: 0, or a negative status.
  virtual short load() = 0;
  //! Writes the whole result to its file: 0, or a negative status.
  virtual short save() = 0;

  //! 0; for a null or empty name the status of message 2024, and the earlier name stays.
  short setFileName(const char* fileName);
  //! The file name (null when none was accepted).
  const char* getFileName() const { return fileName; }

  //! Writes the header record of kind (1 to 6; any other kind gives an empty text): 0, or the status
  //! of message 2023 after closing the writer when the stream has failed.
  short writeHeader(VEKStatResultWriter& writer, long kind);
  //! The kind 1 to 6 of the header record read next, 0 when it is missing or foreign.
  static long readResultKind(VEKStatResultReader& reader);
  //! Opens the writer on the file name: 0, or the status of message 2023.
  short openWriter(VEKStatResultWriter& writer);
  //! Closes the writer: 0, or the status of message 2023 when its stream had failed.
  short closeWriter(VEKStatResultWriter& writer);
  //! Opens the reader on the file name: 0, or the status of message 2038.
  short openReader(VEKStatResultReader& reader);
  //! Closes the reader: 0, or the status of message 2038 when its stream had failed (which includes a
  //! read past the last line and a file that ends early).
  short closeReader(VEKStatResultReader& reader);

  //! The header text of a kind; empty outside 1 to 6.
  static const char* kindText(long kind);

protected:
  ~VEKStatResult();

private:
  char* fileName = nullptr;
};

//! The kind 0 to 6 of a statistics result file; 0 when it cannot be opened (no message).
long vekGetStatResultKind(const char* fileName);
