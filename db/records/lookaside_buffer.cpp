// Spooling and replaying records of the look-aside buffer. A write error that stdio holds back in
// its buffer shows at the latest when the writing pass ends (the file is flushed there), so a full
// disk always fails the filter before a replay could read a short file.
#include "db/records/lookaside_buffer.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "fields/categorical_field.h"
#include "common/component.h"
#include "common/file.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/field_record.h"

namespace {

// Each spool moves through its states in one order: its fields are set, its file is made, one pass
// writes it and later passes replay it. open() and rewind() both go through startPass(), the one
// place where a created file starts to be written and a written one starts to be replayed.
// getNextRecord() then takes a record either from the lower source, copying it to the input spool,
// or from the files alone. Both spools share one record buffer and are kept in step through
// ivRecordsRead. Once an error code is in ivStatus, reading and skipping return 0.
constexpr long kMsgFieldsTwice = 2333;        // updatable: 2334
constexpr long kMsgUpdatableOutOfStep = 2335; // warning
constexpr long kMsgSizeUnknown = 2336;        // updatable: 2337
constexpr long kMsgNotCreated = 2338;
constexpr long kMsgLookasideNoFields = 2340;
constexpr long kMsgPassNotBegun = 2343; // updatable: 2344
constexpr long kMsgNoDirectory = 2345;
constexpr long kMsgRead = 2346;   // updatable: 2347
constexpr long kMsgWrite = 2348;  // updatable: 2349
constexpr long kMsgRewind = 2350; // updatable: 2351
constexpr long kMsgOutOfStep = 2352;
constexpr long kMsgMoreThanSize = 2353;
constexpr long kMsgFewerThanSize = 2354;

// Four hex digits at least, so errno 28 becomes "0x001c"; 16 bytes also hold the longest case of
// eight digits.
std::string errnoText(int e) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(e));
  return text;
}

}  // namespace

VEKLookasideBuffer::VEKLookasideBuffer(VEKDataInput* input, const char* directory)
    : VEKInputFilter(input, 0), ivDirectory(directory != nullptr ? directory : "") {}

VEKLookasideBuffer::~VEKLookasideBuffer() {
  closeSpool(ivInputBuffer);
  closeSpool(ivUpdatableBuffer);
}

short VEKLookasideBuffer::fail(long code, long message, const Spool* spool, short severity) {
  // errno is copied before anything else, since building the message texts could change it.
  const int e = errno;
  // The codes are or-ed but are not single bits: 1 and 4 together read as 5, the read error.
  // failed() therefore only asks whether the low byte is non-zero.
  ivStatus |= code;
  if (spool == nullptr)
    return VEKMsg::exception(severity, VEK_COMP_DACC, message);
  return VEKMsg::exception(severity, VEK_COMP_DACC, message, spool->path.c_str(),
                           errnoText(e).c_str());
}

long VEKLookasideBuffer::askInputSize() {
  // The base method is called by name because this class's own getInputSize() would answer from
  // ivInputSize instead of asking the lower source.
  ivInputSize = VEKInputFilter::getInputSize();
  return ivInputSize;
}

short VEKLookasideBuffer::setInputBufferFields(VEKArray<VEKNumericField*>* numeric,
                                               VEKArray<VEKCategoricalField*>* categorical) {
  return setFields(ivInputBuffer, numeric, categorical);
}

short VEKLookasideBuffer::setInputBufferFields(VEKArray<VEKNumericField*>* continuous,
                                               VEKArray<VEKNumericField*>* discreteNumeric,
                                               VEKArray<VEKCategoricalField*>* categorical) {
  // Continuous fields come before discrete ones, and this order becomes the order of the values in
  // the spool record.
  VEKArray<VEKNumericField*> numeric(nullptr, 2);
  numeric.append(continuous);
  numeric.append(discreteNumeric);
  return setFields(ivInputBuffer, &numeric, categorical);
}

