// The data sample: writing records through a temporary flat file, appending the section to the
// result file (opened without following a symbolic link, never truncated), and reading samples
// back from the offsets of the file header.
#include "results/data_sample.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "common/file.h"
#include "common/message.h"
#include "common/number_text.h"
#include "fields/numeric_field.h"

namespace {

constexpr long kMsgCannotOpen = 2000;
constexpr long kMsgNoOffsetsLine = 2006;
constexpr long kMsgResultFile = 2023;
constexpr long kMsgNoResultFile = 2024;
constexpr long kMsgCannotRead = 2038;
constexpr long kMsgNoInput = 2123;
constexpr long kMsgEmpty = 2124;
constexpr long kMsgNotInitialized = 2180;
constexpr long kMsgNoRoom = 2181;
const char* const kSectionKeyword = "VEK-DATA-SAMPLE-RESULT";
const char* const kSectionVersion = "2.0";
const char* const kOffsetsKeyword = "VEK-DATA-SAMPLE-OFFSETS";

short raise(long number, const char* a1 = nullptr, const char* a2 = nullptr) {
  return VEKMsg::exception(-2, VEK_COMP_DACC, number, a1, a2);
}

// Null entries become empty strings rather than being dropped, so the later arguments keep their
// positions. A null array gives no arguments.
std::vector<std::string> copyArgs(const VEKArray<char*>* args) {
  std::vector<std::string> copy;
  for (long i = 0; args != nullptr && i < args->getCount(); ++i)
    copy.emplace_back(args->get(i) != nullptr ? args->get(i) : "");
  return copy;
}

// One line of the section: a line break inside a text would shift every line after it.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

void writeMessage(std::ostream& out, long number, const std::vector<std::string>& args) {
  out << number << '\n' << args.size() << '\n';
  for (const std::string& a : args)
    out << oneLine(a) << '\n';
}

// The next line without its line end (and a carriage return before it).
bool nextLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line))
    return false;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

// ok stays 0 when no line could be read, so a missing line and one that vekStringToInteger rejects
// are reported alike.
bool nextNumber(std::istream& in, long& number) {
  std::string line;
  int ok = 0;
  if (nextLine(in, line))
    number = vekStringToInteger(line.c_str(), ok);
  return ok != 0;
}

bool readMessage(std::istream& in, long& number, std::vector<std::string>& args) {
  long count = 0;
  if (!nextNumber(in, number) || !nextNumber(in, count) || count < 0)
    return false;
  args.clear();
  std::string line;
  for (long i = 0; i < count; ++i) {
    if (!nextLine(in, line))
      return false;
    args.push_back(line);
  }
  return true;
}

// The offset base and the sample offsets of a result-file header; no token stays pending.
short readHeader(std::istream& in, long& base, int& basePresent, std::unique_ptr<VEKArray<long>>& offsets) {
  long type = 0;
  VEKArray<long>* read = nullptr;
  // Cleared before, so that no token of another stream is taken for this header, and after,
  // because callers go on to seek in the stream or to use another one.
  VEKBuffer::clearAuxBuffer();
  const short rc = VEKDResult::readResultHeaderValues(in, type, base, basePresent, read);
  offsets.reset(read);
  VEKBuffer::clearAuxBuffer();
  return rc;
}

}  // namespace

VEKDDataSample::VEKDDataSample() : VEKDResult(kResultType) {}

VEKDDataSample::VEKDDataSample(short& rc, const char* name, const char* resultFileName)
    : VEKDResult(kResultType) {
  ivSampleName = name != nullptr ? name : "";
  rc = resultFileName != nullptr && *resultFileName != '\0' ? updateResultFile(resultFileName)
                                                           : raise(kMsgNoResultFile);
}

