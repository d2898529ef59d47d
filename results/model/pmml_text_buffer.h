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

//! A stream buffer that only collects what is written into it.
class VEKPMMLTextBuffer : public std::streambuf {
public:
  VEKPMMLTextBuffer() = default;
  VEKPMMLTextBuffer(const VEKPMMLTextBuffer&) = delete;
  VEKPMMLTextBuffer& operator=(const VEKPMMLTextBuffer&) = delete;

  //! The text written so far, in order, one span per block.
  std::vector<VEKTextSpan> spans() const;

protected:
  int_type overflow(int_type c) override;

private:
  static constexpr size_t kBlockBytes = size_t(1) << 20;
  std::vector<std::unique_ptr<char[]>> blocks;
};