short VEKLookasideBuffer::setUpdatableBufferFields(VEKArray<VEKNumericField*>* numeric,
                                                   VEKArray<VEKCategoricalField*>* categorical) {
  return setFields(ivUpdatableBuffer, numeric, categorical);
}

short VEKLookasideBuffer::setFields(Spool& spool, VEKArray<VEKNumericField*>* numeric,
                                    VEKArray<VEKCategoricalField*>* categorical) {
  // A spool takes its fields only while it is not in use, so it must be closed before it can get
  // others. A second call puts an error code in ivStatus and so stops the whole filter.
  if (spool.state != NOT_IN_USE)
    return fail(VEK_LB_FIELDS_TWICE, messageOf(spool, kMsgFieldsTwice, kMsgFieldsTwice + 1), nullptr);
  spool.fields = VEKArray<VEKField*>(nullptr, 2);
  for (long i = 0; numeric != nullptr && i < numeric->getCount(); ++i)
    spool.fields.add(numeric->get(i));
  for (long i = 0; categorical != nullptr && i < categorical->getCount(); ++i)
    spool.fields.add(categorical->get(i));
  spool.state = FIELDS_SET;
  // With the size unknown (-1) the spool stays in FIELDS_SET, which is the state open() looks for
  // when it makes the files still due.
  if (askInputSize() == -1) {
    VEKMsg::exception(0, VEK_COMP_DACC, messageOf(spool, kMsgSizeUnknown, kMsgSizeUnknown + 1));
    return 1; // the file is made at open
  }
  const short rc = createFile(spool);
  if (rc < 0)
    return rc;
  if (spool.updatable && ivInputSize > 0 && ivInputSize < getRecordNumber())
    return VEKMsg::exception(1, VEK_COMP_DACC, kMsgUpdatableOutOfStep);
  return 0;
}

void VEKLookasideBuffer::sizeRecordBuffer() {
  // The input record comes first and the updatable one right behind it. Two numeric fields and one
  // categorical field in the input spool take 2 * 8 + 4 = 20 bytes, so the updatable record starts
  // at 20. This runs again for each file made, because the offset moves when the input fields are
  // set after the updatable ones.
  ivInputBuffer.offset = 0;
  ivUpdatableBuffer.offset = static_cast<size_t>(ivInputBuffer.recordLength);
  const long total = ivInputBuffer.recordLength + ivUpdatableBuffer.recordLength;
  if (total == 0)
    VEKMsg::exception(1, VEK_COMP_DACC, kMsgLookasideNoFields);
  ivRecordBuffer.resize(static_cast<size_t>(total));
}

short VEKLookasideBuffer::createFile(Spool& spool) {
  spool.recordLength = vekFieldRecordLength(spool.fields);
  sizeRecordBuffer();
  if (ivDirectory.empty())
    VEKMsg::exception(0, VEK_COMP_DACC, kMsgNoDirectory);
  // Without a name: the spool ends with its stream, and with the process however the process ends.
  std::string name;
  spool.file = VEKUFile::newUnnamedTempFile(ivDirectory.c_str(), "LB", name);
  if (spool.file == nullptr) {
    // errno is saved before the directory text is built. fail() is not used here because the spool
    // has no path yet, so the message names the directory instead.
    const int e = errno;
    ivStatus |= VEK_LB_NOT_CREATED;
    const std::string where =
        !ivDirectory.empty() ? ivDirectory : std::string(VEKUFile::getTempDirectory().c_str());
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNotCreated, where.c_str(), errnoText(e).c_str());
  }
  spool.path = name;
  spool.state = FILE_OPEN;
  return 0;
}

void VEKLookasideBuffer::closeSpool(Spool& spool) {
  // A spool without a file is accepted, so closing twice does no harm. The reset to NOT_IN_USE is
  // what lets setFields() accept the spool again.
  if (spool.file != nullptr)
    VEKUFile::fcloseFixRec(spool.file);
  spool.file = nullptr;
  spool.path.clear();
  spool.fields = VEKArray<VEKField*>(nullptr, 2);
  spool.recordLength = spool.position = spool.written = spool.records = 0;
  spool.state = NOT_IN_USE;
}

