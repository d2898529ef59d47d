// The logical-data-specification value: life, parsing and writing, the mining fields with their types,
// name mappings, taxonomies and outlier limits, and the compatibility test. Every member checks all it
// can before it touches the document, so a failing member leaves the document as it found it.
#include "xmldoc/dm_logical_data_spec.h"

#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>

#include "common/trace.h"
#include "xmldoc/escape.h"

namespace {

// The text is written only when a trace instance exists, its level lies above VEKTRC_MOST and the
// modeling component is active.
void traceAll(const VEKString& text) {
  std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
  if (t && t->getTraceLevel() > VEKTRC_MOST && t->isComponentActive(VEK_COMP_MODELING))
    t->trace(text.c_str(), VEK_COMP_MODELING, VEKTRC_ALL);
}

// The message of a failed parse result.
long parseMessage(short parseResult) {
  // The caller asks only about a nonzero result, so 1 counts as a failure here just as -2 does,
  // only with its own message; any other value falls to 1230.
  switch (parseResult) {
    case -2: return 1181;
    case 1: return 1182;
    default: return 1230;
  }
}

} // namespace

// Nothing is parsed here. A given text leaves state at 0, so a changing member or buildXml parses
// it on demand, while the reading members that start with readPrologue refuse until a parse has
// succeeded.
VEKDMLogicalDataSpec::VEKDMLogicalDataSpec(short& rc, VEKCallType callType, const VEKString& callName,
                                           const VEKLocale& locale, const VEKString& codePage,
                                           const VEKString& xml)
    : VEKDMBase(rc, callType, callName, locale, codePage, VEKCallId()), xmlString(xml) {
  if (xmlString.empty()) {
    // The fresh, empty element tree is exactly this document.
    xmlString = VEKString("<DataMining></DataMining>");
    // With state 1 the reading members work at once and buildXml writes the tree without parsing
    // first.
    state = 1;
  }
}

VEKDMLogicalDataSpec::~VEKDMLogicalDataSpec() = default;

// Checks the attribute values, parses the text into the tree and then folds a task document into a
// plain one. A nonzero parser result comes back as -2, even the positive 1, so callers see only 0
// or -2.
short VEKDMLogicalDataSpec::parse() {
  traceAll(VEKString("VEKDMLogicalDataSpec::parse started  xmlString:\n") + xmlString);
  resetErrorState();
  // State drops to 0 before the first check, so both failing exits leave the object marked as not
  // parsed, and readPrologue then keeps readers away from a tree that does not match the text.
  state = 0;
  if (xmlString.empty()) {
    // The constructor replaces an empty text itself, but setXmlString accepts one, and it is
    // turned into the default document here. That document goes to the parser without the
    // attribute check.
    xmlString = VEKString(kVEKDefaultLogicalDataSpecDocument);
  } else if (vekXMLCheckAttributeValues(xmlString) != 0) {
    exception(-2, VEK_COMP_MODELING, 1183);
    return -2;
  }
  short rc = document.parse(xmlString);
  traceAll(VEKString("Parse rc=: ") + VEKString::fromInt(rc));
  if (rc != 0) {
    exception(-2, VEK_COMP_MODELING, parseMessage(rc));
  } else {
    // An element the parser skipped is reported as a warning with status 1 that names it; the
    // parse still counts as successful and returns 0.
    VEKString skipped = document.getContext()->getParser()->getSkipHandler().getElementName();
    if (!skipped.empty())
      exception(1, VEK_COMP_MODELING, 1184, skipped.c_str());
    state = 1;
  }
  traceAll(VEKString("VEKDMLogicalDataSpec::parse after parseString rc: \n") + VEKString::fromInt(rc));
  if (rc != 0)
    return -2;
  // This runs only on a tree that parsed, so the other members find the specification directly
  // under the document, whichever form the text had.
  reduceTaskDocument();
  return 0;
}

void VEKDMLogicalDataSpec::reduceTaskDocument() {
  if (!document.hasMiningTaskList())
    return;
  short rc = 0;
  VEKXMLMiningTask& task = document.getMiningTask(0, rc);
  // This stands in when the first task has no settings or no specification, so such a document
  // ends up with an empty specification instead of none.
  VEKXMLLogicalDataSpec empty;
  const VEKXMLLogicalDataSpec* taskSpec = &empty;
  if (task.hasMiningSettings() && task.getMiningSettings(rc).hasLogicalDataSpec())
    taskSpec = &task.getMiningSettings(rc).getLogicalDataSpec(rc);
  // taskSpec may point into the task list, so the specification has to be set before the list is
  // removed; the other order would leave the pointer dangling.
  document.setLogicalDataSpec(*taskSpec);
  document.unsetMiningTaskList();
}

