// The checked number reading of document attributes over the checked conversions of the system
// strings, and the warning that names an attribute whose text they refuse.
#include "xmldoc/number_attribute.h"

#include <climits>
#include <string>

#include "common/component.h"
#include "common/message.h"

namespace {

constexpr long kMsgBadNumber = 1185;

} // namespace

bool vekXMLReadNumber(const VEKString& text, double& value) {
  int ok = 0;
  double read = text.asRealC(ok); // refuses words, hexadecimal, infinite and NaN forms and overflow
  if (!ok)
    return false;
  value = read;
  return true;
}

bool vekXMLReadNumber(const VEKString& text, long& value) {
  int ok = 0;
  long read = text.asInteger(ok); // a whole number in the 32-bit range only
  if (!ok || read < INT_MIN || read > INT_MAX)
    return false;
  value = read;
  return true;
}

bool vekXMLReadNumber(const VEKString& text, int& value) {
  long read = 0;
  if (!vekXMLReadNumber(text, read))
    return false;
  value = static_cast<int>(read);
  return true;
}

void vekXMLReportBadNumber(const char* element, const char* attribute, const VEKString& text) {
  VEKMsg::exception(1, VEK_COMP_MODELING, kMsgBadNumber, element, attribute, text.c_str());
}
