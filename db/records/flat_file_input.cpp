// The flat-file and pipe inputs: the block reader, the record layout, and the reading of records
// from a sequence of files (byte records or text lines; a trailing carriage return of a line
// written on Windows is not part of the record).
#include "db/records/flat_file_input.h"

#include <cstring>
#include <istream>
#include <string>

#include "common/buffer.h"
#include "common/file.h"
#include "common/message.h"
#include "db/records/argument_types.h"
#include "db/records/flat_file_output.h"

namespace {

// Parses a block describing fixed-layout records, then delivers the records of several files as
// one sequence. The constructors read the block and build the fields; open2 opens and positions
// all the files at once. After that, advance moves through them by way of readRecord and nextFile,
// and getNextRecord2 cuts the shared record buffer into pieces and decodes them into the fields.
// ivState carries the outcome between calls: records are decoded only while it is VEK_OK, and
// rewind2 restarts the files that are already open.
constexpr long kMsgCannotOpen = 2000;
constexpr long kMsgFileCount = 2004;
constexpr long kMsgFileSize = 2036;
constexpr long kMsgRecordLength = 2037;
constexpr long kMsgFileInError = 2048;
constexpr long kMsgOffsetBeyondFile = 2088;
constexpr long kMsgPartialRecord = 2212;
constexpr size_t kStreamBufferBytes = 65536;

short raise(long number, const std::string& a1, const std::string& a2 = std::string()) {
  return VEKMsg::exception(-2, VEK_COMP_DACC, number, a1.c_str(), a2.empty() ? nullptr : a2.c_str());
}

// A line of the block as a new text (the line after the pending token when there is one).
short readLineText(std::istream& in, std::string& text) {
  char* line = nullptr;
  const short rc = VEKBuffer::getLine(in, line, 1, 1);
  // The line belongs to this function once getLine returns, so it is freed on every path, also
  // when rc is not 0.
  std::unique_ptr<char[]> owned(line);
  text = line != nullptr ? line : "";
  return rc;
}

}  // namespace

// ---- field description -------------------------------------------------------------------------

namespace {
long sumOfLengths(const std::vector<long>& first, const std::vector<long>& last) {
  long width = 0;
  // Both positions are included, hence + 1: pieces 3 to 5 and 10 to 10 give 3 + 1 = 4.
  for (size_t i = 0; i < first.size(); ++i)
    width += last[i] - first[i] + 1;
  return width;
}
}  // namespace

VEKDFileFieldDescr::VEKDFileFieldDescr(const std::vector<long>& first, const std::vector<long>& last)
    : VEKDecodedFieldDescr(sumOfLengths(first, last)) {
  long offset = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    // Pieces 3 to 5 and 10 to 10 become starts 2 and 9, lengths 3 and 1, and value offsets 0 and
    // 3.
    ivStarts.push_back(first[i] - 1);
    ivLengths.push_back(last[i] - first[i] + 1);
    ivValueOffsets.push_back(offset);
    offset += ivLengths.back();
  }
  ivValue.reset(new char[static_cast<size_t>(offset) + 1]());
}

char* VEKDFileFieldDescr::assemble(const char* record) {
  char* value = ivValue.get();
  long end = 0;
  for (size_t i = 0; i < ivStarts.size(); ++i) {
    // strncpy stops at a zero byte and fills the rest of the piece with zeros, so no characters of
    // the previous record stay behind.
    std::strncpy(value + ivValueOffsets[i], record + ivStarts[i], static_cast<size_t>(ivLengths[i]));
    end = ivValueOffsets[i] + ivLengths[i];
  }
  value[end] = '\0';
  return value;
}

// ---- flat-file input ---------------------------------------------------------------------------

VEKDFileInput::VEKDFileInput() : VEKDataSourceInput(VEK_CT_1) {
  ivBaseTableType = VEK_TT_FILE;
}