// The tree is written anew on each successful call, in state 2 as well. If the parse fails, rc is
// -2 and the text comes back as it was given.
VEKString VEKDMLogicalDataSpec::buildXml(short& rc) {
  rc = 0;
  resetErrorState();
  if (state == 0)
    rc = parse();
  if (rc >= 0) {
    VEKString text;
    short written = document.toXML(text);
    xmlString = text;
    if (written == 0)
      state = 2;
  }
  return xmlString;
}

// The text is not checked here, and the tree keeps its former content. The next changing member
// parses the new text; a reading member fails with 1111 until that has happened.
short VEKDMLogicalDataSpec::setXmlString(const VEKString& xml) {
  resetErrorState();
  xmlString = xml;
  state = 0;
  return 0;
}

VEKXMLLogicalDataSpec& VEKDMLogicalDataSpec::getLogicalDataSpec(short& rc) {
  return document.getLogicalDataSpec(rc);
}

VEKXMLLogicalDataSpec& VEKDMLogicalDataSpec::editLogicalDataSpec() { return document.editLogicalDataSpec(); }

// An absent or incomplete specification outranks an undefined reference: -2 is settled first, and
// the references are looked at only for a complete specification.
short VEKDMLogicalDataSpec::isValid() {
  short rc = 0;
  if (!document.hasLogicalDataSpec() || !document.getLogicalDataSpec(rc).isValid())
    return -2;
  return document.hasDanglingReferences() ? 1 : 0;
}

// Every changing member runs this before it looks at the tree. It clears earlier messages and
// parses a text not yet parsed, so a parse failure becomes the member's own result.
short VEKDMLogicalDataSpec::changePrologue() {
  resetErrorState();
  if (state == 0) {
    short rc = parse();
    if (rc != 0)
      return rc;
  }
  // The text is about to fall behind the tree. After buildXml the state is 2, and adding a field
  // brings it back to 1. That also happens when the member then refuses its arguments, which costs
  // nothing, as buildXml writes the tree in either state.
  if (state == 2)
    state = 1;
  return 0;
}

// Unlike changePrologue this neither parses nor clears earlier messages; a reading member is const
// and depends on an earlier parse.
short VEKDMLogicalDataSpec::readPrologue() const {
  if (state != 0)
    return 0;
  exception(-2, VEK_COMP_MODELING, 1111);
  return -2;
}

// Gives null for a missing specification and never creates one, so reading members and searches
// can use it without changing the document.
VEKXMLLogicalDataSpec* VEKDMLogicalDataSpec::spec() const {
  short rc = 0;
  return document.hasLogicalDataSpec() ? &document.getLogicalDataSpec(rc) : nullptr;
}

bool VEKDMLogicalDataSpec::findField(const VEKString& field, long& position) const {
  position = positionOf(fieldList(), field);
  return position > 0;
}

// The pointer leads into the list's own vector, so it must not be used after a field has been
// added or removed.
VEKXMLMiningField* VEKDMLogicalDataSpec::fieldNamed(const VEKString& field) const {
  return entryNamed(fieldList(), field);
}

// The prologue has to come first because find searches the tree, which may not match the text
// before a parse. The position is 1-based, so callers subtract 1 for the index.
short VEKDMLogicalDataSpec::positionToChange(bool (VEKDMLogicalDataSpec::*find)(const VEKString&, long&) const,
                                             const VEKString& name, long notFound, long& position) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  if ((this->*find)(name, position))
    return 0;
  exception(-2, VEK_COMP_MODELING, notFound, name.c_str());
  return -2;
}

VEKXMLMiningField* VEKDMLogicalDataSpec::existingField(const VEKString& field) const {
  VEKXMLMiningField* entry = fieldNamed(field);
  if (!entry)
    exception(-2, VEK_COMP_MODELING, 1201, field.c_str());
  return entry;
}

// The helpers outside the class cannot raise messages on the object, so they return a number, and
// this turns it into a status.
short VEKDMLogicalDataSpec::fieldFailure(long message, const VEKString& field) const {
  if (message == 0)
    return 0;
  exception(-2, VEK_COMP_MODELING, message, field.c_str());
  return -2;
}

