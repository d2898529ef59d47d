// The frame every exported stored procedure of the engine runs in: the out-of-memory guard for the
// whole call, the code page taken from the server's database information, the body run under a
// handler for failed allocations, and the closing trace line. The procedures differ only in their
// bodies; the frame keeps the calling convention's common steps in one place.
#pragma once

#include <cstdint>
#include <new>

#include "common/locale.h"
#include "common/new_handler.h"
#include "common/string.h"

//! Declares an entry point the database server calls: C linkage, exported under its plain name.
#define VEK_STP_EXPORT extern "C" __attribute__((visibility("default")))

//! The CCSID of the server's database information: the 48-byte code-page block starts at byte 260;
//! its word at byte 8 when that is not 0, else its word at byte 0. 0 for a null pointer.
uint32_t vekStpCcsid(const void* dbinfo);

class VEKStpFrame {
public:
  //! Installs the out-of-memory guard for the call of exportName (kept, not copied); sqlState and
  //! msgText are the caller's buffers, which receive the report of an out-of-memory failure, which
  //! names the call memoryName when that is given (one procedure's line names it differently).
  VEKStpFrame(const char* exportName, const void* dbinfo, char* sqlState, char* msgText,
              const char* memoryName = nullptr);
  //! Puts the previous new-handler back.
  ~VEKStpFrame() = default;
  VEKStpFrame(const VEKStpFrame&) = delete;
  VEKStpFrame& operator=(const VEKStpFrame&) = delete;

  //! The CCSID of the database information.
  uint32_t ccsid() const { return ccsidValue; }
  //! The CCSID as decimal text: the code page of the call's objects (made by run, under the guard).
  const VEKString& codePage() const { return codePageText; }
  //! The thread's default locale.
  static const VEKLocale& locale() { return VEKString::getDefaultLocale(); }

  //! Runs body; everything it made is released before an out-of-memory failure is reported. True
  //! when body returned; false after an allocation failed: the line "Memory exception in " and the
  //! export name is traced (level 2) and SQLSTATE "38M01" with message 1003 goes to the caller, so
  //! that the failure never reads as success.
  template <class Body> bool run(Body&& body) {
    try {
      codePageText = VEKString::fromInt(static_cast<long>(ccsidValue));
      body();
      return true;
    } catch (const std::bad_alloc&) {
      outOfMemory();
      return false;
    }
  }

  //! Traces "Leaving " and the export name at level (left out when no memory is left for it).
  void leave(int level) const;

private:
  void outOfMemory();

  VEKNewHandler guard;
  const char* name;
  const char* memoryLineName;
  char* sqlStateBuffer;
  char* messageBuffer;
  uint32_t ccsidValue;
  VEKString codePageText;
};
