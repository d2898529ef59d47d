// How every number attribute of the data, settings and task documents, and every number held as the
// text of an element (matrix cells), is read, by the element classes and by the parameter readers
// alike: a plain finite number in the C form is taken; any other text (a word, a blank text, a
// hexadecimal, infinite or NaN form, a number beyond the range of its kind, a fraction for a whole
// number) is not replaced by a guess but ignored with warning 1185 naming the attribute.
#pragma once

#include "common/string.h"

//! A real attribute: true, with value, when text is a finite decimal number in the C form (blanks
//! around it allowed); otherwise false and value untouched.
bool vekXMLReadNumber(const VEKString& text, double& value);
//! A 32-bit attribute: true, with value, when text is a whole number in the 32-bit range ("12.0"
//! counts); otherwise false and value untouched.
bool vekXMLReadNumber(const VEKString& text, int& value);
//! The same for a whole number held in a long.
bool vekXMLReadNumber(const VEKString& text, long& value);
//! Warning 1185 (component 12): the attribute of the element holds text, which is no number of its
//! kind, and is ignored.
void vekXMLReportBadNumber(const char* element, const char* attribute, const VEKString& text);