// ---- fields ----

short VEKDMLogicalDataSpec::addDataSpecFld(const VEKString& field) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  if (fieldNamed(field)) {
    exception(-2, VEK_COMP_MODELING, 1200, field.c_str());
    return -2;
  }
  VEKXMLMiningField entry;
  entry.setName(field);
  entry.setType(0);
  return editLogicalDataSpec().addMiningField(entry);
}

// Works in two passes: all names and types are checked while the new entries collect in a separate
// vector, and only then does the document change. Given A, B and A again, the third entry fails
// with 1200 and neither A nor B is appended.
short VEKDMLogicalDataSpec::addDataSpecFields(const std::vector<std::pair<VEKString, long>>& fields) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  // The names present and given so far, by their bytes (names compare by bytes): one look-up a field
  // where a search of the list for each would take time growing with the square of their number.
  std::unordered_set<std::string> names;
  if (const std::vector<VEKXMLMiningField>* present = fieldList()) {
    for (const VEKXMLMiningField& entry : *present) {
      if (entry.hasName()) {
        const VEKString& name = entry.getName(rc);
        names.emplace(name.c_str(), name.length());
      }
    }
  }
  std::vector<VEKXMLMiningField> added;
  added.reserve(fields.size());
  for (const auto& [field, type] : fields) {
    // One insertion both tests and records the name, so a field already in the document and one
    // given twice in the call fail in the same way.
    if (!names.emplace(field.c_str(), field.length()).second) {
      exception(-2, VEK_COMP_MODELING, 1200, field.c_str());
      return -2;
    }
    // The test is made on the long, before the cast to int. Where long has 64 bits, 4294967296
    // would otherwise typically narrow to 0 and pass as categorical.
    if (type != 0 && type != 1) {
      exception(-2, VEK_COMP_MODELING, 1222);
      return -2;
    }
    added.emplace_back();
    added.back().setName(field);
    added.back().setType(static_cast<int>(type));
  }
  VEKXMLLogicalDataSpec& spec = editLogicalDataSpec();
  for (const VEKXMLMiningField& entry : added)
    if ((rc = spec.addMiningField(entry)) < 0)
      return rc;
  return 0;
}

short VEKDMLogicalDataSpec::remDataSpecFld(const VEKString& field) {
  long position = 0;
  short rc = positionToChange(&VEKDMLogicalDataSpec::findField, field, 1201, position);
  if (rc != 0)
    return rc;
  return editLogicalDataSpec().removeMiningField(static_cast<int>(position - 1));
}

short VEKDMLogicalDataSpec::getNOFields(long* count) const { return countEntries(fieldList(), count); }

// A position below 1 is refused before the state is checked, and one beyond the list raises 1202;
// name is left alone in these cases.
short VEKDMLogicalDataSpec::getFieldName(long position, VEKString& name) const {
  short rc = 0;
  VEKXMLMiningField* entry = entryToRead(fieldList(), position, 1202, rc);
  if (!entry)
    return rc;
  name = entry->getName(rc);
  return rc;
}

short VEKDMLogicalDataSpec::setFieldType(const VEKString& field, long type, long nullIndicator) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  VEKXMLMiningField* entry = existingField(field);
  if (!entry)
    return -2;
  // The null indicator wins before the type is checked, so type 7 with indicator -1 is accepted
  // and makes the field categorical.
  if (nullIndicator < 0)
    type = 0;
  if (type != 0 && type != 1) {
    exception(-2, VEK_COMP_MODELING, 1222);
    return -2;
  }
  // Properties of the other kind would leave a field that is both categorical and numerical, which
  // the document refuses as incomplete.
  if (type == 0 && entry->hasNumericalProperties())
    entry->unsetNumericalProperties();
  // Only a change of kind loses properties: setting type 1 again on a numerical field keeps its
  // outlier limits, while a change to type 0 drops them.
  if (type == 1 && entry->hasCategoricalProperties())
    entry->unsetCategoricalProperties();
  editLogicalDataSpec();
  return entry->setType(static_cast<int>(type));
}

short VEKDMLogicalDataSpec::getFieldType(const VEKString& field, long* type) const {
  short rc = readPrologue();
  if (rc != 0)
    return rc;
  VEKXMLMiningField* entry = existingField(field);
  if (!entry)
    return -2;
  *type = entry->getType(rc);
  return rc;
}