void VEKLookasideBuffer::startPass() {
  Spool& in = ivInputBuffer;
  Spool& upd = ivUpdatableBuffer;
  // The updatable spool needs exactly one record for each record read. With 100 read and 99
  // written, a replay would pair values with the wrong records, so the filter fails here.
  if (upd.state == WRITING && upd.written != ivRecordsRead) {
    fail(VEK_LB_OUT_OF_STEP, kMsgOutOfStep, nullptr);
    return;
  }
  // Kept for the comparison below, because ivInputSize is replaced by the counted number.
  const long reported = ivInputSize;
  bool inputSpooled = false;
  for (Spool* s : {&upd, &in}) {
    if (s->state != WRITING)
      continue;
    // The state changes only after the flush has worked, and the written count is saved as records
    // before the loop further down clears it.
    if (VEKUFile::fflushFixRec(s->file) < 0) {
      fail(VEK_LB_WRITE, messageOf(*s, kMsgWrite, kMsgWrite + 1), s);
      return;
    }
    s->state = REPLAY;
    s->records = s->written;
    inputSpooled = inputSpooled || s == &in;
  }
  if (inputSpooled) {
    if (reported >= 0 && in.records != reported) {
      const std::string written = std::to_string(in.records), size = std::to_string(reported);
      // A difference from the reported size gives only a message, and the count wins: with 100
      // reported and 98 spooled, the input size is 98 from here on.
      if (in.records < reported)
        VEKMsg::exception(0, VEK_COMP_DACC, kMsgFewerThanSize, written.c_str(), size.c_str());
      else
        VEKMsg::exception(1, VEK_COMP_DACC, kMsgMoreThanSize, written.c_str(), size.c_str());
    }
    ivInputSize = in.records;
  }
  for (Spool* s : {&in, &upd}) {
    s->position = 0;
    s->written = 0;
  }
  ivRecordsRead = 0;
  // -3 marks an empty spool that a replay has tried to read; the new pass starts without that
  // mark.
  if (ivInputSize == -3)
    ivInputSize = 0;
  for (Spool* s : {&in, &upd}) {
    if (s->state == REPLAY && VEKUFile::rewindFixRec(s->file) < 0) {
      fail(VEK_LB_REWIND, messageOf(*s, kMsgRewind, kMsgRewind + 1), s);
      return;
    }
    // This comes after the loop that ends the writing pass; otherwise a new file would go from
    // FILE_OPEN through WRITING to REPLAY in a single call.
    if (s->state == FILE_OPEN)
      s->state = WRITING;
  }
}

short VEKLookasideBuffer::open() {
  const short rc = VEKInputFilter::open();
  // -2 means the size was never asked for and -1 that it was unknown; it is asked for again now
  // that the lower source has been opened.
  if (ivInputSize == -2 || ivInputSize == -1) {
    if (askInputSize() == -1 && ivInputBuffer.state != NOT_IN_USE)
      VEKMsg::exception(0, VEK_COMP_DACC, kMsgSizeUnknown);
  }
  for (Spool* s : {&ivInputBuffer, &ivUpdatableBuffer}) {
    if (s->state != FIELDS_SET)
      continue;
    if (createFile(*s) < 0)
      return -2;
    const long number = getRecordNumber();
    if (s->updatable && number != 0 && number != ivInputSize)
      VEKMsg::exception(1, VEK_COMP_DACC, kMsgUpdatableOutOfStep);
  }
  // Must follow createFile(), as only a spool in FILE_OPEN is switched to writing.
  startPass();
  return rc;
}

long VEKLookasideBuffer::getInputSize() {
  if (ivInputSize == -3)
    return 0;
  if (ivInputSize >= 0)
    return ivInputSize;
  return VEKInputFilter::getInputSize();
}

