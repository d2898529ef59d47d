// The import of the common PMML sections into a statistics result: Header, MiningBuildTask,
// DataDictionary (fields with value tables, descriptions and cycles) and MiningSchema (the fields
// kept, their usage, outlier treatment, limits and replacements), plus the helpers that every PMML
// reader of the results shares. What a reader does not know is ignored; nothing in a document
// decides how much memory is touched. The statistics sections are in pmml_import_stats.cpp.
#include "results/pmml_import.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "common/number_text.h"
#include "fields/numeric_field.h"
#include "results/model/dom_number_text.h"
#include "results/descr_stats_result.h"

using namespace xercesc;

// ---- shared helpers -------------------------------------------------------------------------------

short vekReportMissingElement(short severity, DOM_Node element, const char* expected) {
  // Stays "NULL" when the node is null or no element, so the message has a text for what was found
  // in these cases too. A name is copied into the string because the converted VEKString is a
  // temporary that is gone at the end of its statement.
  std::string found = "NULL";
  if (element && element->getNodeType() == DOMNode::ELEMENT_NODE)
    found = VEKString(VEKUTF16ptr(element->getNodeName()), VEKString::getDefaultConverter()).c_str();
  return VEKMsg::exception(severity, VEK_COMP_DACC, 2530, expected, found.c_str());
}

std::ostream& operator<<(std::ostream& out, const DOMString& text) {
  VEKString converted(VEKUTF16ptr(text.c_str()), static_cast<unsigned>(text.size()),
                      VEKString::getDefaultConverter());
  return out << converted.c_str();
}

// Must run before elements are looked up by their plain names. The namespace of the root decides:
// with xmlns:p on the root, p:PMML and p:Header become PMML and Header, while elements of another
// namespace keep their prefix. Nothing is changed when the root has no namespace.
void vekPMMLUseLocalNames(VEKDOMDocument& doc) {
  DOM_Element root = doc.getDocumentElement();
  if (!root || !root->getNamespaceURI())
    return;
  const DOMString uri(root->getNamespaceURI());
  xercesc::DOMDocument* tree = doc.getDOMDocument().get();
  // Depth first without recursion: the parser allows deep documents.
  std::vector<DOM_Node> pending{root};
  try {
    while (!pending.empty()) {
      DOM_Node node = pending.back();
      pending.pop_back();
      // The children are queued before their parent is renamed: the DOM lets renameNode answer
      // with a new node that takes over the children, and the queued children stay valid either
      // way.
      for (DOM_Node child = node->getFirstChild(); child; child = child->getNextSibling())
        if (child->getNodeType() == DOMNode::ELEMENT_NODE)
          pending.push_back(child);
      const XMLCh* ns = node->getNamespaceURI();
      if (node->getPrefix() && ns && uri == ns)
        tree->renameNode(node, ns, node->getLocalName());
    }
  } catch (const DOMException&) {
    // A name the tree refuses stays prefixed; its reader reports the element as missing.
  }
}

// Keeps an absent attribute (nullopt) apart from one that is present but empty (an empty string);
// the strict number readers accept the first and refuse the second.
std::optional<std::string> vekPMMLText(const VEKDOMDocument& doc, DOM_Node node, const char* name) {
  VEKString value;
  if (doc.getAttributeValue(node, name, value) < 0)
    return std::nullopt;
  return std::string(value.c_str(), value.length());
}

// Reads into a local first, so a failed read leaves the caller's default in out.
bool vekPMMLReal(const VEKDOMDocument& doc, DOM_Node node, const char* name, double& out) {
  double value = 0;
  if (doc.getAttributeValue(node, name, value) < 0)
    return false;
  out = value;
  return true;
}

// Only a result of exactly 0 counts as read, where vekPMMLText and vekPMMLReal refuse just the
// negative ones.
bool vekPMMLLong(const VEKDOMDocument& doc, DOM_Node node, const char* name, long& out) {
  return doc.getAttributeValue(node, name, out) == 0;
}

// Checks the form of the text first and converts afterwards, so the conversion functions never see
// a form they would take but a document may not use. " 1.5e3 " gives 1500; "0x10" fails because
// the digits stop at the x. The value counts only after true: callers read into a local and copy
// it on success.
bool vekPMMLDecimalNumber(const std::string& text, double& value) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin]))
    ++begin;
  while (end > begin && blank(text[end - 1]))
    --end;
  // A sign, digits with at most one point (at least one digit), an exponent with digits: nothing
  // else, so that hexadecimal, "inf", "nan", doubled signs and trailing letters are no number.
  size_t at = begin;
  // Moves the shared position over a run of digits and returns its length; the mantissa and the
  // exponent both need that count to refuse a part without digits.
  auto digits = [&] {
    const size_t from = at;
    while (at < end && std::isdigit(static_cast<unsigned char>(text[at])))
      ++at;
    return at - from;
  };
  if (at < end && (text[at] == '+' || text[at] == '-'))
    ++at;
  // Digits before and after the point are counted together: "5." and ".5" both have one and pass,
  // "." has none and is refused.
  size_t mantissa = digits();
  if (at < end && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0)
    return false;
  if (at < end && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < end && (text[at] == '+' || text[at] == '-'))
      ++at;
    if (digits() == 0)
      return false;
  }
  // Whatever follows the number ends here, a blank between two numbers included: "1 2" is refused
  // although both its parts are numbers.
  if (at != end)
    return false;
  // from_chars takes no plus sign; it reads in the C form whatever the thread's locale.
  const char* first = text.data() + begin + (text[begin] == '+' ? 1 : 0);
  const char* last = text.data() + end;
  double read = 0;
  const std::from_chars_result r = std::from_chars(first, last, read);
  // For a number out of a double's range from_chars reports an error and leaves read as it was, so
  // such a text goes on to the slower readers below.
  if (r.ec == std::errc() && r.ptr == last && std::isfinite(read)) {
    value = read;
    return true;
  }
  // Out of range: an overflow is refused, but for the largest double as 16 digits write it, which
  // stands for it; an underflow is a number, 0 or a denormal with its sign, as the C library reads it.
  if (vekCRealText(first, last, read)) {
    value = read;
    return std::isfinite(read);
  }
  // strtod reads up to a terminator, and the trimmed range may be followed by blanks of the
  // original text, hence the copy.
  const std::string copy(first, last);
  // Has to stand before strtod, which takes the decimal point from the locale. "1e-400" then comes
  // out as 0 and is accepted, while an overflow comes out as infinity and is refused.
  VEKCNumericScope cForm;
  read = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(read))
    return false;
  value = read;
  return true;
}

