// The flat-file output cursor: record layout, data files with continuation at the size limit, and
// the parameter file that reads them back.
#include "db/records/flat_file_output.h"

#include <cstring>
#include <istream>
#include <sstream>

#include "common/buffer.h"
#include "common/file.h"
#include "common/message.h"

namespace {

// Writes field values as fixed-width text records, spread over as many data files as the size
// limit requires, and describes them so that they can be read back. The calls must come in order:
// initRecord keeps the fields, open2 fixes widths and buffers, putRecord2 formats and writes, and
// close2 ends the data and then writes the parameter file. The widths taken by open2 serve both
// the records and the positions in the description, so the two agree. ivDataFileNames collects
// each file opened, for that description.
constexpr long kMsgCannotWrite = 1004;
constexpr long kMsgFlatOutputCannotOpen = 2000;
constexpr long kMsgFlatOutputParFile = 2005;
constexpr long kMsgFlatOutputNoFields = 2037;
constexpr long kMsgTruncated = 2223;
constexpr size_t kOutputBufferBytes = 65536;

// The kind keywords of the parameter file by field kind.
const char* const kKindNames[] = {"cat", "cont", "discr-num", "", "num", "bin"};

const char* kindName(VEK_FieldType kind) {
  // Kind 3 has an empty entry, and kinds outside 0 to 5 also give an empty keyword.
  return kind >= 0 && kind <= 5 ? kKindNames[kind] : "";
}

}  // namespace

// One limit shared by all output cursors; putRecord2 reads it after each record, so a change also
// affects cursors already open.
long VEKDFileOutput::cvMaxFileBytes = VEKDFileOutput::kMaxFileBytes;

VEKDFileOutput::VEKDFileOutput(short& rc, const char* parFileName, std::istream& in, const char* name,
                               const char* dataFileName) {
  ivParFileName = parFileName != nullptr ? parFileName : "";
  ivName = name != nullptr ? name : "";
  rc = 0;
  if (dataFileName != nullptr) {
    ivDataFileName = dataFileName;
  } else {
    char* line = nullptr;
    rc = VEKBuffer::getLine(in, line, 1, 1);
    ivDataFileName = line != nullptr ? line : "";
    // The name has been copied by now, and delete[] accepts null, so this also serves the failed
    // read.
    delete[] line;
    if (rc > 0)
      rc = -2; // the stream ended before the name
  }
  ivStreamBuffer.reset(new char[kOutputBufferBytes]);
}

VEKDFileOutput::~VEKDFileOutput() {
  // Closing flushes through ivStreamBuffer, so it has to happen before the members are destroyed.
  if (ivFile != nullptr)
    std::fclose(ivFile);
}

std::string VEKDFileOutput::dataFileName(const char* base, long n) {
  std::string name = base != nullptr ? base : "";
  // For example "out.dat" with n = 2 gives "out.dat.2".
  return n <= 0 ? name : name + "." + std::to_string(n);
}

short VEKDFileOutput::initRecord(VEKArray<VEKField*>* fields) {
  const long count = fields != nullptr ? fields->getCount() : 0;
  if (count == 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgFlatOutputNoFields, "0");
  ivFieldArray = std::make_unique<VEKArray<VEKField*>>(nullptr, count < 2 ? 2 : count);
  // Only the pointers are copied; the fields themselves must live as long as the cursor uses them.
  for (long i = 0; i < count; ++i)
    ivFieldArray->add(fields->get(i));
  ivFields = ivFieldArray->at(0);
  ivFieldCount = count;
  return 0;
}

short VEKDFileOutput::openDataFile(const std::string& name, int exclusive) {
  ivFile = VEKUFile::openForWriting(name.c_str(), exclusive);
  if (ivFile == nullptr) {
    ivState = VEK_FAIL;
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgFlatOutputCannotOpen, name.c_str());
  }
  // One buffer serves all data files because the previous one is closed before the next is opened.
  std::setvbuf(ivFile, ivStreamBuffer.get(), _IOFBF, kOutputBufferBytes);
  ivBytesInFile = 0;
  return 0;
}

