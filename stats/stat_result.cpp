// The statistics result base: file name, kinds and header record, and the messages of the writer and
// reader. Messages are raised on the thread's message object; without one the operations return -2.
#include "stats/stat_result.h"

#include <cstring>

#include "common/message.h"

namespace {

const char* const kKindTexts[] = {"",
                                  "STAT Correlation matrices result",
                                  "STAT Cross correlation result",
                                  "STAT Univariate curve result",
                                  "STAT Principal component analysis result",
                                  "STAT Factor analysis result",
                                  "STAT Linear regression result"};
constexpr long kKinds = 6;

constexpr long kNoFileName = 2024;
constexpr long kCannotWrite = 2023;
constexpr long kCannotRead = 2038;

//! Raises message number as an error of component DACC: its status, or -2 without a message object.
short raise(long number, const char* argument = nullptr) {
  if (!VEKMsg::instanceExists())
    return -2;
  return VEKMsg::exception(-2, VEK_COMP_DACC, number, argument);
}

} // namespace

VEKStatResult::VEKStatResult(short& status, const char* name) { status = setFileName(name); }

VEKStatResult::~VEKStatResult() { delete[] fileName; }

short VEKStatResult::setFileName(const char* name) {
  if (!name || !*name)
    return raise(kNoFileName);
  std::size_t n = std::strlen(name);
  char* copy = new char[n + 1];
  std::memcpy(copy, name, n + 1);
  delete[] fileName;
  fileName = copy;
  return 0;
}

const char* VEKStatResult::kindText(long kind) { return kind >= 1 && kind <= kKinds ? kKindTexts[kind] : ""; }

short VEKStatResult::writeHeader(VEKStatResultWriter& writer, long kind) {
  writer.writeString(kVekStatHeaderName, VEKString(kindText(kind)));
  if (!writer.fail())
    return 0;
  writer.close();
  return raise(kCannotWrite, fileName);
}

long VEKStatResult::readResultKind(VEKStatResultReader& reader) {
  VEKString name;
  if (!reader.readHeader(name) || std::strcmp(name.c_str(), kVekStatHeaderName) != 0)
    return 0;
  VEKString text;
  reader.readString(text);
  for (long kind = 1; kind <= kKinds; ++kind)
    if (std::strcmp(text.c_str(), kKindTexts[kind]) == 0)
      return kind;
  return 0;
}

namespace {

//! Opens a writer or reader on name: 0, or the status of message.
template <class Stream>
short openStream(Stream& stream, const char* name, long message) {
  if (!name || stream.open(name) != 0)
    return raise(message, name);
  return 0;
}

//! Closes a writer or reader whatever its state: 0, or the status of message when it had failed.
template <class Stream>
short closeStream(Stream& stream, const char* name, long message) {
  bool failed = stream.fail();
  stream.close();
  return failed ? raise(message, name) : 0;
}

} // namespace

short VEKStatResult::openWriter(VEKStatResultWriter& writer) { return openStream(writer, fileName, kCannotWrite); }

short VEKStatResult::closeWriter(VEKStatResultWriter& writer) { return closeStream(writer, fileName, kCannotWrite); }

short VEKStatResult::openReader(VEKStatResultReader& reader) { return openStream(reader, fileName, kCannotRead); }

short VEKStatResult::closeReader(VEKStatResultReader& reader) { return closeStream(reader, fileName, kCannotRead); }

long vekGetStatResultKind(const char* fileName) {
  VEKStatResultReader reader;
  if (reader.open(fileName) != 0)
    return 0;
  long kind = VEKStatResult::readResultKind(reader);
  reader.close();
  return kind;
}