// Quotes a text that would otherwise be invisible in a message. all_of is true for an empty range,
// so an empty text is shown as two quotes.
std::string vekPMMLShownText(const std::string& text) {
  const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  return blank ? "\"" + text + "\"" : text;
}

// Names the place of an Array for messages by its direct parent: under a UnivariateStats with
// field "age" it gives "Array of UnivariateStats age". Without a parent element, or for a null
// array, it is just "Array".
std::string vekPMMLArrayName(const VEKDOMDocument& doc, DOM_Node array) {
  std::string name = "Array";
  DOM_Node parent = array ? array->getParentNode() : nullptr;
  if (!parent || parent->getNodeType() != DOMNode::ELEMENT_NODE)
    return name;
  name += " of " + vekPMMLTagName(doc, parent);
  if (std::optional<std::string> field = vekPMMLText(doc, parent, "field"))
    name += " " + *field;
  return name;
}

// Compares the declared n with the entries really there. A null array or one without n passes with
// 0, since there is nothing to compare; an n that is no whole number, is negative or differs from
// the count is raised as an error.
short vekPMMLArrayCount(const VEKDOMDocument& doc, DOM_Node array) {
  if (!array)
    return 0;
  long n = 0;
  bool present = false;
  if (short rc = vekPMMLWholeNumber(doc, array, "n", n, &present); rc < 0 || !present)
    return rc;
  // The entries of a number Array are the words of its text content: its text and CDATA sections
  // joined, without the comments between them.
  long entries = 0;
  // Kept across the parts, not reset for each: "1 2" followed by a CDATA section "3 4" reads as "1
  // 23 4", which is 3 entries and not 4.
  bool inWord = false;
  for (DOM_Node part = array->getFirstChild(); part; part = part->getNextSibling()) {
    const auto type = part->getNodeType();
    if (type != DOMNode::TEXT_NODE && type != DOMNode::CDATA_SECTION_NODE)
      continue;
    for (const XMLCh* c = part->getNodeValue(); c && *c != 0; ++c) {
      const bool blank = *c == u' ' || *c == u'\t' || *c == u'\n' || *c == u'\r';
      entries += !blank && !inWord ? 1 : 0;
      inWord = !blank;
    }
  }
  // Tested apart from the count so that a negative n is reported as a bad number and not as a
  // wrong count. The attribute is known to be there at this point, so its text can be
  // dereferenced.
  if (n < 0)
    return vekPMMLRaise(-2, 2537, vekPMMLText(doc, array, "n")->c_str(), "n");
  if (entries != n)
    return vekPMMLRaise(-2, 2542, vekPMMLArrayName(doc, array).c_str(), std::to_string(entries).c_str(),
                        std::to_string(n).c_str());
  return 0;
}

// On 0 the caller owns the array in out; on any other result out is null. 1 means that no entries
// could be read, a negative result that the Array was refused with a message. The count is checked
// first, so a wrong n is reported before any entry is looked at.
short vekPMMLNumberArray(const VEKDOMDocument& doc, DOM_Node array, VEKArray<double>*& out) {
  out = nullptr;
  if (short rc = vekPMMLArrayCount(doc, array); rc < 0)
    return rc;
  // The common case, every entry a finite number the fast reader takes, is read as it is; the
  // entries of any other Array are looked at one by one, so that the one that is no number (the
  // fast reader takes "inf" and "nan" too) is named and a number too small for a double is 0.
  if (doc.getContentArray(array, out, 0.0) >= 0 && out &&
      std::all_of(out->items, out->items + out->count, [](double v) { return std::isfinite(v); }))
    return 0;
  // The fast reader may have delivered an array that was then rejected for an infinite or NaN
  // entry; it is freed before the second reading.
  delete out;
  out = nullptr;
  VEKArray<VEKString>* words = nullptr;
  const short rc = doc.getContentArray(array, words, VEKString());
  // Takes the array over before the result is tested, so it is freed on every way out, a failed
  // read included.
  std::unique_ptr<VEKArray<VEKString>> owned(words);
  if (rc < 0 || !words)
    return 1;
  // Held here until the last word has passed: a refused word returns early, which frees the
  // numbers read so far and leaves out null.
  auto numbers = std::make_unique<VEKArray<double>>(0.0, words->count > 0 ? words->count : 2);
  for (int32_t i = 0; i < words->count; ++i) {
    const std::string word(words->items[i].c_str(), words->items[i].length());
    double value = 0;
    if (!vekPMMLDecimalNumber(word, value))
      return vekPMMLRaise(-2, 2537, vekPMMLShownText(word).c_str(), vekPMMLArrayName(doc, array).c_str());
    numbers->add(value);
  }
  out = numbers.release();
  return 0;
}