// Reads the parts in the order sectionHead writes them. A failure sets rc and returns early with
// the members read so far, so rc has to be checked before the sample is used.
VEKDDataSample::VEKDDataSample(short& rc, std::istream& in, long offset, long offsetBase,
                               const char* resultFileName)
    : VEKDResult(kResultType) {
  rc = 0;
  if (resultFileName != nullptr && *resultFileName != '\0')
    updateResultFile(resultFileName);
  VEKBuffer::clearAuxBuffer();
  // Stored offsets count from the base: with base 2 and offset 118 the section starts after 120
  // lines, the count from which appendTo derived the offset.
  if (VEKUFile::seekgLine(in, offsetBase + offset) != 0 || !in.good()) {
    rc = raise(kMsgCannotRead, resultFileName);
    return;
  }
  if (!VEKBuffer::checkToken(in, kSectionKeyword, -2) || !VEKBuffer::checkToken(in, kSectionVersion, -2)) {
    rc = -2;
    return;
  }
  // The token checks stop after the version; the remainder of that line has to be consumed, or it
  // would be taken as the sample name.
  std::string rest;
  std::getline(in, rest);
  if (!nextLine(in, ivSampleName) || !readMessage(in, ivMessageNumber, ivMessageArgs) ||
      !readMessage(in, ivSecondMessageNumber, ivSecondMessageArgs)) {
    rc = raise(kMsgCannotRead, resultFileName);
    return;
  }
  if (!VEKBuffer::checkToken(in, "datatype", -2) || !VEKBuffer::checkToken(in, "QOBFILE", -2)) {
    rc = -2;
    return;
  }
  // The records follow the description in the result file itself; their numbers are in the C form.
  ivSampleInput = std::make_unique<VEKDFileInput>(rc, in, ivSampleName.c_str(), VEK_CT_2, resultFileName,
                                                  offsetBase);
  VEKBuffer::clearAuxBuffer();
}

VEKDDataSample::~VEKDDataSample() = default;

short VEKDDataSample::writeResultXML(VEKUXMLostream&) { return -2; }

short VEKDDataSample::loadResults(VEKDMemData, const VEKLangContext*) { return -2; }

// With a null samples array each section is still read and then discarded, so errors still show up
// in the result. When a section fails, the samples added before it stay in the array and belong to
// the caller.
short VEKDDataSample::loadDataSamples(const char* path, VEKArray<VEKDDataSample*>* samples) {
  if (path == nullptr || *path == '\0')
    return raise(kMsgNoResultFile);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    return raise(kMsgCannotRead, path);
  long base = 0;
  int basePresent = 0;
  std::unique_ptr<VEKArray<long>> offsets;
  short rc = readHeader(in, base, basePresent, offsets);
  if (rc < 0)
    return rc;
  if (samples != nullptr)
    samples->count = 0;
  for (long i = 0; offsets && i < offsets->getCount(); ++i) {
    auto sample = std::make_unique<VEKDDataSample>(rc, in, offsets->get(i), base, path);
    if (rc < 0)
      return rc;
    if (samples != nullptr)
      samples->add(sample.release());
  }
  return 0;
}

short VEKDDataSample::initialize(VEKArray<VEKField*>* fields) {
  if (getResultFile() == nullptr || *getResultFile() == '\0')
    return raise(kMsgNoResultFile);
  ivSampleOutput.reset();
  std::unique_ptr<char[]> dataFile(VEKUFile::newTempFileName("vekds"));
  if (!dataFile)
    return raise(VEKUError::errorId(), VEKUError::errorArg1(), VEKUError::errorArg2());
  // Registered before the output exists, so the error returns further down leave the file marked
  // for removal too.
  VEKUFile::atTheEndRemove(dataFile.get());
  short rc = 0;
  std::istringstream none;
  auto output = std::make_unique<VEKDFileOutput>(rc, nullptr, none, ivSampleName.c_str(), dataFile.get());
  if (rc < 0)
    return rc;
  output->setOutputOptions(1, 1);
  if ((rc = output->initRecord(fields)) < 0 || (rc = output->open(0)) < 0)
    return rc;
  // Set only once the record layout and the open have succeeded. Until then putRecord returns 0
  // and close raises kMsgNotInitialized.
  ivSampleOutput = std::move(output);
  return 0;
}

int VEKDDataSample::putRecord() {
  return ivSampleOutput && ivSampleOutput->putRecord2() >= 0 ? 1 : 0;
}

short VEKDDataSample::close() {
  if (!ivSampleOutput)
    return raise(kMsgNotInitialized, ivSampleName.c_str());
  const char* path = getResultFile();
  // Opened for reading and writing because the old content is read first and then extended. The
  // mode 0600 matters only when the file is created by this call.
  const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  FILE* file = fd >= 0 ? ::fdopen(fd, "r+b") : nullptr;
  if (file == nullptr) {
    // fdopen leaves the descriptor open when it fails. The :: is needed, as plain close would name
    // this class's own method.
    if (fd >= 0)
      ::close(fd);
    return raise(kMsgResultFile, path);
  }
  std::string content;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    content.append(buffer, n);
  short rc = std::ferror(file) ? raise(kMsgResultFile, path) : appendTo(file, content);
  if (std::fclose(file) != 0 && rc >= 0)
    rc = raise(kMsgResultFile, path);
  return rc;
}

