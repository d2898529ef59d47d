// The enumeration functions of the "DataMining" element and the sequence by which the document users
// read a document text: repair, parse, and the messages 1180 to 1184 (component 12). Errors stop the
// reading with -2; the skipped-element warning lets it go on.
#include "xmldoc/data_mining.h"

#include "common/component.h"
#include "common/message.h"

int vekDataMiningTypeFromString(const VEKString& text) { return vekXMLEnumFromString(kDataMiningTypes, text); }

VEKString vekDataMiningTypeToString(int code) { return vekXMLEnumToString(kDataMiningTypes, code); }

long vekXMLParseResultMessage(short parseResult) {
  switch (parseResult) {
    case -2: return 1181;
    case 1: return 1182;
    default: return 1180;
  }
}

short vekXMLReportParseResult(short parseResult, const VEKString& skipped) {
  if (parseResult != 0) {
    VEKMsg::exception(-2, VEK_COMP_MODELING, vekXMLParseResultMessage(parseResult));
    return -2;
  }
  if (!skipped.empty())
    VEKMsg::exception(1, VEK_COMP_MODELING, 1184, skipped.c_str());
  return 0;
}

short vekXMLReadDocument(VEKXMLDataMining& doc, const VEKString& text, const char* defaultDocument) {
  VEKString repaired = text.empty() && defaultDocument ? VEKString(defaultDocument) : text;
  if (vekXMLCheckAttributeValues(repaired) != 0) {
    VEKMsg::exception(-2, VEK_COMP_MODELING, 1183);
    return -2;
  }
  short parseResult = doc.parse(repaired);
  VEKString skipped;
  if (parseResult == 0 && doc.getContext())
    skipped = doc.getContext()->getParser()->getSkipHandler().getElementName();
  return vekXMLReportParseResult(parseResult, skipped);
}
