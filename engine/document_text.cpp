// The one sequence by which the engine's value classes read their document text.
#include "engine/document_text.h"

#include "common/component.h"
#include "engine/stp_trace.h"
#include "xmldoc/escape.h"

// The caller's own text is replaced when it was empty, so it matches the tree in doc afterwards.
// The attribute check runs only on a given text.
short vekStpReadDocument(const VEKDMBase& owner, VEKXMLDataMining& doc, VEKString& text, const char* defaultText,
                         bool traceResult) {
  if (text.empty()) {
    text = VEKString(defaultText);
  } else if (vekXMLCheckAttributeValues(text) != 0) {
    owner.exception(-2, VEK_COMP_MODELING, 1183);
    return -2;
  }
  short result = doc.parse(text);
  if (traceResult)
    vekStpTrace(4, VEKString("Parse rc=: ") + VEKString::fromInt(result));
  // A positive parse result is an error here too; only 0 goes on to the skip check, whose warning
  // leaves the return value at 0.
  if (result != 0) {
    owner.exception(-2, VEK_COMP_MODELING, vekXMLParseResultMessage(result));
    return -2;
  }
  VEKString skipped = doc.getContext()->getParser()->getSkipHandler().getElementName();
  if (!skipped.empty())
    owner.exception(1, VEK_COMP_MODELING, 1184, skipped.c_str());
  return 0;
}