// Runs after the output is closed, when the number of records is final. writeInputDescription gets
// the stored offset negated: base 2 and 120 lines before the section give -118.
std::string VEKDDataSample::sectionHead(long linesBefore, long offsetBase) {
  std::stringstream out;
  out << kSectionKeyword << ' ' << kSectionVersion << '\n' << oneLine(ivSampleName) << '\n';
  writeMessage(out, ivMessageNumber, ivMessageArgs);
  writeMessage(out, ivSecondMessageNumber, ivSecondMessageArgs);
  // "file-offset" counts from the offset base: the description's stream starts at linesBefore.
  ivSampleOutput->writeInputDescription(out, 1, ivSampleOutput->getRecordsWritten(),
                                        offsetBase - linesBefore, 1);
  return out.str();
}

// Works on a copy of the file's text to find the offsets line and the section's line number, makes
// its checks, and then writes the prefix, the changed offsets line, the section head and the
// records. The header and room checks come before the output is closed, so a refusal there writes
// nothing to the result file.
short VEKDDataSample::appendTo(FILE* file, const std::string& existing) {
  const char* path = getResultFile();
  std::string content = existing;
  std::string prefix; // written before the section: a fresh header or a missing line end
  if (content.empty()) {
    std::ostringstream header;
    writeResultHeader(header);
    prefix = header.str();
  } else if (content.back() != '\n') {
    prefix = "\n";
  }
  // From here content equals the file as it will be with the prefix in place, so positions and
  // line counts taken from it hold for the file.
  content += prefix;
  std::istringstream in(content);
  long base = 0;
  int basePresent = 0;
  std::unique_ptr<VEKArray<long>> offsets;
  short rc = readHeader(in, base, basePresent, offsets);
  if (rc < 0)
    return rc;
  const long lines = static_cast<long>(std::count(content.begin(), content.end(), '\n'));
  const long offset = lines - base;

  // The offsets line: its closing "0" becomes the offset and a new closing "0", in place.
  size_t start = 0;
  // Leaves start at the third line when the header has a base, else at the second.
  for (int i = 0; i < (basePresent ? 2 : 1) && start != std::string::npos; ++i)
    start = content.find('\n', start) + 1;
  const size_t end = content.find('\n', start);
  std::string line = content.substr(start, end - start);
  if (line.rfind(kOffsetsKeyword, 0) != 0)
    return raise(kMsgNoOffsetsLine);
  size_t usable = line.size();
  if (usable > 0 && line[usable - 1] == '\r')
    --usable;
  // Finds the closing 0. If it sits at index 25 of a line with 40 usable characters, "118 0" takes
  // 25 to 29; the test asks for at least 31 usable characters, so one blank or more stays behind
  // the new 0. A carriage return at the end is not counted as usable and keeps its place.
  const size_t last = line.find_last_not_of(' ', usable - 1);
  const std::string grown = std::to_string(offset) + " 0";
  if (last + 1 + grown.size() > usable)
    return raise(kMsgNoRoom, ivSampleName.c_str(), path);

  // The records are complete before anything of the sample reaches the result file.
  rc = ivSampleOutput->close();
  if (rc < 0)
    return rc;
  // As many characters go out as come in, so the line keeps its length and can be overwritten
  // without moving the bytes after it.
  line.replace(last, grown.size(), grown);
  const std::string head = sectionHead(lines, base);
  // The prefix goes first because in a new file the offsets line is part of it and must exist
  // before it is overwritten. The && chain stops at the first failing step.
  bool ok = std::fseek(file, 0, SEEK_END) == 0 &&
            std::fwrite(prefix.data(), 1, prefix.size(), file) == prefix.size() &&
            std::fseek(file, static_cast<long>(start), SEEK_SET) == 0 &&
            std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
            std::fseek(file, 0, SEEK_END) == 0 &&
            std::fwrite(head.data(), 1, head.size(), file) == head.size();
  for (const std::string& name : ivSampleOutput->getDataFileNames()) {
    if (!ok)
      break;
    FILE* data = std::fopen(name.c_str(), "rb");
    if (data == nullptr)
      return raise(kMsgCannotOpen, name.c_str());
    char buffer[65536];
    for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, data)) > 0;)
      ok = std::fwrite(buffer, 1, n, file) == n;
    ok = ok && !std::ferror(data);
    std::fclose(data);
  }
  if (!ok || std::fflush(file) != 0)
    return raise(kMsgResultFile, path);
  return rc;
}

