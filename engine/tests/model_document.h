// Reading a stored model's document in the tests: the attributes of its tags.
#pragma once

#include <cstddef>
#include <string>

namespace engine_test {

//! The value of attribute name in the tag that starts at at in text ("" when the tag has none).
inline std::string attributeOf(const std::string& text, size_t at, const std::string& name) {
  const size_t end = text.find('>', at);
  const size_t found = text.find(" " + name + "=\"", at);
  if (found == std::string::npos || found > end)
    return "";
  const size_t open = found + name.size() + 3;
  return text.substr(open, text.find('"', open) - open);
}

} // namespace engine_test