VEKDFileInput::VEKDFileInput(short& rc, std::istream& in, const char* name, VEK_CursorType type,
                             const char* dataFileName, long offsetBase)
    : VEKDataSourceInput(type) {
  setName(name);
  ivBaseTableType = VEK_TT_FILE;
  long number = 0;
  if (VEKBuffer::checkOptionalToken(in, "file-offset")) {
    if ((rc = vekReadNumber(in, "<file offset>", number)) < 0)
      return;
    // The base counts only when the block has its own offset: base 10 and "file-offset 5" skip 15
    // lines, while without the token nothing is skipped.
    ivFileOffset = offsetBase + number;
  }
  if (VEKBuffer::checkOptionalToken(in, "max-nb-records")) {
    if ((rc = vekReadNumber(in, "<maximum number of records>", number)) < 0)
      return;
    setRecordLimit(number);
  }
  if (!VEKBuffer::checkToken(in, "datafiles", -2)) {
    rc = -2;
    return;
  }
  if ((rc = vekReadNumber(in, "<number of data files>", ivFileCount)) < 0)
    return;
  if (ivFileCount <= 0) {
    rc = raise(kMsgFileCount, std::to_string(ivFileCount));
    return;
  }
  for (long i = 0; i < ivFileCount; ++i) {
    std::string fileName;
    if ((rc = readLineText(in, fileName)) != 0)
      return;
    // The name line is read even when it is replaced, which keeps the stream in step with the
    // block.
    ivFileNames.push_back(dataFileName != nullptr ? dataFileName : fileName);
    if (ivCursorType == VEK_CT_0)
      ivFileBuffers.emplace_back(new char[kStreamBufferBytes]);
  }
  rc = readRecordLayout(in);
}

VEKDFileInput::~VEKDFileInput() {
  // The streams must be closed before the members go away, because they may still use the setvbuf
  // buffers held in ivFileBuffers.
  closeFiles();
  if (ivNumbers != static_cast<locale_t>(0))
    freelocale(ivNumbers);
}

short VEKDFileInput::readRecordLayout(std::istream& in) {
  // "recllen" selects text lines; otherwise "reclen" is required and records are plain bytes.
  ivLineRecords = VEKBuffer::checkOptionalToken(in, "recllen") ? 1 : 0;
  if (!ivLineRecords && !VEKBuffer::checkToken(in, "reclen", -2))
    return -2;
  short rc = vekReadNumber(in, "<record length>", ivRecordLength);
  if (rc < 0)
    return rc;
  // No record is longer than a data file may be; a larger length is a faulty block, not a request
  // for that much memory.
  if (ivRecordLength <= 0 || ivRecordLength > VEKDFileOutput::kMaxFileBytes)
    return raise(kMsgRecordLength, std::to_string(ivRecordLength));
  VEKBuffer::extend(ivRecordLength + 2);
  // Room for a line, its carriage return and the terminator.
  ivRecord.reset(new char[static_cast<size_t>(ivRecordLength) + 2]());
  if (!VEKBuffer::checkToken(in, "datafields", -2))
    return -2;
  long n = 0;
  if ((rc = vekReadNumber(in, "<number of data fields>", n)) < 0)
    return rc;
  for (long f = 0; f < n; ++f) {
    std::string name;
    // A positive code means the stream ended early; inside the field list that is turned into a
    // failure.
    if ((rc = readLineText(in, name)) != 0)
      return rc < 0 ? rc : -2;
    VEK_FieldType kind = VEK_FT_CATEGORICAL;
    VEK_Cardinality cardinality = 0;
    if ((rc = vekReadFieldKind(in, kind, cardinality)) < 0)
      return rc;
    long pieces = 0;
    if ((rc = vekReadNumber(in, "<number of pieces>", pieces)) < 0)
      return rc;
    // Each piece holds at least one byte of the record.
    if (pieces <= 0 || pieces > ivRecordLength)
      return raise(kMsgRecordLength, std::to_string(pieces));
    std::vector<long> first(static_cast<size_t>(pieces)), last(static_cast<size_t>(pieces));
    for (long p = 0; p < pieces; ++p) {
      if ((rc = vekReadNumber(in, "<first position>", first[p])) < 0 ||
          (rc = vekReadNumber(in, "<last position>", last[p])) < 0)
        return rc;
      // A piece must lie inside the record: the record buffer holds nothing beyond it.
      if (first[p] < 1 || last[p] < first[p] || last[p] > ivRecordLength)
        return raise(kMsgRecordLength, std::to_string(first[p]) + " " + std::to_string(last[p]));
    }
    auto* descr = new VEKDFileFieldDescr(first, last);
    short fieldRc = 0;
    VEKField* field = vekNewDescribedField(fieldRc, in, name.c_str(), kind, cardinality, descr);
    if (field == nullptr)
      return fieldRc;
    // The field gets its owner before fieldRc is looked at, so a field returned together with an
    // error is still freed. ivDescrs grows in the same step because getNextRecord2 pairs both
    // lists by index.
    ivOwnedFields.emplace_back(field);
    ivDescrs.push_back(descr);
    appendField(field);
    if (fieldRc < 0)
      return fieldRc;
  }
  return 0;
}

void VEKDFileInput::closeFiles() {
  for (FILE* f : ivFiles)
    if (f != nullptr)
      std::fclose(f);
  ivFiles.clear();
  // ivFile only points at one of the streams just closed, so it must not outlive them.
  ivFile = nullptr;
}

