// Number texts of the parser's UTF-16 strings read in the C form without building system strings:
// PMML documents carry numbers by the million. The results are those of VEKString::asInteger and
// asRealC on the same text; texts with characters beyond ASCII are left to those conversions.
#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

//! The units [begin, end) as ASCII bytes in buffer; false when one is beyond ASCII or zero.
bool vekDOMAsciiText(const XMLCh* begin, const XMLCh* end, std::string& buffer);
//! A whole number as asInteger reads it: true when the whole text is one; value as the conversion gave it.
bool vekDOMTextToNumber(const std::string& text, long& value);
//! A real in the C form as asRealC reads it: true when the whole text is one; value as the conversion gave it.
bool vekDOMTextToNumber(const std::string& text, double& value);