// The test runs one way. With A categorical and B numerical here, another specification holding A,
// B and C is compatible, but one without B, or with B categorical, is not.
short VEKDMLogicalDataSpec::compatibleData(const VEKString& xml, long* result) const {
  *result = 0;
  short rc = readPrologue();
  if (rc != 0)
    return rc;
  short otherRc = 0;
  VEKDMLogicalDataSpec other(otherRc, getCallType(), getCallName(), getLocale(), getCodepage(), xml);
  // The other object must be parsed explicitly, because getFieldType is a reading member and would
  // refuse an unparsed text.
  if (other.parse() == -2) {
    exception(-2, VEK_COMP_MODELING, 1223);
    return -2;
  }
  VEKXMLLogicalDataSpec* s = spec();
  // Without fields there is nothing the other specification could lack, so the answer is 1.
  if (!s || !s->hasMiningFieldList()) {
    *result = 1;
    return 0;
  }
  for (VEKXMLMiningField& field : s->getMiningFieldList(rc)) {
    short fieldRc = 0;
    VEKString name = field.getName(fieldRc);
    int ownType = field.getType(fieldRc);
    long otherType = -1;
    // The other object's messages stay with its own status object.
    if (other.getFieldType(name, &otherType) != 0 || otherType != ownType) {
      // A mismatch is an answer and not an error: the member returns 0, and result keeps the 0 set
      // at the start.
      traceAll(VEKString("VEKDMLogicalDataSpec::compatibleData failed at ") + name);
      return 0;
    }
  }
  *result = 1;
  return 0;
}

// ---- name mapping and taxonomy of a field ----

void VEKDMLogicalDataSpec::clearCategoricalReference(VEKXMLMiningField& field, bool nameMapping) {
  if (!field.hasCategoricalProperties())
    return;
  short rc = 0;
  VEKXMLCategoricalProperties& props = field.getCategoricalProperties(rc);
  if (nameMapping)
    props.unsetNameMapping();
  else
    props.unsetTaxonomy();
  // With both a name mapping and a taxonomy set, clearing one keeps the properties for the other;
  // clearing the second removes them as well.
  if (!props.hasNameMapping() && !props.hasTaxonomy())
    field.unsetCategoricalProperties();
}

short VEKDMLogicalDataSpec::setCategoricalReference(const VEKString& field, const VEKString& value,
                                                    long nullIndicator, bool nameMapping) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  VEKXMLMiningField* entry = existingField(field);
  if (!entry)
    return -2;
  // Clearing comes before the type and definition checks, so value is ignored and a numerical
  // field is accepted too.
  if (nullIndicator < 0) {
    clearCategoricalReference(*entry, nameMapping);
    return 0;
  }
  // A field without a type passes as categorical; only an explicit type 1 is refused.
  if (entry->hasType() && entry->getType(rc) == 1) {
    exception(-2, VEK_COMP_MODELING, 1204, field.c_str());
    return -2;
  }
  long position = 0;
  // The name must already be defined in this document, so addNmp or addTax has to come before the
  // reference to it.
  if (!(nameMapping ? findNameMapping(value, position) : findTaxonomy(value, position))) {
    exception(-2, VEK_COMP_MODELING, nameMapping ? 1203 : 1205, value.c_str());
    return -2;
  }
  editLogicalDataSpec();
  VEKXMLCategoricalProperties& props = entry->editCategoricalProperties();
  return nameMapping ? props.setNameMapping(value) : props.setTaxonomy(value);
}

short VEKDMLogicalDataSpec::setFldNmp(const VEKString& field, const VEKString& nameMapping, long nullIndicator) {
  return setCategoricalReference(field, nameMapping, nullIndicator, true);
}

short VEKDMLogicalDataSpec::setFldTax(const VEKString& field, const VEKString& taxonomy, long nullIndicator) {
  return setCategoricalReference(field, taxonomy, nullIndicator, false);
}

namespace {

// The categorical reference of a reading member: -2 for an unknown or a numerical field (message
// raised by the caller through the returned number), else 0 with the value and its null indicator.
long categoricalReference(VEKXMLMiningField* field, bool nameMapping, VEKString& value, long* nullIndicator) {
  if (!field)
    return 1201;
  short rc = 0;
  if (field->hasType() && field->getType(rc) == 1)
    return 1204;
  *nullIndicator = -1;
  // The indicator is already -1 here, so a field without properties is a successful answer of
  // "none", with value left untouched.
  if (!field->hasCategoricalProperties())
    return 0;
  VEKXMLCategoricalProperties& props = field->getCategoricalProperties(rc);
  if (nameMapping ? props.hasNameMapping() : props.hasTaxonomy()) {
    value = nameMapping ? props.getNameMapping(rc) : props.getTaxonomy(rc);
    *nullIndicator = 0;
  }
  return 0;
}

} // namespace

