// The block-wise text buffer of the PMML a result writes.
#include "results/model/pmml_text_buffer.h"

std::vector<VEKTextSpan> VEKPMMLTextBuffer::spans() const {
  std::vector<VEKTextSpan> out;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const bool last = i + 1 == blocks.size();
    out.push_back({reinterpret_cast<const uint8_t*>(blocks[i].get()),
                   last ? static_cast<size_t>(pptr() - pbase()) : kBlockBytes});
  }
  return out;
}

VEKPMMLTextBuffer::int_type VEKPMMLTextBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  // A failed allocation throws, as the string of a string stream would. The block is not cleared:
  // only what is written is ever read.
  blocks.emplace_back(new char[kBlockBytes]);
  char* block = blocks.back().get();
  setp(block, block + kBlockBytes);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}