short VEKDFileOutput::open2(long n) {
  if (ivFieldCount == 0 || ivDataFileName.empty()) {
    ivState = VEK_CLOSED;
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgFlatOutputNoFields, "0");
  }
  ivMaxRecords = n;
  ivRecordsWritten = 0;
  ivTruncationReported = 0;
  ivWidths.clear();
  long widths = 0;
  long widest = 0;
  for (long i = 0; i < ivFieldCount; ++i) {
    const long width = ivFields[i]->getFieldWidth();
    ivWidths.push_back(width);
    widths += width;
    widest = width > widest ? width : widest;
  }
  // The length counts the values and the carriage return, the size also the line feed: widths 5
  // and 8 give 14 and 15.
  ivRecordLength = widths + 1;
  ivRecordSize = ivRecordLength + 1;
  ivRecordBuffer.reset(new char[static_cast<size_t>(ivRecordSize) + 1]);
  ivValueBuffer.reset(new char[static_cast<size_t>(widest) + 1]);
  // A reopened cursor starts its list again with the first name, and its continuation files again
  // with ".1".
  ivDataFileNames.assign(1, ivDataFileName);
  ivFileCounter = 1;
  ivState = VEK_OK;
  return openDataFile(ivDataFileName, 0);
}

short VEKDFileOutput::putRecord2() {
  if (ivState != VEK_OK)
    return -2;
  short result = 0;
  char* place = ivRecordBuffer.get();
  // Starting from blanks pads short values on the right: "12" in a width of 5 leaves three blanks.
  std::memset(place, ' ', static_cast<size_t>(ivRecordLength - 1));
  for (long i = 0; i < ivFieldCount; ++i) {
    const long width = ivWidths[static_cast<size_t>(i)];
    char* value = ivValueBuffer.get();
    // The value goes through a scratch buffer: the writer terminates it, which must not land
    // inside the record.
    const int n = ivFields[i]->formatValue(value, width + 1, ivOutputOption2);
    // A negative result means the value does not fit. The record is still written and the caller
    // gets 1, but only the first case after open2 is reported.
    if (n < 0) {
      if (!ivTruncationReported) {
        const char* text = ivFields[i]->getValueText();
        VEKMsg::exception(1, VEK_COMP_DACC, kMsgTruncated, ivFields[i]->getName(),
                          std::to_string(width).c_str(), text != nullptr ? text : "",
                          std::to_string(ivRecordsWritten).c_str());
        ivTruncationReported = 1;
      }
      result = 1;
    }
    const size_t length = std::strlen(value);
    std::memcpy(place, value, length < static_cast<size_t>(width) ? length : static_cast<size_t>(width));
    place += width;
  }
  // Carriage return and line feed on every platform: the record size counts both.
  *place++ = '\r';
  *place = '\n';
  if (VEKUFile::fwriteFixRecN(ivRecordBuffer.get(), static_cast<size_t>(ivRecordSize), 1, ivFile) != 1) {
    ivState = VEK_FAIL;
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgCannotWrite, ivDataFileNames.back().c_str());
    return -2;
  }
  ++ivRecordsWritten;
  ivBytesInFile += ivRecordSize;
  // The file is changed as soon as another record would not fit: with a limit of 100 and records
  // of 15 bytes, 6 records leave 10 bytes, so the next file is opened at once. It stays empty if
  // no record follows, which the flat-file input passes over.
  if (cvMaxFileBytes - ivBytesInFile < ivRecordSize) {
    const int closed = std::fclose(ivFile);
    // Cleared before the result is checked, since a stream must not be closed again by close2 or
    // the destructor even when fclose failed.
    ivFile = nullptr;
    if (closed != 0) {
      ivState = VEK_FAIL;
      VEKMsg::exception(-2, VEK_COMP_DACC, kMsgCannotWrite, ivDataFileNames.back().c_str());
      return -2;
    }
    // The suffix is added to the first name, not to the latest one, so the names run ".1", ".2"
    // and not ".1.2".
    ivDataFileNames.push_back(dataFileName(ivDataFileName.c_str(), ivFileCounter++));
    if (openDataFile(ivDataFileNames.back(), 1) < 0)
      return -2;
  }
  return result;
}