void VEKDFileInput::selectNumericLocale() {
  // Both open2 and rewind2 come here, so the object of the previous run is released first.
  if (ivNumbers != static_cast<locale_t>(0))
    freelocale(ivNumbers);
  ivNumbers = static_cast<locale_t>(0);
  // Thread-local locale objects: the process-wide locale is never switched.
  if (ivCursorType != VEK_CT_2)
    ivNumbers = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  // Reached for cursor type 2, and also when the environment's locale cannot be created.
  if (ivNumbers == static_cast<locale_t>(0))
    ivNumbers = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
}

short VEKDFileInput::positionFile(long i) {
  FILE* f = ivFiles[static_cast<size_t>(i)];
  const std::string& name = ivFileNames[static_cast<size_t>(i)];
  // fseek does not clear an earlier error flag, which is why rewind2 calls clearerr before this
  // method.
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::ferror(f)) {
    ivState = VEK_FAIL;
    return raise(kMsgFileInError, name);
  }
  if (ivFileOffset > 0 && VEKUFile::fseekLine(f, ivFileOffset) < 0) {
    ivState = VEK_FAIL;
    return raise(kMsgOffsetBeyondFile, name, std::to_string(ivFileOffset));
  }
  return 0;
}

short VEKDFileInput::open2() {
  selectNumericLocale();
  closeFiles();
  ivFileIndex = 0;
  long count = 0;
  for (long i = 0; i < ivFileCount; ++i) {
    const std::string& name = ivFileNames[static_cast<size_t>(i)];
    FILE* f = std::fopen(name.c_str(), ivLineRecords ? "r" : "rb");
    if (f == nullptr) {
      closeFiles();
      ivState = VEK_FAIL;
      return raise(kMsgCannotOpen, name);
    }
    ivFiles.push_back(f);
    // setvbuf must come before any other operation on the stream, so it precedes the seeks in
    // positionFile. Buffer i belongs to file i.
    if (ivCursorType == VEK_CT_0)
      std::setvbuf(f, ivFileBuffers[static_cast<size_t>(i)].get(), _IOFBF, kStreamBufferBytes);
    short rc = positionFile(i);
    if (rc < 0) {
      closeFiles();
      return rc;
    }
    if (ivCursorType == VEK_CT_0) {
      // The records after the skipped lines: measured from there to the end.
      const long start = std::ftell(f);
      long end = -1;
      if (start >= 0 && std::fseek(f, 0, SEEK_END) == 0)
        end = std::ftell(f);
      if (end < 0) {
        closeFiles();
        ivState = VEK_FAIL;
        return raise(kMsgFileSize, name);
      }
      if (std::fseek(f, start, SEEK_SET) != 0 || std::ferror(f)) {
        closeFiles();
        ivState = VEK_FAIL;
        return raise(kMsgFileInError, name);
      }
      // Whole records only: 1000 bytes after the offset with a record length of 80 count as 12,
      // and the last 40 bytes are ignored.
      count += (end - start) / ivRecordLength;
    }
  }
  // A negative limit means no limit. With 12 records counted, a limit of 10 gives 10 and a limit
  // of 20 gives 12. Other cursor types leave ivInputSize as it was.
  if (ivCursorType == VEK_CT_0)
    ivInputSize = ivRecordLimit >= 0 && ivRecordLimit < count ? ivRecordLimit : count;
  ivFile = ivFiles.empty() ? nullptr : ivFiles[0];
  ivState = VEK_OK;
  return 0;
}

int VEKDFileInput::readRecord() {
  if (ivFile == nullptr || !ivRecord)
    return 0; // no file, or a source made without a record layout
  char* record = ivRecord.get();
  if (ivLineRecords) {
    // Clearing the whole buffer makes pieces beyond the end of a short line come out empty instead
    // of showing the previous record.
    std::memset(record, 0, static_cast<size_t>(ivRecordLength) + 2);
    // One character more than the record length is allowed so that a full-length line can still
    // bring its carriage return.
    int n = VEKUFile::fscanLine(ivFile, record, static_cast<int>(ivRecordLength) + 1);
    if (n < 0) {
      // Longer than a record: the record is its first part, the rest of the line is dropped.
      int c = 0;
      while ((c = std::fgetc(ivFile)) != EOF && c != '\n') {
      }
      // The buffer is then taken as full: with length 10, n is 11 and record[10] is either the
      // carriage return or the first surplus character. Both are cut off below.
      n = static_cast<int>(ivRecordLength) + 1;
    }
    if (n > 0 && record[n - 1] == '\r')
      record[--n] = '\0';
    record[ivRecordLength] = '\0';
    // Characters found make a record even at the end of the file, so a last line without a newline
    // counts. Nothing read at the end of the file is no record.
    if (n > 0 || (!std::feof(ivFile) && !std::ferror(ivFile)))
      return 1; // an empty line inside the file is a record of blanks
    return std::ferror(ivFile) ? -1 : 0;
  }
  const size_t got = std::fread(record, 1, static_cast<size_t>(ivRecordLength), ivFile);
  if (got == static_cast<size_t>(ivRecordLength))
    return 1;
  if (std::ferror(ivFile))
    return -1;
  // The incomplete rest is dropped with a warning. Returning 0 lets advance go on with the next
  // file, so a record is never joined across two files.
  if (got > 0)
    VEKMsg::exception(1, VEK_COMP_DACC, kMsgPartialRecord, std::to_string(ivRecordLength).c_str());
  return 0;
}