int VEKLookasideBuffer::readRecord(Spool& spool) {
  if (spool.position >= spool.records) {
    // With no records, position equals records from the start, so the end can't be told from the
    // beginning. The mark -3 records that a read was tried, and getState() then reports the end of
    // the table.
    if (spool.records == 0)
      ivInputSize = -3;
    return 0;
  }
  char* record = recordOf(spool);
  if (VEKUFile::freadFixRecN(record, static_cast<size_t>(spool.recordLength), 1, spool.file) != 1) {
    fail(VEK_LB_READ, messageOf(spool, kMsgRead, kMsgRead + 1), &spool);
    return 0;
  }
  vekGetRecord(record, spool.fields);
  ++spool.position;
  return 1;
}

short VEKLookasideBuffer::writeRecord(Spool& spool) {
  char* record = recordOf(spool);
  vekPutRecord(record, spool.fields);
  // A spool without fields has records of length 0, for which a returned count other than 1 is not
  // an error.
  if (VEKUFile::fwriteFixRecN(record, static_cast<size_t>(spool.recordLength), 1, spool.file) != 1 &&
      spool.recordLength > 0)
    return fail(VEK_LB_WRITE, messageOf(spool, kMsgWrite, kMsgWrite + 1), &spool);
  ++spool.written;
  return 0;
}

int VEKLookasideBuffer::getNextRecord() {
  if (failed())
    return 0;
  // Both spools advance by one record per call, so the updatable values in the fields belong to
  // the same record as the input values.
  if (ivUpdatableBuffer.state == REPLAY && !readRecord(ivUpdatableBuffer))
    return 0;
  if (ivInputBuffer.state == REPLAY) {
    if (!readRecord(ivInputBuffer))
      return 0;
  } else {
    if (!VEKInputFilter::getNextRecord())
      return 0;
    if (ivInputBuffer.state == WRITING && writeRecord(ivInputBuffer) < 0)
      return 0;
  }
  ++ivRecordsRead;
  return 1;
}

int VEKLookasideBuffer::skipRecord(long n) {
  if (failed())
    return 0;
  if (n <= 0)
    return 1;
  Spool& in = ivInputBuffer;
  Spool& upd = ivUpdatableBuffer;
  if (in.state == REPLAY) {
    const long left = in.records - in.position;
    if (left <= 0) {
      if (in.records == 0)
        ivInputSize = -3;
      return 0;
    }
    // With 10 records, position 7 and n = 5, step is 3: the spools move to the end and the call
    // returns 0, because not all 5 could be skipped.
    const long step = n < left ? n : left;
    for (Spool* s : {&in, &upd}) {
      if (s->state != REPLAY)
        continue;
      // Checked before the seek, since a seek past the end of a file succeeds and would hide that
      // this spool is shorter.
      if (s->position + step > s->records) {
        fail(VEK_LB_OUT_OF_STEP, kMsgOutOfStep, nullptr);
        return 0;
      }
      if (VEKUFile::fseekFixRec(s->file, s->recordLength, step, SEEK_CUR) != 0) {
        fail(VEK_LB_READ, messageOf(*s, kMsgRead, kMsgRead + 1), s);
        return 0;
      }
      s->position += step;
    }
    ivRecordsRead += step;
    return step == n ? 1 : 0;
  }
  // In the writing pass skipped records must still be read one by one, or they would be absent
  // from every replay.
  if (in.state == WRITING) {
    for (long i = 0; i < n; ++i) {
      if (!VEKInputFilter::getNextRecord() || writeRecord(in) < 0)
        return 0;
      ++ivRecordsRead;
    }
    return 1;
  }
  const int rc = VEKInputFilter::skipRecord(n);
  if (rc)
    ivRecordsRead += n;
  return rc;
}

