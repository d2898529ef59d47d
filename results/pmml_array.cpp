// The three Array writers share one loop; they differ in the type name and in how one entry is
// written (a number by the XML writer's C-form formatting, a text quoted as character data).
#include "results/pmml_array.h"

#include <cmath>
#include <string>

#include "common/xml_ostream.h"

namespace {

void writeEntry(VEKUXMLostream& out, long value) { out.writePCDATA(value); }
// Non-finite reals in the forms of XML Schema's double, which the readers of other tools know.
void writeEntry(VEKUXMLostream& out, double value) {
  if (std::isnan(value))
    out.writePCDATA("NaN");
  else if (std::isinf(value))
    out.writePCDATA(value > 0 ? "INF" : "-INF");
  else
    out.writePCDATA(value);
}
// A double quote inside a text is written as a backslash and the quote, the form the Array readers
// (ours and other tools') take for a quote that does not end the entry.
void writeEntry(VEKUXMLostream& out, char* text) {
  out.writePCDATA("\"");
  std::string entry = text ? text : "";
  for (size_t at = entry.find('"'); at != std::string::npos; at = entry.find('"', at + 2))
    entry.insert(at, 1, '\\');
  out.writePCDATA(entry.c_str());
  out.writePCDATA("\"");
}

template <class T>
short writeArray(VEKUXMLostream& out, const VEKArray<T>* values, long minLength, const char* type) {
  if (!values)
    return -2;
  long n = values->count > minLength ? values->count : minLength;
  out.startElem("Array");
  out.writeAttr("n", n);
  out.writeAttr("type", type);
  for (long i = 0; i < n; ++i) {
    out.writePCDATA(" ");
    writeEntry(out, values->get(i));
  }
  out.endElem("Array");
  return 0;
}

} // namespace

short vekWriteIntArrayXML(VEKUXMLostream& out, const VEKArray<long>* values, long minLength) {
  return writeArray(out, values, minLength, "int");
}

short vekWriteRealArrayXML(VEKUXMLostream& out, const VEKArray<double>* values, long minLength) {
  return writeArray(out, values, minLength, "real");
}

short vekWriteStringArrayXML(VEKUXMLostream& out, const VEKArray<char*>* values, long minLength) {
  return writeArray(out, values, minLength, "string");
}
