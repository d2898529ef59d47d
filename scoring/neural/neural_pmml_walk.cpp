// The steps the readers of neural and centre-based clustering models share.
#include "scoring/neural/neural_pmml_walk.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "common/component.h"
#include "common/message.h"

// Reads PMML documents for the neural network and clustering models, turning parsed elements into
// normalisations, fields and input settings. vekNeuralReadVersioned parses the text, clears the
// model and hands the document to a reader callback chosen by version; the walk's lookups and
// number rules are there for such a reader to use. A null node or false means absent, and the
// caller decides whether that stops the load through absent or fail, whose status it passes up
// unchanged. Normalisations and two-value fields keep a vector in document order beside a map from
// name to position, so the two must change together.
DOM_Node VEKNeuralPMMLWalk::anywhere(const char16_t* tag) const {
  xercesc::DOMDocument* tree = doc.getDOMDocument().get();
  xercesc::DOMNodeList* found = tree ? tree->getElementsByTagName(tag) : nullptr;
  return found && found->getLength() > 0 ? found->item(0) : nullptr;
}

DOM_Node VEKNeuralPMMLWalk::child(DOM_Node node, const char* name) const {
  DOM_Node out = nullptr;
  // The null test comes first, so lookups can be chained without testing each step; next has no
  // such test and needs a node that exists, which its loops ensure by their condition.
  return node && doc.getFirstElementChildWithName(node, VEKString(name), out) == 0 ? out : nullptr;
}

DOM_Node VEKNeuralPMMLWalk::next(DOM_Node node, const char* name) const {
  DOM_Node out = nullptr;
  return doc.getNextElementSiblingWithName(node, VEKString(name), out) == 0 ? out : nullptr;
}

bool VEKNeuralPMMLWalk::text(DOM_Node node, const char* name, VEKString& out) const {
  return doc.getAttributeValue(node, VEKString(name), out) == 0;
}

namespace {
// Whether text, less the blanks around it, is a decimal number: a sign, digits with at most one
// point, an exponent. Hexadecimal, doubled signs or points, trailing letters are no number.
bool decimalNumber(const char* begin, const char* end) {
  // The cast to unsigned char is needed because isspace and isdigit are undefined for a negative
  // char, which a byte outside ASCII can be.
  while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
    --end;
  // Moves at past a run of digits and returns how many there were; 0 means none stood there and at
  // has not moved.
  const auto digits = [&](const char*& at) {
    const char* from = at;
    while (at < end && std::isdigit(static_cast<unsigned char>(*at)))
      ++at;
    return at - from;
  };
  const char* at = begin;
  if (at < end && (*at == '+' || *at == '-'))
    ++at;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass with one digit
  // each, while "." or a lone sign counts 0 and is refused.
  long mantissa = digits(at);
  if (at < end && *at == '.') {
    ++at;
    mantissa += digits(at);
  }
  if (mantissa == 0)
    return false;
  // An exponent mark must be followed by a digit: "1e5" and "1e-5" pass, "1e" and "1e+" do not.
  if (at < end && (*at == 'e' || *at == 'E')) {
    ++at;
    if (at < end && (*at == '+' || *at == '-'))
      ++at;
    if (digits(at) == 0)
      return false;
  }
  // Anything left over refuses the text: "0x1A" stops at the x after one digit, and "1 2" at the
  // inner blank.
  return at == end;
}
} // namespace

short VEKNeuralPMMLWalk::number(DOM_Node node, const char* name, double& out, bool& present) const {
  // Cleared before the lookup so that no way out leaves a value from an earlier call: callers use
  // one flag for several attributes in turn. An absent attribute is no error here, hence the
  // status 0; whoever needs it tests present.
  present = false;
  VEKString text;
  if (doc.getAttributeValue(node, VEKString(name), text) != 0)
    return 0;
  if (const short rc = numberOfText(std::string(text.c_str(), text.length()), name, out))
    return rc;
  present = true;
  return 0;
}

std::string vekNeuralShownText(const std::string& text) {
  // all_of is true for an empty range, so the empty text is quoted as well as a blank one.
  const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  return blank ? "\"" + text + "\"" : text;
}

