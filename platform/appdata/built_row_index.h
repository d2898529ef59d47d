// What the row-building functions know of the documents they wrote, offered to the readers of row
// documents in the same process: the row reader lives in another library, so the two meet through
// one C entry of vekappdata, looked up by the reader while that library is loaded. A reader asks
// with the bytes it was handed; only a document that is byte for byte one the calling thread built
// last has an index, and every other document is read from its text as it always is.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

//! One column element of a built document "<row>" elements "</row>", by offsets into its bytes.
//! A plain element is "<column name=\"NAME\">VALUE</column>" with nothing escaped in NAME and VALUE.
struct VEKBuiltRowElement {
  uint32_t start;       //!< of its "<column"; NAME follows the 14 bytes "<column name=\""
  uint32_t nameLength;  //!< of NAME as written
  uint32_t value;       //!< of VALUE (plain elements)
  uint32_t valueLength; //!< of VALUE (plain elements)
  uint32_t end;         //!< behind the element
  uint32_t flags;       //!< kVEKBuiltRow* bits
  double number;        //!< the value the text VALUE reads as, when kVEKBuiltRowNumber is set
};

//! The elements of one built document, in document order.
struct VEKBuiltRowIndex {
  uint32_t version; //!< kVEKBuiltRowIndexVersion of the library that wrote it
  uint32_t count;
  const VEKBuiltRowElement* elements;
};

//! The index of the document of length bytes at document when the calling thread built exactly that
//! document last, else null. Valid until the thread's next row-building call.
typedef const VEKBuiltRowIndex* (*VEKBuiltRowIndexFunction)(const char* document, size_t length);

} // extern "C"

//! The element holds something other than a plain value: the missing-value form or an escaped name
//! or value. Only its start and end are set.
inline constexpr uint32_t kVEKBuiltRowOther = 1;
//! number holds the value: VALUE is the shortest text of that finite double.
inline constexpr uint32_t kVEKBuiltRowNumber = 2;

inline constexpr uint32_t kVEKBuiltRowIndexVersion = 1;
//! The library (its soname) and its entry of the type VEKBuiltRowIndexFunction.
inline constexpr char kVEKBuiltRowIndexLibrary[] = "vekappdata.so";
inline constexpr char kVEKBuiltRowIndexEntry[] = "vekBuiltRowIndex";
