// Shared helpers of the document-layer tests: fixture documents read as bytes, parsing a text with a
// context, finding the i-th element of a tag name, and a message instance so that raised messages
// can be inspected.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "common/tests/test_support.h"
#include "results/model/dom_document.h"

//! The bytes of a fixture document.
inline std::string fixtureBytes(const std::string& name) {
  std::ifstream in(std::string(VEK_DOM_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

//! The block over a text (not copied).
inline VEKDMemData memData(const std::string& text) {
  VEKDMemData block;
  block.data = const_cast<char*>(text.data());
  block.length = static_cast<long>(text.size());
  return block;
}

//! A context over a converter (not owned) with the UTF-16BE flag and an encoding name.
inline VEKLangContext langContext(UConverter* converter, int isUTF16BE = 0, const char* encodingName = "") {
  VEKLangContext context;
  context.converter = converter;
  context.isUTF16BE = isUTF16BE;
  context.encodingName = VEKString(encodingName);
  return context;
}

//! The i-th element (from 0, document order) of a tag name, or null.
inline DOM_Node nthElement(const VEKDOMDocument& doc, const char* tag, int i = 0) {
  DOM_NodeList list = nullptr;
  if (doc.getElementsByTagName(doc.getDocumentElement(), tag, list) < 0)
    return nullptr;
  if (std::string(tag) == doc.DOMStringToVEKString(doc.getDocumentElement()->getTagName()).c_str())
    return i == 0 ? doc.getDocumentElement() : (list ? list->item(i - 1) : nullptr);
  return list ? list->item(i) : nullptr;
}

//! A real as the tables write it (15 significant digits).
inline std::string realText(double v) {
  char text[40];
  snprintf(text, sizeof text, "%.15g", v);
  return text;
}

//! The entries of an array joined by "|"; "null" for no array.
template <class T>
std::string joined(const VEKArray<T>* array) {
  if (!array)
    return "null";
  std::string text;
  for (int32_t i = 0; i < array->count; ++i) {
    if (i)
      text += "|";
    if constexpr (std::is_same_v<T, double>)
      text += realText(array->items[i]);
    else if constexpr (std::is_same_v<T, long>)
      text += std::to_string(array->items[i]);
    else
      text += static_cast<const char*>(array->items[i]);
  }
  return text;
}

//! Deletes an array the readers made, with its C-text entries.
template <class T>
void deleteArray(VEKArray<T>* array) {
  if constexpr (std::is_same_v<T, char*>) {
    for (int32_t i = 0; array && i < array->count; ++i)
      delete[] array->items[i];
  }
  delete array;
}

//! A message instance for the test's thread and converters for UTF-8 and ISO-8859-1.
class DomTest : public MessageInstanceTest {
protected:
  void SetUp() override {
    MessageInstanceTest::SetUp();
    utf8 = VEKString::createConverter(VEKString("UTF-8"));
    latin1 = VEKString::createConverter(VEKString("ISO-8859-1"));
  }
  void TearDown() override {
    VEKString::deleteConverter(utf8);
    VEKString::deleteConverter(latin1);
    MessageInstanceTest::TearDown();
  }
  //! Parses text with the context; the status.
  short parse(const std::string& text, const VEKLangContext& context, VEKDOMDocument& out, int validate = 0) {
    return VEKDOMDocument::parseDocument(memData(text), validate, &context, out);
  }
  //! Parses text read as UTF-8 into out; fails the test when the parse does not give 0.
  void parseUTF8(const std::string& text, VEKDOMDocument& out) {
    ASSERT_EQ(parse(text, langContext(utf8), out), 0) << text;
  }

  UConverter* utf8 = nullptr;
  UConverter* latin1 = nullptr;
};
