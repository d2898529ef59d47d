// The memory block in which documents and models pass between the large-object transfer, the
// stored-model container and the document layer: data pointer, length in bytes and a flag word.
// Who owns the bytes is said by the operation that hands the block over.
#pragma once

//! A block of bytes with its length and a flag word.
struct VEKDMemData {
  //! The bytes (not necessarily NUL-terminated).
  char* data = nullptr;
  //! Number of bytes at data.
  long length = 0;
  //! Flag word; 0 for blocks handed out by the headed model and the document layer.
  int flag = 0;
  //! When set, the document layer calls it with releaseOwner as soon as it has parsed the bytes into
  //! a document (or failed to), so that the owner can free a text that is larger than what is made
  //! of it; data is no longer valid after that. While it parses, the document layer gives the memory
  //! of the bytes it has read back to the system (their contents are gone). Set only on a block that
  //! is parsed once and that nothing else refers to.
  void (*release)(void* owner) = nullptr;
  //! The owner release is called with.
  void* releaseOwner = nullptr;
};