VEK_State VEKLookasideBuffer::getState() const {
  if (failed())
    return VEK_FAIL;
  // During a replay the lower source does not move, so its state says nothing about the position.
  // An empty spool counts as OK until the first attempt to read it.
  if (ivInputBuffer.state == REPLAY) {
    if (ivInputSize == -3)
      return VEK_END_OF_TABLE;
    const bool atEnd = ivInputBuffer.position >= ivInputBuffer.records;
    return atEnd && ivInputBuffer.records > 0 ? VEK_END_OF_TABLE : VEK_OK;
  }
  return VEKInputFilter::getState();
}

short VEKLookasideBuffer::rewind() {
  Spool& in = ivInputBuffer;
  // Saved now, because startPass() turns WRITING into REPLAY.
  const bool endsWritingPass = in.state == WRITING;
  if (endsWritingPass && !failed()) {
    // The records not read yet go into the spool too, so a replay holds the whole input.
    while (VEKInputFilter::getNextRecord())
      if (writeRecord(in) < 0)
        return -2;
  }
  // The rest spooled above was not added to ivRecordsRead, so the updatable spool is compared with
  // the records the caller received: 60 read and 60 written pass even if the input spool holds
  // 100.
  startPass();
  if (failed())
    return -2;
  if (in.state == NOT_IN_USE)
    return VEKInputFilter::rewind();
  // The lower source is rewound only after the pass that read it; later replays leave it alone.
  if (endsWritingPass)
    VEKInputFilter::rewind();
  return 0;
}

void VEKLookasideBuffer::close() {
  // The fields are dropped too, so a filter opened again passes records through until new fields
  // are set. ivStatus is kept.
  closeSpool(ivInputBuffer);
  closeSpool(ivUpdatableBuffer);
  VEKInputFilter::close();
}

long VEKLookasideBuffer::getRecordNumber() const {
  return ivInputBuffer.state == REPLAY ? ivRecordsRead : VEKInputFilter::getRecordNumber();
}

short VEKLookasideBuffer::writeRecordToUpdatableBuffer() {
  Spool& upd = ivUpdatableBuffer;
  if (upd.state == WRITING)
    return writeRecord(upd);
  // In a replay a record must have been read first, as it is the one to be overwritten.
  if (upd.state != REPLAY || upd.position == 0)
    return -2;
  // After record 5 is read the file stands behind it; one step back and one write leave it there
  // again, so position needs no change. The seek is also what stdio requires between a read and a
  // write on one stream.
  if (VEKUFile::fseekFixRec(upd.file, upd.recordLength, -1, SEEK_CUR) != 0)
    return fail(VEK_LB_WRITE, kMsgWrite + 1, &upd);
  char* record = recordOf(upd);
  vekPutRecord(record, upd.fields);
  // The flush is needed because the next call may read from this stream, which stdio allows only
  // after a flush or a seek.
  if (VEKUFile::fwriteFixRecN(record, static_cast<size_t>(upd.recordLength), 1, upd.file) != 1 ||
      VEKUFile::fflushFixRec(upd.file) < 0)
    return fail(VEK_LB_WRITE, kMsgWrite + 1, &upd);
  return 0;
}

short VEKLookasideBuffer::useBuffer(int use) {
  if (use == 0) {
    closeSpool(ivInputBuffer);
    closeSpool(ivUpdatableBuffer);
    return 0;
  }
  short rc = 0;
  for (Spool* s : {&ivInputBuffer, &ivUpdatableBuffer}) {
    // position moves only in a replay, so the first test finds a replay already under way. Both
    // cases give a message and leave the spools and ivStatus as they are.
    if ((s->state == WRITING || s->state == REPLAY) && s->position != 0)
      rc = VEKMsg::exception(1, VEK_COMP_DACC, kMsgUpdatableOutOfStep);
    else if (s->state == FIELDS_SET || s->state == FILE_OPEN)
      rc = VEKMsg::exception(1, VEK_COMP_DACC, messageOf(*s, kMsgPassNotBegun, kMsgPassNotBegun + 1),
                             "VEKLookasidebuffer::useBuffer()");
  }
  return rc;
}

void VEKLookasideBuffer::stopUpdatableBuffer() { closeSpool(ivUpdatableBuffer); }