// An absent attribute is no error: the result is 0, out keeps the caller's default and present is
// false. A text that is no decimal number, an empty one included, raises 2537 with the text and
// the attribute's name and leaves out alone.
short vekPMMLNumber(const VEKDOMDocument& doc, DOM_Node node, const char* name, double& out, bool* present) {
  if (present)
    *present = false;
  std::optional<std::string> text = vekPMMLText(doc, node, name);
  if (!text)
    return 0;
  double value = 0;
  if (!vekPMMLDecimalNumber(*text, value))
    return vekPMMLRaise(-2, 2537, vekPMMLShownText(*text).c_str(), name);
  out = value;
  if (present)
    *present = true;
  return 0;
}

// Goes through the decimal reader and then asks for a value without fraction, so "3.0" and "1e2"
// are taken as 3 and 100 while "2.5" is refused. An absent attribute is treated as in
// vekPMMLNumber.
short vekPMMLWholeNumber(const VEKDOMDocument& doc, DOM_Node node, const char* name, long& out, bool* present) {
  if (present)
    *present = false;
  std::optional<std::string> text = vekPMMLText(doc, node, name);
  if (!text)
    return 0;
  double value = 0;
  // Every long up to 2^53 is a double; a whole number beyond is no count a document can mean.
  if (!vekPMMLDecimalNumber(*text, value) || value != std::floor(value) || std::fabs(value) > 9007199254740992.0)
    return vekPMMLRaise(-2, 2537, vekPMMLShownText(*text).c_str(), name);
  out = static_cast<long>(value);
  if (present)
    *present = true;
  return 0;
}

// Chooses between two ways to treat a bad number. The strict one raises an error; the other
// handles an unreadable attribute like an absent one, returning 0 with present false and out
// unchanged.
short vekPMMLNumberIf(bool strict, const VEKDOMDocument& doc, DOM_Node node, const char* name, double& out,
                      bool* present) {
  if (strict)
    return vekPMMLNumber(doc, node, name, out, present);
  const bool read = vekPMMLReal(doc, node, name, out);
  if (present)
    *present = read;
  return 0;
}

// The same choice for whole numbers. In the lenient form the result is 0 even for unreadable text,
// so present is what tells a caller whether a number was read.
short vekPMMLWholeNumberIf(bool strict, const VEKDOMDocument& doc, DOM_Node node, const char* name, long& out,
                           bool* present) {
  if (strict)
    return vekPMMLWholeNumber(doc, node, name, out, present);
  const bool read = vekPMMLLong(doc, node, name, out);
  if (present)
    *present = read;
  return 0;
}

// The lenient form takes the array as the document class reads it, without comparing n and without
// looking for infinite or NaN entries. As in the strict form, 1 means no array and out is then
// null; on 0 the caller owns it.
short vekPMMLNumberArrayIf(bool strict, const VEKDOMDocument& doc, DOM_Node array, VEKArray<double>*& out) {
  if (strict)
    return vekPMMLNumberArray(doc, array, out);
  out = nullptr;
  if (doc.getContentArray(array, out, 0.0) >= 0 && out)
    return 0;
  delete out;
  out = nullptr;
  return 1;
}

// Looks at direct children only and keeps the document's order; vekPMMLDescendants is the one that
// searches at any depth.
std::vector<DOM_Node> vekPMMLChildren(const VEKDOMDocument& doc, DOM_Node node, const char* name) {
  std::vector<DOM_Node> children;
  DOM_Node child = nullptr;
  for (doc.getFirstElementChildWithName(node, name, child); child;
       doc.getNextElementSiblingWithName(child, name, child))
    children.push_back(child);
  return children;
}

// Null when there is no such child, which callers use as a plain test for its presence.
DOM_Node vekPMMLChild(const VEKDOMDocument& doc, DOM_Node node, const char* name) {
  DOM_Node child = nullptr;
  doc.getFirstElementChildWithName(node, name, child);
  return child;
}

// A DOM node list is live and follows later changes of the tree; the copied vector gives the
// caller a fixed set to loop over. No match gives an empty vector, so callers need no test before
// their loop.
std::vector<DOM_Node> vekPMMLDescendants(const VEKDOMDocument& doc, DOM_Node node, const char* name) {
  std::vector<DOM_Node> found;
  DOM_NodeList list = nullptr;
  if (doc.getElementsByTagName(node, name, list) < 0 || !list)
    return found;
  // item() walks on from the last item asked for, so one pass in order stays linear.
  for (XMLSize_t i = 0; DOM_Node item = list->item(i); ++i)
    found.push_back(item);
  return found;
}

std::string vekPMMLTagName(const VEKDOMDocument& doc, DOM_Node node) {
  if (!node || node->getNodeType() != DOMNode::ELEMENT_NODE)
    return std::string();
  return doc.DOMStringToVEKString(node->getNodeName()).c_str();
}

// False for a null node and for text or comment nodes, so callers may pass whatever a search gave
// them.
bool vekPMMLHasTag(const VEKDOMDocument& doc, DOM_Node node, const char* name) {
  return node && node->getNodeType() == DOMNode::ELEMENT_NODE &&
         doc.elementHasTagName(VEKDOMDocument::toElement(node), name);
}

// The opening check of the section readers. A null node fails it as well and is reported as "NULL"
// by vekReportMissingElement.
short vekPMMLExpect(const VEKDOMDocument& doc, DOM_Node node, const char* name) {
  return vekPMMLHasTag(doc, node, name) ? 0 : vekReportMissingElement(-2, node, name);
}

// Unlike vekPMMLChildren it visits every element child, so that unexpected ones can be warned
// about (severity 1) while reading goes on. Extension elements are passed over silently.
std::vector<DOM_Node> vekPMMLChildrenWarned(const VEKDOMDocument& doc, DOM_Node parent, const char* name) {
  std::vector<DOM_Node> children;
  DOM_Node child = nullptr;
  for (doc.getFirstElementChild(parent, child); child; doc.getNextElementSibling(child, child)) {
    if (vekPMMLHasTag(doc, child, name))
      children.push_back(child);
    else if (!vekPMMLHasTag(doc, child, "Extension"))
      vekReportMissingElement(1, child, name);
  }
  return children;
}