short VEKNeuralPMMLWalk::numberOfText(const std::string& text, const char* name, double& out) {
  // Every number is read by one rule: a decimal number is taken as the nearest double (one too
  // small for a double reads as 0 or a denormal), one that overflows is refused like an infinity
  // or NaN, and a text that is no number is refused with its value rather than taken for an absent
  // one, which would silently score as 0. The message shows the text as written.
  const std::string shown = vekNeuralShownText(text);
  // The form is tested before any conversion because strtod alone would also take "0x10", "inf"
  // and "nan", and would read "12abc" as 12.
  if (!decimalNumber(text.c_str(), text.c_str() + text.size())) {
    char* stop = nullptr;
    const double read = std::strtod(text.c_str(), &stop);
    // The text is already refused; this only picks the reason. "INF" or "nan " is read whole apart
    // from blanks and is called not finite, while "abc" (nothing read) and "1.5abc" (a finite
    // start) are called no number.
    const bool nonFinite = stop != text.c_str() && !std::isfinite(read) &&
                           std::all_of(static_cast<const char*>(stop), text.c_str() + text.size(),
                                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    return fail(std::string(name) + (nonFinite ? " is not a finite number, exiting!" : " is not a number, exiting!"),
                2537, shown.c_str(), name);
  }
  const double read = std::strtod(text.c_str(), nullptr);
  // A well-formed text can still overflow: "1e400" passes decimalNumber and reads as infinity. out
  // is assigned only after this test, so a refusal leaves the caller's value alone.
  if (!std::isfinite(read))
    return fail(std::string(name) + " is not a finite number, exiting!", 2537, shown.c_str(), name);
  out = read;
  return 0;
}

short VEKNeuralPMMLWalk::fail(const std::string& reason, long number, const char* a1, const char* a2) {
  // An empty reason leaves out the trace line only; the message is raised either way.
  if (!reason.empty())
    vekNeuralTrace(1, reason.c_str());
  return VEKMsg::exception(-2, VEK_COMP_KERNEL, number, a1, a2);
}

short VEKNeuralPMMLWalk::absent(const char* reason, const char* name) const {
  return fail(reason, 4470, name, kind);
}

short VEKNeuralPMMLWalk::refuseNonFinite(double value, const char* name) {
  if (std::isfinite(value))
    return 0;
  // NaN has to be tested first: every ordering comparison with it is false, so it would otherwise
  // be shown as "-INF".
  const char* text = std::isnan(value) ? "NaN" : value > 0 ? "INF" : "-INF";
  return fail(std::string(name) + " is not a finite number, exiting!", 2537, text, name);
}

short VEKNeuralPMMLWalk::readApplication(bool version20, const char* noNameText, const char* checkSectionText,
                                         int& compatibilityMode) const {
  // A document without the element is accepted and leaves compatibilityMode as the caller set it.
  // The method only ever writes 1, so the caller must have given it its starting value.
  DOM_Node application = anywhere(u"Application");
  if (!application)
    return 0;
  VEKString name;
  if (!text(application, "name", name))
    return absent(noNameText, "name");
  // The whole name must match here, and the check section may stand anywhere in the document. The
  // same name without a check section goes on to the prefix test below and turns compatibility
  // mode on.
  if (!version20 && name == "Zel Delvora Scoring" && anywhere(u"X-VEKCheckSection"))
    return fail(checkSectionText, 4488);
  // The comparison is case-sensitive and covers three characters, so a longer name with that
  // beginning counts too.
  if (std::strncmp(name.c_str(), "Zel", 3) == 0) {
    progress("found Zel model, entering compatibility mode");
    compatibilityMode = 1;
  }
  return 0;
}

short VEKNeuralPMMLWalk::readLinearNorms(DOM_Node norm, VEKNeuralNormalization& n,
                                         const LinearNormTexts& texts) const {
  DOM_Node point = child(norm, "LinearNorm");
  if (!point)
    return absent(texts.noPoint, "LinearNorm");
  // Points reach n in document order. A stop at a later point leaves the earlier ones in n, so n
  // is of no use after a non-zero status.
  for (; point; point = next(point, "LinearNorm")) {
    double orig = 0.0, value = 0.0;
    bool present = false;
    if (const short rc = number(point, "orig", orig, present))
      return rc;
    if (!present)
      return absent(texts.noOrig, "orig");
    if (const short rc = number(point, "norm", value, present))
      return rc;
    if (!present)
      return absent(texts.noNorm, "norm");
    if (n.addLinearNorm(orig, value) < 0)
      return fail(texts.refused, 4471);
  }
  return 0;
}

void VEKNeuralNormalizations::push_back(VEKNeuralNormalization n) {
  // This must precede the push: size() is still the position the new entry will get, and the move
  // below would take the field name away. Assignment replaces an earlier entry, so for a field at
  // positions 0 and 3 the map holds 3.
  last[std::string(n.fieldName.c_str(), n.fieldName.length())] = norms.size();
  norms.push_back(std::move(n));
}

long VEKNeuralNormalizations::lastOf(const VEKString& field) const {
  const auto found = last.find(field.c_str());
  return found == last.end() ? -1 : static_cast<long>(found->second);
}

void VEKNeuralNormalizations::clear() {
  // Both go together; a position left in the map would point past the end of the emptied vector.
  norms.clear();
  last.clear();
}

void vekNeuralAddCategory(VEKNeuralNormalizations& norms, const VEKString& field, const VEKString& value) {
  // Categories of one field need not be adjacent: for X=a, Y=b, X=c the third call finds X at
  // position 0, giving X the categories a and c and Y the category b.
  const long at = norms.lastOf(field);
  if (at >= 0) {
    norms[static_cast<size_t>(at)].addCategory(value);
    return;
  }
  VEKNeuralNormalization n;
  n.fieldName = field;
  n.addCategory(value);
  norms.push_back(std::move(n));
}

void VEKNeuralTwoValueFields::add(const VEKString& name, std::vector<VEKString> fieldValues) {
  // emplace keeps an existing entry, so the first field of a name stays the one found, the reverse
  // of VEKNeuralNormalizations. The position is taken before the pushes, and names and values must
  // grow in step.
  index.emplace(std::string(name.c_str(), name.length()), names.size());
  names.push_back(name);
  values.push_back(std::move(fieldValues));
}

const std::vector<VEKString>* VEKNeuralTwoValueFields::find(const VEKString& name) const {
  const auto found = index.find(name.c_str());
  // The pointer leads into values, so a later add may make it dangle.
  return found == index.end() ? nullptr : &values[found->second];
}

short vekNeuralReadTwoValueFields(const VEKNeuralPMMLWalk& walk, VEKNeuralTwoValueFields& fields) {
  DOM_Node dictionary = walk.anywhere(u"DataDictionary");
  if (!dictionary)
    return walk.absent("no data dictionary, exiting!", "DataDictionary");
  DOM_Node field = walk.child(dictionary, "DataField");
  if (!field)
    return walk.absent("no datafields in data dictionary, exiting!", "DataField");
  for (; field; field = walk.next(field, "DataField")) {
    VEKString optype, name;
    if (!walk.text(field, "optype", optype))
      return walk.absent("no optype attribute, exiting!", "optype");
    // Tested before the name is read, so a field that is not categorical may lack a name or values
    // without stopping the load.
    if (optype != "categorical") {
      walk.progress("skipping non categorical data field");
      continue;
    }
    if (!walk.text(field, "name", name))
      return walk.absent("no name attribute, exiting!", "name");
    walk.progress("found binary/unary data field with name ", name.c_str());
    DOM_Node value = walk.child(field, "Value");
    if (!value)
      return walk.absent("no category attribute, exiting!", "Value");
    std::vector<VEKString> values;
    for (; value; value = walk.next(value, "Value")) {
      VEKString v;
      if (!walk.text(value, "value", v))
        return walk.absent("no value attribute, exiting!", "value");
      walk.progress("found value: ", v.c_str());
      // A field is kept only with two values at most: a long list need not be held.
      if (values.size() <= 2)
        values.push_back(v);
    }
    // A size of 3 stands for three or more: with values a, b, c, d the first three are held and
    // the field is dropped. The loop still visits the rest, so a missing value attribute among
    // them stops the load.
    if (values.size() > 2) {
      walk.progress("not a binary/unary field, we skip it");
      continue;
    }
    walk.progress("this is a binary/unary field, we keep it");
    fields.add(name, std::move(values));
  }
  return 0;
}

short vekNeuralReadMiningSchema(const VEKNeuralPMMLWalk& walk, DOM_Node model, std::vector<VEKNeuralInput>& inputs,
                                bool readReplacements, const char* progressText, const char* noNameText) {
  walk.progress(progressText);
  DOM_Node schema = walk.child(model, "MiningSchema");
  if (!schema)
    return walk.absent("no mining schema found, exiting!", "MiningSchema");
  DOM_Node field = walk.child(schema, "MiningField");
  if (!field)
    return walk.absent("no mining fields found, exiting!", "MiningField");
  // The first input of each field name: a scan of the inputs per MiningField made wide models
  // quadratic to open.
  std::unordered_map<std::string, VEKNeuralInput*> firstInputOf;
  // The map holds pointers into inputs, which therefore must not grow or shrink while the fields
  // are read. Where several inputs share a field name, emplace keeps the first.
  for (VEKNeuralInput& candidate : inputs) {
    const VEKString fieldName = candidate.getFieldName();
    firstInputOf.emplace(std::string(fieldName.c_str(), fieldName.length()), &candidate);
  }
  for (; field; field = walk.next(field, "MiningField")) {
    VEKString name, replacement, outliers;
    if (!walk.text(field, "name", name))
      return walk.absent(noNameText, "name");
    walk.progress("found field with name ", name.c_str());
    const bool replaced = readReplacements && walk.text(field, "missingValueReplacement", replacement);
    if (replaced)
      walk.progress("found missing value replacement", replacement.c_str());
    if (!walk.text(field, "outliers", outliers)) {
      walk.progress("no outlier treatment attribute, defaulting to as is");
      outliers = "asIs";
    } else {
      walk.progress("found outlier treatment: ", outliers.c_str());
    }
    // The first input of the field takes the settings; a field of no input is passed over.
    const auto found = firstInputOf.find(name.c_str());
    VEKNeuralInput* input = found == firstInputOf.end() ? nullptr : found->second;
    if (!input)
      continue;
    if (outliers == "asIs") {
      input->setOutlierTreatment(VEK_NEURAL_AS_IS);
    } else if (outliers == "asMissingValues") {
      input->setOutlierTreatment(VEK_NEURAL_AS_MISSING_VALUES);
    } else if (outliers == "asExtremeValues") {
      // Bounds are read under this treatment alone, and each is optional: an absent one leaves the
      // input's own setting. number resets present, so the second test cannot see the result of
      // the first.
      input->setOutlierTreatment(VEK_NEURAL_AS_EXTREME_VALUES);
      double bound = 0.0;
      bool present = false;
      if (const short rc = walk.number(field, "highValue", bound, present))
        return rc;
      if (present) {
        walk.progress("found upper missing value replacement: ", bound);
        input->setHighValue(bound);
      }
      if (const short rc = walk.number(field, "lowValue", bound, present))
        return rc;
      if (present) {
        walk.progress("found lower missing value replacement: ", bound);
        input->setLowValue(bound);
      }
    }
    if (replaced && input->setMissingValueReplacement(replacement) < 0)
      return walk.fail(std::string("could not set missing value replacement to ") + replacement.c_str() +
                                   ", exiting!",
                               4492, replacement.c_str());
  }
  return 0;
}

short vekNeuralReadVersioned(const VEKDMemData& pmml, const VEKLangContext* context, const char* modelKind,
                             const std::function<void()>& clear,
                             const std::function<short(VEKDOMDocument&, bool)>& read) {
  VEKDOMDocument document;
  if (VEKDOMDocument::parseDocumentReadOnly(pmml, context, document) < 0)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4482);
  // Clearing waits for a successful parse, so an unreadable text leaves the loaded model in place;
  // a stop after this point leaves it cleared or partly read.
  clear();
  const VEKNeuralPMMLWalk walk(document, modelKind);
  DOM_Node root = walk.anywhere(u"PMML");
  if (!root)
    return walk.absent("no PMML version information, exiting!", "PMML");
  VEKString version;
  if (!walk.text(root, "version", version))
    return walk.absent("no PMML version attribute, exiting!", "version");
  short rc = 0;
  // Versions are compared as exact text, so "2.0" is read and "2.00" or "2.1" is refused.
  if (version == "1.1") {
    walk.progress("found PMML 1.1 model");
    rc = read(document, false);
  } else if (version == "2.0") {
    walk.progress("found PMML 2.0 model");
    rc = read(document, true);
  } else {
    walk.progress("unsupported PMML version, exiting!");
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4476, version.c_str());
  }
  // Whatever negative status the reader gives becomes -2, and a positive one counts as success.
  return rc < 0 ? -2 : 0;
}
