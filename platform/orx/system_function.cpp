// The ORX system function (see system_function.h): the machine performance factor of the embedded
// server, a constant unless the environment names another one.
#include "platform/orx/system_function.h"

#include <cstdlib>
#include <cstring>

namespace {

float machineFactor() {
  const char* text = std::getenv("ORX_MACHINE_FACTOR");
  if (text != nullptr) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end != text && *end == '\0' && value > 0.0f && value < 1e30f)
      return value;
  }
  return SQLFX_DEFAULT_MACHINE_FACTOR;
}

int32_t answer(void* ca, int32_t sqlcode) {
  if (ca != nullptr) {
    std::memset(ca, 0, SQLFX_CA_SIZE);
    std::memcpy(ca, "SQLCA   ", 8);
    const int32_t size = SQLFX_CA_SIZE;
    std::memcpy(static_cast<char*>(ca) + 8, &size, sizeof size);
    std::memcpy(static_cast<char*>(ca) + 12, &sqlcode, sizeof sqlcode);
  }
  return sqlcode;
}

} // namespace

extern "C" int32_t sqlfxsys(int32_t type, void* request, void* ca) {
  auto* block = static_cast<sqlfx_factor_request*>(request);
  if (type != SQLFX_REQUEST_TYPE_SYSTEM || block == nullptr || block->code != SQLFX_MACHINE_FACTOR ||
      block->factor == nullptr)
    return answer(ca, -1);
  *block->factor = machineFactor();
  return answer(ca, 0);
}
