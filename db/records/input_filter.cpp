// Forwarding of every record-source operation to the lower input. A filter over no lower input
// answers as an empty, closed source instead of dereferencing nothing.
#include "db/records/input_filter.h"

VEKInputFilter::VEKInputFilter(VEKDataInput* lower, long reserved)
    : ivLowerInput(lower), ivReserved(reserved) {
  if (lower != nullptr)
    appendFieldListsOf(*lower);
}

VEKInputFilter::~VEKInputFilter() {
  if (ivOwnsLowerInput)
    delete ivLowerInput;
}

VEK_TableType VEKInputFilter::getBaseTableType() const {
  return ivLowerInput ? ivLowerInput->getBaseTableType() : VEK_TT_FILE;
}

short VEKInputFilter::open() { return ivLowerInput ? ivLowerInput->open() : -2; }

long VEKInputFilter::getInputSize() { return ivLowerInput ? ivLowerInput->getInputSize() : -1; }

int VEKInputFilter::getNextRecord() { return ivLowerInput ? ivLowerInput->getNextRecord() : 0; }

int VEKInputFilter::skipRecord(long n) { return ivLowerInput ? ivLowerInput->skipRecord(n) : 0; }

VEK_State VEKInputFilter::getState() const {
  return ivLowerInput ? ivLowerInput->getState() : VEK_CLOSED;
}

short VEKInputFilter::rewind() { return ivLowerInput ? ivLowerInput->rewind() : -2; }

void VEKInputFilter::close() {
  if (ivLowerInput)
    ivLowerInput->close();
}

long VEKInputFilter::getRecordNumber() const {
  return ivLowerInput ? ivLowerInput->getRecordNumber() : 0;
}