void VEKDDataSample::setMessage(long number, const VEKArray<char*>* args) {
  ivMessageNumber = number;
  ivMessageArgs = copyArgs(args);
}

void VEKDDataSample::setSecondMessage(long number, const VEKArray<char*>* args) {
  ivSecondMessageNumber = number;
  ivSecondMessageArgs = copyArgs(args);
}

void VEKDDataSample::getMessageText(VEKString& text) const {
  const char* a[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (size_t i = 0; i < ivMessageArgs.size() && i < 5; ++i)
    a[i] = ivMessageArgs[i].c_str();
  text = VEKMsg::getMessage(ivMessageNumber, VEKString(""), a[0], a[1], a[2], a[3], a[4]);
}

VEKArray<VEKCategoricalField*>* VEKDDataSample::getSampleCategoricalFields() const {
  return ivSampleInput ? ivSampleInput->getAllCategoricalFields() : nullptr;
}

VEKArray<VEKNumericField*>* VEKDDataSample::getSampleNumericFields() const {
  return ivSampleInput ? ivSampleInput->getAllNumericFields() : nullptr;
}

// Both results stay null until everything has succeeded; before that the matrices are held by
// smart pointers and freed on an error return.
short VEKDDataSample::readIntoMatrices(VEKMatrix<VEKString>*& categorical, VEKMatrix<double>*& numeric) {
  categorical = nullptr;
  numeric = nullptr;
  if (!ivSampleInput)
    return raise(kMsgNoInput, ivSampleName.c_str());
  short rc = ivSampleInput->open();
  if (rc < 0)
    return rc;
  // Numbers in the C form leave the size uncounted: the sample states how many records it holds.
  long size = ivSampleInput->getInputSize();
  if (size < 0)
    size = ivSampleInput->getRecordLimit();
  if (size <= 0) {
    ivSampleInput->close();
    return raise(kMsgEmpty, ivSampleName.c_str());
  }
  std::unique_ptr<VEKArray<VEKCategoricalField*>> cats(ivSampleInput->getAllCategoricalFields());
  std::unique_ptr<VEKArray<VEKNumericField*>> nums(ivSampleInput->getAllNumericFields());
  const long nc = cats ? cats->getCount() : 0;
  const long nn = nums ? nums->getCount() : 0;
  std::unique_ptr<VEKMatrix<VEKString>> texts;
  std::unique_ptr<VEKMatrix<double>> reals;
  long made = 0;
  // The comma runs the construction first and then tests made, which the constructor sets; a
  // nonzero value is raised as the message number. Without categorical fields no matrix is made.
  if (nc > 0 && (texts = std::make_unique<VEKMatrix<VEKString>>(made, size, nc, VEKString(""), 0), made != 0))
    rc = raise(made);
  if (rc == 0 && nn > 0 && (reals = std::make_unique<VEKMatrix<double>>(made, size, nn, 0.0, 0), made != 0))
    rc = raise(made);
  // Matrix rows and columns count from 1, the field arrays from 0. If the input ends before size
  // records, the remaining rows keep their initial empty texts and 0.0.
  for (long r = 1; rc == 0 && r <= size && ivSampleInput->getNextRecord(); ++r) {
    for (long j = 0; j < nc; ++j) {
      const char* text = nullptr;
      cats->get(j)->getValueText(text);
      texts->setValue(r, j + 1, VEKString(text != nullptr ? text : ""));
    }
    for (long j = 0; j < nn; ++j)
      reals->setValue(r, j + 1, nums->get(j)->getValueReal());
  }
  // Closed before rc is tested, so the error path closes the input too.
  ivSampleInput->close();
  if (rc < 0)
    return rc;
  categorical = texts.release();
  numeric = reals.release();
  return 0;
}