short VEKDFileOutput::close2() {
  short result = 0;
  const int closed = ivFile != nullptr ? std::fclose(ivFile) : 0;
  ivFile = nullptr;
  if (closed != 0) {
    ivState = VEK_FAIL;
    VEKMsg::exception(-2, VEK_COMP_DACC, kMsgCannotWrite, ivDataFileName.c_str());
    result = -2;
  } else {
    ivState = VEK_CLOSED;
  }
  if (ivParFileName.empty())
    return result;
  const short parRc = writeParFile();
  // A failed close of the data file is not hidden by a parameter file written successfully: result
  // stays -2.
  if (result == 0 || parRc == -2)
    return parRc;
  return result;
}

long VEKDFileOutput::firstPosition(long i) const {
  long first = 1;
  for (long j = 0; j < i; ++j)
    first += ivWidths[static_cast<size_t>(j)];
  return first;
}

short VEKDFileOutput::writeParFile() {
  std::stringstream out;
  out << std::string(39, ' ') << '\n' << ivName << '\n' << 0 << '\n' << ivDataFileNames.size() << '\n';
  for (const std::string& name : ivDataFileNames)
    out << name << '\n';
  out << ivRecordSize << '\n' << ivFieldCount << '\n';
  for (long i = 0; i < ivFieldCount; ++i) {
    const long first = firstPosition(i);
    out << ivFields[i]->getName() << '\n';
    ivFields[i]->writeFieldMnbFormat(out);
    out << 2 << ' ' << first << ' ' << first + ivWidths[static_cast<size_t>(i)] - 1 << '\n';
  }
  // The input description starts here; its offset goes over the placeholder of the first line.
  const std::string offset = std::to_string(static_cast<long>(out.tellp()));
  short rc = writeInputDescription(out, 0, -1, 0, 0);
  if (rc < 0)
    return rc;
  std::string text = out.str();
  // As many blanks are replaced as the number has digits, so the text keeps its length and the
  // offset stays true.
  text.replace(0, offset.size(), offset);
  FILE* f = VEKUFile::openForWriting(ivParFileName.c_str(), 0);
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write. It
  // also runs after a short write, so the stream is not left open.
  if (f != nullptr && std::fclose(f) != 0)
    ok = false;
  if (!ok)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgFlatOutputParFile, ivParFileName.c_str());
  return 0;
}

short VEKDFileOutput::writeInputDescription(std::iostream& out, int withOffset, long maxRecords,
                                            long lineBase, int writerOption) {
  out << "datatype QOBFILE\n";
  std::streampos placeholder = -1;
  if (withOffset) {
    out << "file-offset ";
    placeholder = out.tellp();
    // The line number is known only once the description is complete, so 20 blanks keep its place.
    out << std::string(20, ' ') << '\n' << "max-nb-records " << maxRecords << '\n';
  }
  out << "datafiles " << ivDataFileNames.size() << '\n';
  for (size_t i = 0; i < ivDataFileNames.size(); ++i)
    out << (withOffset && i == 0 ? std::string("this file") : ivDataFileNames[i]) << '\n';
  out << (withOffset ? "recllen " : "reclen ") << ivRecordSize << '\n' << "datafields " << ivFieldCount << '\n';
  for (long i = 0; i < ivFieldCount; ++i) {
    VEKField* field = ivFields[i];
    const long first = firstPosition(i);
    // Each field is written as a single piece with its first and last position, in the order
    // readRecordLayout expects.
    out << field->getName() << '\n'
        << kindName(field->getFieldType()) << ' ' << (field->getCardinality() != 0 ? "multiple" : "single")
        << " 1 " << first << ' ' << first + ivWidths[static_cast<size_t>(i)] - 1;
    field->writeParFormat(out, writerOption);
    out << '\n';
  }
  if (withOffset && out.good()) {
    const long line = VEKUFile::tellpLine(out) - lineBase;
    const std::streampos end = out.tellp();
    out.seekp(placeholder);
    out << line;
    // Returning to the end lets the caller append the records behind the description.
    out.seekp(end);
  }
  if (!out.good())
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgFlatOutputParFile, ivParFileName.c_str());
  return 0;
}
