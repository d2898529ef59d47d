// Readers shared by the lookup tables of the parameter file.
#include "db/records/mapping_stream.h"

#include "common/buffer.h"
#include "db/records/input_description.h"

short vekReadMappingSource(std::istream& in, std::unique_ptr<VEKDataSourceInput>& source) {
  VEKDataSourceInput* read = nullptr;
  const short rc = vekReadInputDescription(in, read, VEK_CT_1);
  source.reset(read);
  return rc < 0 ? rc : 0;
}

short vekReadNameLine(std::istream& in, std::unique_ptr<char[]>& line) {
  char* text = nullptr;
  const short rc = VEKBuffer::getLine(in, text, 1, 1);
  line.reset(text);
  return rc > 0 ? -2 : rc; // a warning here means the input ended
}

short vekReadKeywordLine(std::istream& in, const char* keyword, std::unique_ptr<char[]>& name) {
  if (!VEKBuffer::checkToken(in, keyword, -2))
    return -2;
  return vekReadNameLine(in, name);
}