short VEKDMLogicalDataSpec::getFldNmp(const VEKString& field, VEKString& nameMapping, long* nullIndicator) const {
  short rc = readPrologue();
  if (rc != 0)
    return rc;
  // The field is looked up only after the prologue has passed. A missing or numerical field comes
  // back as a message number, which fieldFailure raises with the field's name.
  return fieldFailure(categoricalReference(fieldNamed(field), true, nameMapping, nullIndicator), field);
}

short VEKDMLogicalDataSpec::getFldTax(const VEKString& field, VEKString& taxonomy, long* nullIndicator) const {
  short rc = readPrologue();
  if (rc != 0)
    return rc;
  return fieldFailure(categoricalReference(fieldNamed(field), false, taxonomy, nullIndicator), field);
}

// ---- outlier limits ----

short VEKDMLogicalDataSpec::setFldOutlLim(const VEKString& field, double lower, double upper, long lowerNull,
                                          long upperNull) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  VEKXMLMiningField* entry = existingField(field);
  if (!entry)
    return -2;
  // Stricter than the categorical setters: a field without a type is refused too, so setFieldType
  // with 1 has to come first.
  if (!entry->hasType() || entry->getType(rc) != 1) {
    exception(-2, VEK_COMP_MODELING, 1206, field.c_str());
    return -2;
  }
  // One null indicator is enough to clear both limits, and the two values are then not looked at.
  if (lowerNull < 0 || upperNull < 0) {
    if (entry->hasNumericalProperties())
      entry->unsetNumericalProperties();
    return 0;
  }
  // The negated comparison also catches NaN, since any comparison with it is false: 0 and NaN fail
  // with 1207, just as the equal limits 5 and 5 do.
  if (!(upper > lower)) {
    exception(-2, VEK_COMP_MODELING, 1207);
    return -2;
  }
  // An infinite limit would be written as "INF" or "-INF", which no build reads as a number.
  if (!std::isfinite(lower) || !std::isfinite(upper)) {
    // NaN has already been refused, so only infinities arrive here. Limits 0 and infinity name
    // "upperBound"; if both are infinite, "lowerBound" is named.
    exception(-2, VEK_COMP_MODELING, 1236, std::isfinite(lower) ? "upperBound" : "lowerBound", "a number",
              "setFldOutlLim");
    return -2;
  }
  editLogicalDataSpec();
  VEKXMLNumericalProperties& props = entry->editNumericalProperties();
  props.setLowerBound(lower);
  return props.setUpperBound(upper);
}

namespace {

// A numerical field's bound for a reading member: the message number of a failure, else 0.
long numericalBound(VEKXMLMiningField* field, bool lower, double* value, long* nullIndicator) {
  if (!field)
    return 1201;
  short rc = 0;
  if (!field->hasType() || field->getType(rc) != 1)
    return 1206;
  // Taking the reference first is only a preparation: hasNumericalProperties is tested before
  // anything is asked of props. Each bound has its own presence test, so one may be set without
  // the other.
  VEKXMLNumericalProperties& props = field->getNumericalProperties(rc);
  if (field->hasNumericalProperties() && (lower ? props.hasLowerBound() : props.hasUpperBound())) {
    *value = lower ? props.getLowerBound(rc) : props.getUpperBound(rc);
    // A value is never handed back as null, whatever the caller preset the indicator to.
    *nullIndicator = 0;
  } else {
    *nullIndicator = -1;
  }
  // A bound that is not set is no failure; the indicator alone tells the caller, and value stays
  // as it was.
  return 0;
}

} // namespace

short VEKDMLogicalDataSpec::getFldOutlLimLo(const VEKString& field, double* lower, long* nullIndicator) const {
  short rc = readPrologue();
  if (rc != 0)
    return rc;
  return fieldFailure(numericalBound(fieldNamed(field), true, lower, nullIndicator), field);
}

short VEKDMLogicalDataSpec::getFldOutlLimUp(const VEKString& field, double* upper, long* nullIndicator) const {
  short rc = readPrologue();
  if (rc != 0)
    return rc;
  return fieldFailure(numericalBound(fieldNamed(field), false, upper, nullIndicator), field);
}
