// The three Array writers share one loop; they differ in the type name and in how one entry is
// written (a number by the XML writer's C-form formatting, a text quoted as character data).
#include "results/pmml_array.h"

#include "common/xml_ostream.h"

namespace {

void writeEntry(VEKUXMLostream& out, long value) { out.writePCDATA(value); }
void writeEntry(VEKUXMLostream& out, double value) { out.writePCDATA(value); }
void writeEntry(VEKUXMLostream& out, char* text) {
  out.writePCDATA("\"");
  out.writePCDATA(text ? text : "");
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