int VEKDFileInput::nextFile() {
  if (++ivFileIndex >= static_cast<long>(ivFiles.size())) {
    // With no current file, readRecord keeps answering 0, so later calls stay at the end of the
    // sequence.
    ivFile = nullptr;
    return 0;
  }
  ivFile = ivFiles[static_cast<size_t>(ivFileIndex)];
  return 1;
}

int VEKDFileInput::advance() {
  for (;;) {
    // The loop lets files without a record be passed over, however many follow one another.
    const int r = readRecord();
    if (r == 1)
      return 1;
    if (r < 0) {
      ivState = VEK_FAIL;
      // ivFileIndex has not moved yet, so the message names the file that failed. The caller
      // learns of the failure through the 0 and ivState.
      raise(kMsgFileInError, ivFileNames[static_cast<size_t>(ivFileIndex)]);
      return 0;
    }
    if (!nextFile()) {
      ivState = VEK_END_OF_TABLE;
      return 0;
    }
  }
}

int VEKDFileInput::getNextRecord2() {
  if (ivState != VEK_OK)
    return 0;
  if (!advance())
    return 0;
  for (size_t i = 0; i < ivOwnedFields.size(); ++i)
    vekDecodeFieldText(ivOwnedFields[i].get(), ivDescrs[i], ivDescrs[i]->assemble(ivRecord.get()), ivNumbers);
  return 1;
}

int VEKDFileInput::skipRecord2(long n) {
  // Skipped records are read but not decoded, so the fields keep their earlier values. Reaching
  // the end before n records gives 0, with the state set by advance.
  for (long i = 0; i < n; ++i)
    if (!advance())
      return 0;
  return 1;
}

short VEKDFileInput::rewind2() {
  selectNumericLocale();
  // Every file is repositioned, not only the current one, since those already read stay open at
  // their end. ivInputSize keeps the value found by open2.
  for (long i = 0; i < static_cast<long>(ivFiles.size()); ++i) {
    std::clearerr(ivFiles[static_cast<size_t>(i)]);
    short rc = positionFile(i);
    if (rc < 0)
      return rc;
  }
  ivFileIndex = 0;
  ivFile = ivFiles.empty() ? nullptr : ivFiles[0];
  ivState = VEK_OK;
  return 0;
}

void VEKDFileInput::close2() {
  closeFiles();
  if (ivNumbers != static_cast<locale_t>(0))
    freelocale(ivNumbers);
  // Zero marks the locale as released; without it the destructor would free it a second time.
  ivNumbers = static_cast<locale_t>(0);
}

// ---- pipe input --------------------------------------------------------------------------------

VEKDPipeInput::VEKDPipeInput(short& rc, std::istream& in, const char* name, VEK_CursorType type) {
  // The base part is built by its default constructor, so the cursor type is set here, before it
  // decides on the stream buffer below.
  ivCursorType = type;
  setName(name);
  ivBaseTableType = VEK_TT_PIPE;
  if (!VEKBuffer::checkToken(in, "command", -2)) {
    rc = -2;
    return;
  }
  std::string command;
  if ((rc = readLineText(in, command)) != 0)
    return;
  // The command is kept as the only file name, which is where open2 finds the text for its
  // message.
  ivFileNames.push_back(command);
  ivFileCount = 1;
  if (type == VEK_CT_0)
    ivFileBuffers.emplace_back(new char[kStreamBufferBytes]);
  rc = readRecordLayout(in);
}

short VEKDPipeInput::open2() {
  closeFiles();
  ivState = VEK_FAIL;
  return raise(kMsgCannotOpen, ivFileNames.empty() ? std::string() : ivFileNames[0]);
}

short VEKDPipeInput::rewind2() {
  ivInputSize = ivRecordNumber;
  // close2 does nothing in this class and open2 has no path to success, so a rewind ends in
  // VEK_FAIL.
  close2();
  return open2();
}