// The shared way to raise a message from the PMML readers. Callers pass severity -2 where they
// stop reading and 1 where they warn. The order of the arguments matters: 2537 takes the bad text
// and then where it stood, 2542 the place, the count found and the count declared.
short vekPMMLRaise(short severity, long number, const char* a1, const char* a2, const char* a3) {
  return VEKMsg::exception(severity, VEK_COMP_DACC, number, a1, a2, a3);
}

std::string vekPMMLNumberText(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

// ---- local helpers --------------------------------------------------------------------------------

namespace {

// Texts handed out as new C texts with their array, freed together.
struct OwnedTexts {
  // May stay null, in which case nothing is freed. The struct must not be copied, since the copy
  // would free the same texts a second time.
  VEKArray<char*>* texts = nullptr;
  ~OwnedTexts() {
    for (int32_t i = 0; texts && i < texts->count; ++i)
      delete[] texts->items[i];
    delete texts;
  }
};

// A numeric field; a cycle (length > 0) is given to it through its parameter text, the one way a
// field takes a cycle.
VEKNumericField* newNumericField(const char* name, VEK_FieldType type, double begin, double length) {
  // Written as a negation so that a NaN length also gives a field without a cycle.
  if (!(length > 0))
    return new VEKNumericField(name, 0, type);
  // The shortest exact C form: the cycle is the one the document gives, to the last bit.
  char b[64], l[64];
  auto eb = std::to_chars(b, b + sizeof b, begin);
  auto el = std::to_chars(l, l + sizeof l, length);
  // A begin of 0 and a length of 7 give "cycle-length 7 cycle-begin 0".
  std::istringstream in("cycle-length " + std::string(l, el.ptr) + " cycle-begin " + std::string(b, eb.ptr));
  short rc = 0;
  return new VEKNumericField(rc, in, name, type, nullptr);
}

// The kept values of Value elements: reals for numeric kinds, texts otherwise.
struct KeptValues {
  VEKArray<double> reals{0.0, 2};
  std::vector<std::string> texts;
  std::vector<std::optional<std::string>> descriptions;
  // The descriptions carry the count, so whoever keeps a value has to add an entry there too, an
  // empty one if it has no display value. Without it applyValues would size its arrays wrongly.
  long count() const { return static_cast<long>(descriptions.size()); }
};

// Makes the kept values the field's value table and their display values its descriptions.
void applyValues(VEKField* field, const KeptValues& kept) {
  // Numeric fields take their table from reals, the others from texts. The array of texts built
  // here only borrows pointers into kept, which must outlive the call.
  if (field->isNumericField()) {
    field->castNumeric()->setValueRange(&kept.reals);
  } else {
    VEKArray<char*> texts(nullptr, kept.count());
    for (const std::string& t : kept.texts)
      texts.add(const_cast<char*>(t.c_str()));
    field->castCategorical()->setValueRange(&texts);
  }
  // Descriptions are set only if at least one value has a display value. The others then get an
  // empty text to keep the positions: "red" shown as "Red" and "blue" without a display value give
  // "Red" and "".
  bool described = false;
  for (const auto& d : kept.descriptions)
    described = described || d.has_value();
  if (!described)
    return;
  VEKArray<char*> descriptions(nullptr, kept.count());
  for (const auto& d : kept.descriptions)
    descriptions.add(const_cast<char*>(d ? d->c_str() : ""));
  field->setDescriptions(&descriptions);
}

// The cycle of a discrete numeric field from its values: start the minimum, length the range.
std::unique_ptr<VEKField> withCycleFromValues(std::unique_ptr<VEKField> field) {
  // Takes over the array that the field hands out and frees it at the end. A field without values,
  // or with one distinct value (a range of 0), is returned unchanged, as it has no cycle.
  std::unique_ptr<VEKArray<double>> reals(field->getAllRealValues());
  if (!reals || reals->count == 0)
    return field;
  double low = reals->items[0], high = reals->items[0];
  for (int32_t i = 1; i < reals->count; ++i) {
    low = std::min(low, reals->items[i]);
    high = std::max(high, reals->items[i]);
  }
  if (!(high > low))
    return field;
  // A cycle can only be given at construction, so a second field is built and the values,
  // descriptions and alias are carried over by hand; a property set on the field before this call
  // has to be added here or it is lost. Values from 0 to 7 give begin 0 and length 7. The old
  // field is freed on return, so no list may hold it yet.
  std::unique_ptr<VEKNumericField> cyclic(newNumericField(field->getName(), field->getFieldType(), low, high - low));
  cyclic->setValueRange(reals.get());
  OwnedTexts descriptions{field->getAllDescriptionsOnly()};
  if (descriptions.texts)
    cyclic->setDescriptions(descriptions.texts);
  if (std::strcmp(field->getAlias(), field->getName()) != 0)
    cyclic->setAlias(field->getAlias());
  return cyclic;
}

} // namespace

// ---- the result's readers -------------------------------------------------------------------------

void VEKDBasicDescrStatsResult::resetForPMML() {
  // Clears first and then creates empty arrays, so that the readers can add fields without testing
  // for null.
  clear();
  ivCategoricalFields = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
  ivNumericFields = std::make_unique<VEKArray<VEKNumericField*>>(nullptr, 2);
  ivOwnedFields = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
  ivPartitions = std::make_unique<VEKArray<VEKDBasicPartition*>>(nullptr, 2);
}

namespace {

// Whether the document's Header names this system as the application that wrote it.
bool writtenByThisSystem(VEKDOMDocument& doc) {
  DOM_Node header = doc.getUniqueElementByTagName("Header");
  if (!header)
    return false;
  for (DOM_Node application : vekPMMLChildren(doc, header, "Application")) {
    std::optional<std::string> name = vekPMMLText(doc, application, "name");
    // Both names count as this system's own; readHeaderXML makes the same comparison, so a change
    // here belongs there too.
    if (name && (*name == "Zel Delvora Scoring" || *name == VEKDResult::APPLICATION_NAME))
      return true;
  }
  return false;
}

} // namespace

// Runs the readers in the order they depend on each other: plain element names first, then the
// fields of the dictionary, then the schema that picks among them, then the statistics. The first
// negative result ends the reading and leaves the object partly filled. The Header is not read
// into the result here.
short VEKDBasicDescrStatsResult::readDataDictionaryMiningSchemaModelStats(VEKDOMDocument& doc) {
  resetForPMML();
  vekPMMLUseLocalNames(doc);
  DOM_Node dictionary = doc.getUniqueElementByTagName("DataDictionary");
  if (!dictionary)
    return vekReportMissingElement(-2, nullptr, "DataDictionary");
  short rc = readDataDictionaryXML(doc, dictionary);
  if (rc < 0)
    return rc;
  DOM_Node schema = doc.getUniqueElementByTagName("MiningSchema");
  if (!schema)
    return vekReportMissingElement(-2, nullptr, "MiningSchema");
  if ((rc = readMiningSchemaXML(doc, schema)) < 0)
    return rc;
  DOM_Node stats = doc.getUniqueElementByTagName("ModelStats");
  if (!stats) {
    // This system leaves ModelStats out of a model that keeps no field statistics (a tree built
    // without them): only in another application's document is the section's absence worth a warning.
    if (!writtenByThisSystem(doc))
      vekReportMissingElement(1, nullptr, "ModelStats");
    return rc;
  }
  return readModelStatsXML(doc, stats);
}

// Fills ivPMMLVersion and ivOwnApplication, on which readMiningBuildTaskXML depends, so it has to
// be called before that one. The version stands on the PMML element, the parent of the Header; if
// it cannot be read, ivPMMLVersion keeps its value.
short VEKDBasicDescrStatsResult::readHeaderXML(VEKDOMDocument& doc, PMMLNode header) {
  if (short rc = vekPMMLExpect(doc, header, "Header"); rc < 0)
    return rc;
  DOM_Node pmml = nullptr;
  doc.getParentElement(header, pmml);
  if (short rc = vekPMMLExpect(doc, pmml, "PMML"); rc < 0)
    return rc;
  double version = 0;
  if (vekPMMLReal(doc, pmml, "version", version))
    ivPMMLVersion = version;
  // Reset first, so that the answer for a document read earlier does not remain. The first
  // Application with one of the system's names decides and ends the loop.
  ivOwnApplication = 0;
  for (DOM_Node application : vekPMMLChildren(doc, header, "Application")) {
    std::optional<std::string> name = vekPMMLText(doc, application, "name");
    if (!name || (*name != "Zel Delvora Scoring" && *name != APPLICATION_NAME))
      continue;
    ivOwnApplication = 1;
    double applicationVersion = 0;
    if (vekPMMLReal(doc, application, "version", applicationVersion) && applicationVersion > 0)
      setApplicationVersion(applicationVersion);
    break;
  }
  return 0;
}

// Returns 1 without a message when there is nothing to take: a document of another application, a
// version below 2.0 or no task. Only the first element child is looked at, and it has to be an
// Extension.
short VEKDBasicDescrStatsResult::readMiningBuildTaskXML(VEKDOMDocument& doc, PMMLNode task) {
  if (!ivOwnApplication || ivPMMLVersion < 2.0 || !task)
    return 1;
  if (short rc = vekPMMLExpect(doc, task, "MiningBuildTask"); rc < 0)
    return rc;
  DOM_Node extension = nullptr;
  doc.getFirstElementChild(task, extension);
  if (short rc = vekPMMLExpect(doc, extension, "Extension"); rc < 0)
    return rc;
  VEKString settings;
  // Only content that starts with markup is kept as settings; a blank before the first angle
  // bracket already makes it 1.
  if (doc.getContent(extension, settings) < 0 || settings.empty() || settings.c_str()[0] != '<')
    return 1;
  setMiningSettings(settings.c_str());
  return 0;
}

short VEKDBasicDescrStatsResult::readDataDictionaryXML(VEKDOMDocument& doc, PMMLNode dictionary) {
  if (short rc = vekPMMLExpect(doc, dictionary, "DataDictionary"); rc < 0)
    return rc;
  // With strict numbers the declared field count is checked before any field is created. It counts
  // descendants, just as the loop below visits them, so both see the same fields.
  if (ivStrictNumbers) {
    long declared = 0;
    bool present = false;
    if (short rc = vekPMMLWholeNumber(doc, dictionary, "numberOfFields", declared, &present); rc < 0)
      return rc;
    const size_t fields = vekPMMLDescendants(doc, dictionary, "DataField").size();
    // Has to come before the cast to size_t below, which would turn -1 into a huge count and
    // report the wrong message.
    if (present && declared < 0)
      return vekPMMLRaise(-2, 2537, vekPMMLText(doc, dictionary, "numberOfFields")->c_str(), "numberOfFields");
    if (present && static_cast<size_t>(declared) != fields)
      return vekPMMLRaise(-2, 2542, "DataDictionary", std::to_string(fields).c_str(), std::to_string(declared).c_str());
  }
  for (DOM_Node dataField : vekPMMLDescendants(doc, dictionary, "DataField")) {
    std::optional<std::string> name = vekPMMLText(doc, dataField, "name");
    if (!name)
      return vekPMMLRaise(-2, 2170);
    std::optional<std::string> displayName = vekPMMLText(doc, dataField, "displayName");
    std::optional<std::string> optype = vekPMMLText(doc, dataField, "optype");
    if (!optype)
      return vekPMMLRaise(-2, 2310, name->c_str());
    // The zeros are the defaults for absent attributes: not cyclic and not numeric.
    long cyclic = 0, numeric = 0;
    if (short rc = vekPMMLWholeNumberIf(ivStrictNumbers, doc, dataField, "isCyclic", cyclic); rc < 0)
      return rc;
    if (short rc = vekPMMLWholeNumberIf(ivStrictNumbers, doc, dataField, "x-isNumeric", numeric); rc < 0)
      return rc;
    std::optional<std::string> taxonomy = vekPMMLText(doc, dataField, "taxonomy");
    if (taxonomy && !taxonomy->empty())
      vekPMMLRaise(1, 2549, name->c_str(), taxonomy->c_str());
    // The field is kept with a warning and from here on handled like a categorical one.
    if (*optype == "ordinal") {
      vekPMMLRaise(1, 2701, name->c_str());
      optype = "categorical";
    }
    // Decides the kind of a continuous field: with Value elements it becomes discrete numeric,
    // without them it stays continuous.
    const bool withValues = vekPMMLChild(doc, dataField, "Value") != nullptr;
    // Held until the owned list has it: memory may run out at any step of reading the field.
    std::unique_ptr<VEKField> field;
    if (*optype == "categorical") {
      if (numeric)
        field.reset(newNumericField(name->c_str(), VEK_FT_DISCRETE_NUMERIC, 0, 0));
      else
        field = std::make_unique<VEKCategoricalField>(name->c_str(), 0, VEK_FT_CATEGORICAL);
    } else if (*optype == "continuous") {
      field.reset(newNumericField(name->c_str(), withValues ? VEK_FT_DISCRETE_NUMERIC : VEK_FT_CONTINUOUS, 0, 0));
    } else {
      return vekPMMLRaise(-2, 2508, optype->c_str());
    }
    if (displayName && !displayName->empty())
      field->setAlias(displayName->c_str());
    if (field->getFieldType() != VEK_FT_CONTINUOUS) {
      // A value of a numeric field that is no finite number would be a value no row can have, and
      // the statistics of the field would hold it.
      if (ivStrictNumbers && withValues && vekPMMLIsNumericKind(field->getFieldType()))
        for (DOM_Node value : vekPMMLChildren(doc, dataField, "Value")) {
          // Values marked invalid or missing are exempt, since a text such as "unknown" is a usual
          // mark there and readValuesXML does not put them into the table.
          std::optional<std::string> property = vekPMMLText(doc, value, "property");
          if (property && (*property == "invalid" || *property == "missing"))
            continue;
          double real = 0;
          if (short rc = vekPMMLNumber(doc, value, "value", real); rc < 0)
            return rc;
        }
      if (withValues)
        readValuesXML(doc, dataField, field.get());
      else
        readValuesFromModelStats(doc, field.get());
      // Comes after the values are read, because the cycle is computed from them.
      if (cyclic && field->getFieldType() == VEK_FT_DISCRETE_NUMERIC)
        field = withCycleFromValues(std::move(field));
    } else if (std::vector<DOM_Node> intervals = vekPMMLChildren(doc, dataField, "Interval"); !intervals.empty()) {
      // The flags are those of the last Interval read. That is enough, as they are used only when
      // there is exactly one; the loop still visits all of them so that strict reading checks
      // every margin.
      double left = 0, right = 0;
      bool hasLeft = false, hasRight = false;
      for (DOM_Node interval : intervals) {
        if (short rc = vekPMMLNumberIf(ivStrictNumbers, doc, interval, "leftMargin", left, &hasLeft); rc < 0)
          return rc;
        if (short rc = vekPMMLNumberIf(ivStrictNumbers, doc, interval, "rightMargin", right, &hasRight); rc < 0)
          return rc;
      }
      // One Interval with both margins on a cyclic field is the only form that is used: margins 0
      // and 360 give a cycle beginning at 0 of length 360. Other Intervals are ignored with a
      // warning.
      if (cyclic && intervals.size() == 1 && hasLeft && hasRight) {
        if (right > left) {
          // This replaces the field built above, so the alias has to be set again.
          std::unique_ptr<VEKField> withCycle(newNumericField(name->c_str(), VEK_FT_CONTINUOUS, left, right - left));
          if (displayName && !displayName->empty())
            withCycle->setAlias(displayName->c_str());
          field = std::move(withCycle);
        }
      } else {
        vekPMMLRaise(1, 2533, name->c_str());
      }
    }
    // Added before it is released: if the array cannot grow, the unique_ptr still owns the field
    // and frees it. The categorical and numeric lists only refer to fields that ivOwnedFields
    // owns.
    ivOwnedFields->add(field.get());
    VEKField* owned = field.release();
    // The split is by discrete or continuous, not by number or text: a discrete numeric field goes
    // into ivCategoricalFields.
    if (vekPMMLIsDiscreteKind(owned->getFieldType()))
      ivCategoricalFields->add(owned);
    else
      ivNumericFields->add(owned->castNumeric());
  }
  // Derived fields are not supported, so a dictionary that holds one refuses the document; one
  // without any is accepted.
  DOM_Node transformations = nullptr;
  doc.getNextElementSiblingWithName(dictionary, "TransformationDictionary", transformations);
  if (transformations && !vekPMMLDescendants(doc, transformations, "DerivedField").empty())
    return vekPMMLRaise(-2, 2550);
  return 0;
}

// Fills the value table from the Value elements. One valid value is enough for the list to be
// taken as it is; only if there is none do the statistics supply the values, less those marked
// here.
short VEKDBasicDescrStatsResult::readValuesXML(VEKDOMDocument& doc, PMMLNode dataField, VEKField* field) {
  if (!field || !vekPMMLIsDiscreteKind(field->getFieldType()))
    return 1;
  const bool numeric = vekPMMLIsNumericKind(field->getFieldType());
  KeptValues kept;
  struct Named {
    bool isReal;
    double real;
    std::string text;
  };
  std::vector<Named> notValid;
  for (DOM_Node value : vekPMMLChildren(doc, dataField, "Value")) {
    std::optional<std::string> property = vekPMMLText(doc, value, "property");
    // No property, or any word other than these two, means a valid value.
    const bool valid = !property || (*property != "invalid" && *property != "missing");
    std::optional<std::string> text = vekPMMLText(doc, value, "value");
    if (!text) {
      vekPMMLRaise(1, 2537, "", field->getName());
      continue;
    }
    double real = 0;
    const bool isReal = vekPMMLReal(doc, value, "value", real);
    if (!valid) {
      notValid.push_back({isReal, real, *text});
      continue;
    }
    if (numeric) {
      // A value that is no number is left out of a numeric table. With strict numbers
      // readDataDictionaryXML has already refused it.
      if (!isReal)
        continue;
      kept.reals.add(real);
    }
    kept.texts.push_back(*text);
    kept.descriptions.push_back(vekPMMLText(doc, value, "displayValue"));
  }
  if (kept.count() > 0) {
    applyValues(field, kept);
    return 0;
  }
  // Every Value is marked invalid or missing: the values are those of the statistics without them.
  short rc = readValuesFromModelStats(doc, field);
  // No table came from the statistics either, so there is nothing to take the marked values out
  // of.
  if (!field->getHashTable() || field->getNbValues() <= 0)
    return rc;
  KeptValues rest;
  if (numeric) {
    std::unique_ptr<VEKArray<double>> reals(field->getAllRealValues());
    // Flags keep the positions steady while values are removed, and each mark takes out at most
    // one entry. Statistics with 1, 2 and 9 and a Value 9 marked missing leave 1 and 2.
    std::vector<bool> removed(reals ? reals->count : 0, false);
    for (const Named& n : notValid)
      for (int32_t i = 0; reals && i < reals->count; ++i)
        if (n.isReal && !removed[i] && reals->items[i] == n.real) {
          removed[i] = true;
          break;
        }
    for (int32_t i = 0; reals && i < reals->count; ++i)
      if (!removed[i]) {
        rest.reals.add(reals->items[i]);
        // Empty entries that keep count() equal to the number of reals.
        rest.texts.emplace_back();
        rest.descriptions.emplace_back();
      }
  } else {
    OwnedTexts texts{field->getAllValues()};
    std::vector<bool> removed(texts.texts ? texts.texts->count : 0, false);
    for (const Named& n : notValid)
      for (int32_t i = 0; texts.texts && i < texts.texts->count; ++i)
        if (!removed[i] && n.text == texts.texts->items[i]) {
          removed[i] = true;
          break;
        }
    for (int32_t i = 0; texts.texts && i < texts.texts->count; ++i)
      if (!removed[i]) {
        // Copied into a string of its own, because the array is freed at the end of this block,
        // before applyValues runs.
        rest.texts.emplace_back(texts.texts->items[i]);
        rest.descriptions.emplace_back();
      }
  }
  // Applied even when nothing is left, so that the field does not keep a table of values the
  // document marks as invalid or missing.
  applyValues(field, rest);
  if (rest.count() == 0)
    return vekPMMLRaise(1, 2532, field->getName());
  return rc;
}

// Uses the first UnivariateStats that carries the field's name. 1 means there is nothing to read
// from, -2 that the field is not of a discrete kind.
short VEKDBasicDescrStatsResult::readValuesFromModelStats(VEKDOMDocument& doc, VEKField* field) {
  if (!field)
    return 1;
  if (!vekPMMLIsDiscreteKind(field->getFieldType()))
    return -2;
  DOM_Node stats = doc.getUniqueElementByTagName("ModelStats");
  if (!stats)
    return 1;
  DOM_Node univariate = nullptr;
  for (DOM_Node candidate : vekPMMLDescendants(doc, stats, "UnivariateStats")) {
    std::optional<std::string> name = vekPMMLText(doc, candidate, "field");
    if (name && *name == field->getName()) {
      univariate = candidate;
      break;
    }
  }
  if (!univariate)
    return 1;
  DOM_Node discrStats = vekPMMLChild(doc, univariate, "DiscrStats");
  // The values are found by position alone, as the first of exactly two Arrays. With any other
  // number it is unclear which one holds them, so the field is left without them and a warning is
  // given.
  std::vector<DOM_Node> arrays = vekPMMLDescendants(doc, discrStats, "Array");
  if (arrays.size() != 2)
    return vekPMMLRaise(1, 2532, field->getName());
  if (field->isNumericField()) {
    VEKArray<double>* reals = nullptr;
    short rc = doc.getContentArray(arrays[0], reals, 0.0);
    // Owns the array from here on, so it is freed after a failed or empty read too.
    std::unique_ptr<VEKArray<double>> owned(reals);
    if (rc < 0 || !reals || reals->count == 0)
      return vekPMMLRaise(1, 2532, field->getName());
    field->castNumeric()->setValueRange(reals);
    return 0;
  }
  OwnedTexts texts;
  short rc = doc.getContentArray(arrays[0], texts.texts, static_cast<char*>(nullptr));
  if (rc < 0 || !texts.texts || texts.texts->count == 0)
    return vekPMMLRaise(1, 2532, field->getName());
  field->castCategorical()->setValueRange(texts.texts);
  return 0;
}

// An absent usageType means active, while a word not known here makes the field supplementary.
long VEKDBasicDescrStatsResult::usageIndicatorFromString(const char* usage) {
  if (!usage || std::strcmp(usage, "active") == 0)
    return VEK_USAGE_ACTIVE;
  if (std::strcmp(usage, "predicted") == 0)
    return VEK_USAGE_PREDICTED;
  if (std::strcmp(usage, "group") == 0)
    return VEK_USAGE_GROUP;
  return VEK_USAGE_SUPPLEMENTARY;
}

// An absent attribute and any other word give 0, no treatment.
long VEKDBasicDescrStatsResult::outlierTreatmentFromString(const char* outliers) {
  if (outliers && std::strcmp(outliers, "asMissingValues") == 0)
    return VEKNumericField::OUTLIER_AS_MISSING;
  if (outliers && std::strcmp(outliers, "asExtremeValues") == 0)
    return VEKNumericField::OUTLIER_AS_EXTREME;
  return 0;
}

// Works in two passes. The first checks each MiningField and collects the kept fields in new lists
// without touching the object, so a refusal there leaves the fields as they were. Only then are
// the lists exchanged, and the second pass reads the attributes.
short VEKDBasicDescrStatsResult::readMiningSchemaXML(VEKDOMDocument& doc, PMMLNode schema) {
  if (short rc = vekPMMLExpect(doc, schema, "MiningSchema"); rc < 0)
    return rc;
  auto categorical = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
  auto numeric = std::make_unique<VEKArray<VEKNumericField*>>(nullptr, 2);
  auto owned = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
  std::vector<DOM_Node> miningFields;
  DOM_Node next = nullptr;
  for (doc.getFirstElementChild(schema, next); next; doc.getNextElementSibling(next, next)) {
    if (!vekPMMLHasTag(doc, next, "MiningField")) {
      vekReportMissingElement(1, next, "MiningField");
      continue;
    }
    std::optional<std::string> name = vekPMMLText(doc, next, "name");
    if (!name)
      return vekPMMLRaise(-2, 2170);
    VEKField* field = const_cast<VEKField*>(findFieldByName(name->c_str()));
    // Only a field this result owns may be taken, since the new owned list will free it.
    if (!field || !ivOwnedFields || ivOwnedFields->find(field) < 0)
      return vekPMMLRaise(-2, 2534, name->c_str());
    // A field named twice would be owned twice and freed twice: such a schema is refused.
    if (owned->find(field) >= 0)
      return vekPMMLRaise(-2, 2535, name->c_str());
    owned->add(field);
    if (vekPMMLIsDiscreteKind(field->getFieldType()))
      categorical->add(field);
    else
      numeric->add(field->castNumeric());
    miningFields.push_back(next);
  }
  // Frees the fields the schema does not name. This needs the old list, so it comes before the
  // exchange; the old categorical and numeric lists still point to freed fields until they are
  // replaced just below.
  for (int32_t i = ivOwnedFields->count - 1; i >= 0; --i)
    if (owned->find(ivOwnedFields->items[i]) < 0)
      delete ivOwnedFields->items[i];
  ivOwnedFields = std::move(owned);
  ivCategoricalFields = std::move(categorical);
  ivNumericFields = std::move(numeric);
  // The indicators run parallel to the two field lists: entry i belongs to field i. This holds
  // because both passes follow the same order and add exactly one entry for each field, so a field
  // must not be skipped in the second loop.
  ivCategoricalIndicators = std::make_unique<VEKArray<long>>(0L, 2);
  ivNumericIndicators = std::make_unique<VEKArray<long>>(0L, 2);
  bool resultTreatmentSet = false;
  for (DOM_Node miningField : miningFields) {
    std::optional<std::string> name = vekPMMLText(doc, miningField, "name");
    VEKField* field = const_cast<VEKField*>(findFieldByName(name->c_str()));
    std::optional<std::string> usage = vekPMMLText(doc, miningField, "usageType");
    long indicator = usageIndicatorFromString(usage ? usage->c_str() : nullptr);
    (vekPMMLIsDiscreteKind(field->getFieldType()) ? ivCategoricalIndicators : ivNumericIndicators)->add(indicator);
    // The limits are numbers of the document whatever the field: read (and checked) for every field.
    double low = 0, high = 0;
    if (short rc = vekPMMLNumberIf(ivStrictNumbers, doc, miningField, "lowValue", low); rc < 0)
      return rc;
    if (short rc = vekPMMLNumberIf(ivStrictNumbers, doc, miningField, "highValue", high); rc < 0)
      return rc;
    if (vekPMMLIsNumericKind(field->getFieldType())) {
      VEKNumericField* n = field->castNumeric();
      if (indicator == VEK_USAGE_ACTIVE) {
        std::optional<std::string> outliers = vekPMMLText(doc, miningField, "outliers");
        long treatment = outlierTreatmentFromString(outliers ? outliers->c_str() : nullptr);
        n->setOutlierTreatment(treatment);
        // The treatment of the whole result is that of the first active continuous field; later
        // ones set only their own.
        if (!resultTreatmentSet && n->getFieldType() == VEK_FT_CONTINUOUS) {
          ivOutlierTreatment = treatment;
          resultTreatmentSet = true;
        }
      }
      // With neither limit in the document both are still 0, the test fails and no limits are set.
      if (low < high)
        n->setLimits(low, high);
    }
    if (std::optional<std::string> replacement = vekPMMLText(doc, miningField, "missingValueReplacement"))
      field->setReplacementOfMissingValues(replacement->c_str());
  }
  // Set last, so that a schema refused on the way does not mark the result as initialized.
  ivInitialized = 1;
  return 0;
}
