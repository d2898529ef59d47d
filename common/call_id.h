// The id of one stored-procedure call: 19 raw bytes given by the caller, the key of the call's rows
// in the error and progress tables. SQL functions, console programs and the command variants of
// the procedures have a null call id (all zero bytes).
#pragma once

class VEKCallId {
public:
  //! Number of bytes of a call id.
  static constexpr unsigned SIZE = 19;

  //! A null call id.
  VEKCallId();
  //! Copies the first 19 bytes at bytes; a null pointer gives a null call id.
  explicit VEKCallId(unsigned char* const bytes);
  //! The 19 bytes, or null when the call id is null.
  const unsigned char* getCallId() const;
  //! True when the call id is null.
  bool isNull() const { return nullFlag != 0; }

private:
  unsigned char id[SIZE];
  int nullFlag;
};
