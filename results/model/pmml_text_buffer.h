// The text a result writes for a headed model, kept in blocks of a fixed size as it is written: a
// model text of many megabytes is never copied while it grows, and the headed model converts it
// block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <vector>

//! A piece of text: bytes and their number.
struct VEKTextSpan {
  const uint8_t* bytes;
  size_t length;
};

//! Asks for large pages over the whole large pages inside the block, where the system offers them on
//! request. A fresh block of hundreds of megabytes written once costs more in the faults that map
//! its 4 KB pages than in the writing; a hint only, what the block holds is the same either way.
void vekAdviseLargePages(void* block, size_t bytes);

//! A stream buffer that only collects what is written into it.
class VEKPMMLTextBuffer : public std::streambuf {
public:
  VEKPMMLTextBuffer() = default;
  VEKPMMLTextBuffer(const VEKPMMLTextBuffer&) = delete;
  VEKPMMLTextBuffer& operator=(const VEKPMMLTextBuffer&) = delete;

  //! The text written so far, in order, one span per block.
  std::vector<VEKTextSpan> spans() const;

  //! The size of a block: several large pages (see vekAdviseLargePages).
  static constexpr size_t kBlockBytes = size_t(8) << 20;

protected:
  int_type overflow(int_type c) override;

private:
  std::vector<std::unique_ptr<char[]>> blocks;
};
