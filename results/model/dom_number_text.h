// Number texts of the parser's UTF-16 strings read in the C form without building system strings:
// PMML documents carry numbers by the million. The results are those of VEKString::asInteger and
// asRealC on the same text; texts with characters beyond ASCII are left to those conversions.
#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

//! The units [begin, end) as ASCII bytes in buffer; false when one is beyond ASCII or zero.
bool vekDOMAsciiText(const XMLCh* begin, const XMLCh* end, std::string& buffer);
//! Reads [begin, end) as asInteger reads a text: 1 when it is one whole number, 0 when it is not
//! (value as the conversion gave it), -1 when the text is not ASCII (value untouched).
int vekDOMTextToNumber(const XMLCh* begin, const XMLCh* end, long& value);
//! Reads [begin, end) as asRealC reads a text: 1, 0 or -1 as above.
int vekDOMTextToNumber(const XMLCh* begin, const XMLCh* end, double& value);
//! Reads [begin, end) as one C-form real, "nan", "inf" and "INF" included: true when the whole text
//! is one. A text just beyond the largest double, as the largest double rounded to 16 digits reads
//! ("1.797693134862316e+308"), stands for the largest double rather than for an overflow.
bool vekCRealText(const char* begin, const char* end, double& value);
