// Row-building calls taken as one: when a statement nests row-building calls through their document,
// DM_APPLDATA(DM_APPLDATA(DM_APPLDATA('A', a), 'B', b), 'C', c), the host may hand the whole run of
// calls to one entry of vekappdata instead of calling each entry in turn. The entry appends every
// column to the document it is building, checks each intermediate document as the single call would,
// and writes only the last document, so that no document is copied out or compared per call. The
// outcome is byte for byte and error for error that of the calls made one after the other; the host
// uses it only for steps it laid out exactly as for their single calls (the same argument buffers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/orx/sqludf.h"

extern "C" {

//! The name and value arguments of one call of a run, where the host laid them out for the call.
struct VEKRowColumnStep {
  const char* name;         //!< the VARCHAR name, NUL-terminated
  const void* value;        //!< a double (number forms) or a NUL-terminated VARCHAR (text forms)
  const int16_t* nameInd;   //!< null indicator of the name
  const int16_t* valueInd;  //!< null indicator of the value
  uint32_t capacity;        //!< the registered length of the call's result
  uint32_t text;            //!< nonzero: the text form of the value
  uint32_t constantName;    //!< nonzero: the name and its indicator stay as they are for every later run
  // The entry's own, for a constant name: what it learnt of the name once (its length, and whether it
  // holds a character to escape), so that it does not read the name again on every run.
  uint32_t nameKnown;       //!< nonzero: nameLength and nameSpecial hold the name's scan
  uint32_t nameLength;
  uint32_t nameSpecial;
};

//! How the entry at entry of this library builds rows: a sum of the kVEKRowColumn* bits, or 0 when
//! it is not a row-building entry that may be part of a run.
typedef uint32_t (*VEKRowColumnKindFunction)(const void* entry);

//! The run of count calls: the first adds steps[0] to the document of its call (the length bytes at
//! document, its indicator; a null document starts one), each next one adds its column to the document the call
//! before built. On success result (whose length word holds its capacity) holds the document of the
//! last call and *resultInd is 0. When a call fails, *failed is its index and sqlstate and message are
//! what that call writes (*resultInd -1); when it throws, *failed is its index as the exception leaves.
//! The entry may write the fields of the steps that are its own.
typedef void (*VEKRowColumnsFunction)(const char* document, size_t length, const int16_t* documentInd,
                                      VEKRowColumnStep* steps, size_t count, sqludf_lob* result,
                                      int16_t* resultInd, char* sqlstate, char* message, size_t* failed);

} // extern "C"

//! The entry takes a document as its first argument (else it starts one from its name and value).
inline constexpr uint32_t kVEKRowColumnDocument = 1;
//! The entry takes its value as text (else as a DOUBLE).
inline constexpr uint32_t kVEKRowColumnText = 2;
//! The entry takes and returns its document by value.
inline constexpr uint32_t kVEKRowColumnByValue = 4;

//! The entries of a library that offers runs.
inline constexpr char kVEKRowColumnKindEntry[] = "vekRowColumnKind";
inline constexpr char kVEKRowColumnsEntry[] = "vekRowColumns";
