// The association result: ownership of item names, weights, itemsets and rules, and the
// AssociationModel document (items, itemsets with their item references, rules), whose supports
// are derived from the support counts and the number of transactions when it is written.
#include "results/association_result.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/xml_ostream.h"

namespace {

//! Deletes every element (last first, through their virtual destructors) and the array.
template <class T>
void deleteAll(VEKArray<T*>*& array) {
  for (long i = array ? array->count - 1 : -1; i >= 0; --i)
    delete array->items[i];
  delete array;
  array = nullptr;
}

//! A new array of copies of the source's elements, with the source's default element.
template <class T>
VEKArray<T*>* copyAll(const VEKArray<T*>& source) {
  auto* copy = new VEKArray<T*>(source.defaultValue, source.count > 2 ? source.count : 2);
  for (int32_t i = 0; i < source.count; ++i)
    copy->add(new T(source.items[i]));
  return copy;
}

template <class T>
void replace(VEKArray<T>*& member, VEKArray<T>* value) {
  delete member;
  member = value;
}

// The itemsets and rules of a model come by the hundred thousand with several item references
// each: a call of the XML writer per tag and attribute costs more than their text. Their lines are
// built here, as the writer writes the same elements tag by tag, from pieces made once (the line
// of an item reference for each item, the support text for each count), and handed to the writer
// in blocks of whole elements. Run together, the tags follow each other without the line breaks
// and indentation between them (a block still ends with a line end, as the writer expects).
class AssocModelLines {
public:
  AssocModelLines(VEKUXMLostream& out, long transactions, bool runTogether)
      : out(out), together(runTogether), depth(static_cast<size_t>(std::max(out.depth(), 0))),
        indent(runTogether ? 0 : depth, ' '), lineEnd(runTogether ? "" : "\n"), transactions(transactions),
        text(kBlockBytes + 4096) {}
  AssocModelLines(const AssocModelLines&) = delete;
  AssocModelLines& operator=(const AssocModelLines&) = delete;

  void itemset(long id, long supportCount, const VEKArray<long>* ids) {
    const long n = ids != nullptr ? ids->count : 0;
    lines += n == 0 ? 1 : static_cast<size_t>(std::max(n, 0L)) + 2;
    refLines += static_cast<size_t>(std::max(n, 0L));
    startLine();
    put("<Itemset id=\"");
    decimal(id);
    put("\" support=\"");
    putSupport(supportCount);
    put("\" numberOfItems=\"");
    decimal(n);
    if (n == 0) {
      put("\"/>");
      put(lineEnd);
    } else {
      put("\">");
      put(lineEnd);
      for (long j = 0; j < n; ++j)
        putItemRef(ids->items[j]);
      put(indent);
      put("</Itemset>");
      put(lineEnd);
    }
    endElement();
  }

  void rule(const VEKDAssocRule& r) {
    ++lines;
    startLine();
    put("<AssociationRule antecedent=\"");
    decimal(r.antecedent);
    put("\" consequent=\"");
    decimal(r.consequent);
    put("\" support=\"");
    putSupport(r.supportCount);
    put("\" confidence=\"");
    put(confidenceText(r.confidence));
    put("\"/>");
    put(lineEnd);
    endElement();
  }

  //! Hands on what is still held.
  void finish() {
    if (used == 0)
      return;
    if (together) {
      put("\n", 1);
      ++blocks;
    }
    out.writeLines(text.data(), used);
    used = 0;
  }

  //! The bytes left out so far by running the tags together. One tag per line, every line has the
  //! indentation of its level (the first of a block from the writer) and a line end, and an item
  //! reference one blank more; together, a block has the writer's indentation and one line end.
  size_t leftOut() const {
    if (!together)
      return 0;
    return lines * (depth + 1) + refLines - blocks * (depth + 1);
  }

private:
  static constexpr size_t kBlockBytes = size_t(64) << 10;
  // Counts and item numbers below this keep their pieces.
  static constexpr long kKeptPieces = long(1) << 16;

  // The pieces are short: a copy of known length into room made ahead costs less than an append.
  void put(const char* p, size_t n) {
    room(n);
    std::memcpy(text.data() + used, p, n);
    used += n;
  }
  template <size_t N>
  void put(const char (&literal)[N]) {
    put(literal, N - 1);
  }
  void put(const std::string& piece) { put(piece.data(), piece.size()); }

  // The writer indents the first line of a block; the others are indented here.
  void startLine() {
    if (used > 0)
      put(indent);
  }
  void endElement() {
    if (used >= kBlockBytes)
      finish();
  }
  // Written in place: a long takes at most 20 characters.
  void decimal(long value) {
    room(24);
    used = static_cast<size_t>(std::to_chars(text.data() + used, text.data() + used + 24, value).ptr - text.data());
  }
  void room(size_t n) {
    if (used + n > text.size())
      text.resize(std::max(2 * text.size(), used + n));
  }

  // The piece of number from its slot once made (most numbers repeat), else made by make, written
  // and kept.
  template <class Slots, class Make>
  void putPiece(Slots& slots, long number, const Make& make) {
    if (number >= 0 && slots.put(*this, static_cast<size_t>(number)))
      return;
    const std::string& made = make(number);
    put(made);
    if (number >= 0 && number < kKeptPieces)
      slots.keep(static_cast<size_t>(number), made);
  }
  void putSupport(long count) {
    putPiece(supportSlots, count, [this](long c) -> const std::string& { return supportText(c); });
  }

  // The support of a count as a share of the transactions, as the writer writes the real.
  const std::string& supportText(long count) {
    scratch.clear();
    out.appendReal(scratch, transactions > 0 ? static_cast<double>(count) / static_cast<double>(transactions) : 0.0);
    return scratch;
  }

  // The text of a confidence, as the writer writes the real. Confidences repeat (with a high
  // minimum most are 1): the text of each is kept in a slot chosen by its bits.
  const std::string& confidenceText(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Confidence& slot = confidences[static_cast<size_t>((bits * 0x9e3779b97f4a7c15ull) >> (64 - kConfidenceBits))];
    if (!slot.text.empty() && slot.bits == bits)
      return slot.text;
    slot.bits = bits;
    slot.text.clear();
    out.appendReal(slot.text, value);
    return slot.text;
  }

  // The line of a reference to item: most lines of a model are such lines.
  void putItemRef(long item) {
    putPiece(refSlots, item, [this](long i) -> const std::string& { return itemRef(i); });
  }

  // The whole line of a reference to item, one level deeper than the itemset.
  const std::string& itemRef(long item) {
    const bool kept = item >= 0 && item < kKeptPieces;
    if (kept && static_cast<size_t>(item) < itemRefs.size() && !itemRefs[static_cast<size_t>(item)].empty())
      return itemRefs[static_cast<size_t>(item)];
    scratch.assign(indent);
    scratch.append(together ? "<ItemRef itemRef=\"" : " <ItemRef itemRef=\"");
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, item);
    scratch.append(digits, static_cast<size_t>(written.ptr - digits));
    scratch.append("\"/>");
    scratch.append(lineEnd);
    if (!kept)
      return scratch;
    if (static_cast<size_t>(item) >= itemRefs.size())
      itemRefs.resize(static_cast<size_t>(item) + 1);
    return itemRefs[static_cast<size_t>(item)] = scratch;
  }

  VEKUXMLostream& out;
  const bool together;
  const size_t depth;        // of the itemsets and rules
  const std::string indent;  // of an itemset's or rule's line; empty when the tags run together
  const std::string lineEnd; // after each line; empty when the tags run together
  const long transactions;
  std::vector<char> text;
  size_t used = 0;
  std::string scratch;
  std::vector<std::string> itemRefs;
  // Pieces kept in slots of a fixed size, each copied whole (the text has room behind what it
  // holds) with only its own bytes counted: a call of memcpy for each short piece cost more than
  // its bytes. A piece longer than a slot is not kept.
  template <size_t Slot>
  struct SlotPieces {
    std::vector<char> slots;      // Slot bytes per number: its piece, then zeros
    std::vector<uint8_t> lengths; // bytes of each slot's piece; 0 while the number has none
    bool put(AssocModelLines& lines, size_t at) const {
      if (at >= lengths.size() || lengths[at] == 0)
        return false;
      lines.room(Slot);
      std::memcpy(lines.text.data() + lines.used, &slots[at * Slot], Slot);
      lines.used += lengths[at];
      return true;
    }
    void keep(size_t at, const std::string& piece) {
      if (piece.empty() || piece.size() > Slot)
        return;
      if (at >= lengths.size()) {
        lengths.resize(at + 1, 0);
        slots.resize((at + 1) * Slot, '\0');
      }
      std::memcpy(&slots[at * Slot], piece.data(), piece.size());
      lengths[at] = static_cast<uint8_t>(piece.size());
    }
  };
  SlotPieces<64> refSlots;
  SlotPieces<32> supportSlots;
  static constexpr unsigned kConfidenceBits = 10;
  struct Confidence {
    uint64_t bits = 0;
    std::string text; // empty while the slot holds none
  };
  std::vector<Confidence> confidences = std::vector<Confidence>(size_t(1) << kConfidenceBits);
  size_t lines = 0;                  // lines of the elements, one tag per line
  size_t refLines = 0;               // of them, item references
  size_t blocks = 0;                 // blocks handed to the writer with the tags together
};

}  // namespace

// ---- itemsets -------------------------------------------------------------------------------------

VEKDAssocItemset::VEKDAssocItemset(VEKArray<long>* itemIds, long supportCount)
    : items(itemIds ? new VEKArray<long>(*itemIds) : nullptr), supportCount(supportCount) {}

VEKDAssocItemset::VEKDAssocItemset(const VEKDAssocItemset* other) {
  if (other && other->items) {
    items = new VEKArray<long>(*other->items);
    supportCount = other->supportCount;
  }
}

short VEKDAssocItemset::setItems(VEKArray<long>* itemIds) {
  replace(items, itemIds);
  return 0;
}

short VEKDAssocItemset::setItems(const VEKArray<long>& itemIds) {
  replace(items, new VEKArray<long>(itemIds));
  return 0;
}

// ---- the result -----------------------------------------------------------------------------------

VEKDAssociationResult::VEKDAssociationResult() : VEKDResult(VEK_RT_ASSOCIATION_RULES) {
  int valid = 0;
  setApplicationVersion(VEKString("8.1").asRealC(valid));
}

VEKDAssociationResult::VEKDAssociationResult(VEKField* itemField, VEKField* transactionField)
    : VEKDAssociationResult() {
  ivCategoricalFields = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
  ivCategoricalFields->add(itemField);
  ivCategoricalFields->add(transactionField);
  ivCategoricalIndicators = std::make_unique<VEKArray<long>>(0L, 2);
  ivCategoricalIndicators->add(0);
  ivCategoricalIndicators->add(-5); // marks the transaction field
}

VEKDAssociationResult::~VEKDAssociationResult() {
  replace(itemNames, static_cast<VEKArray<VEKString>*>(nullptr));
  replace(mappedItemNames, static_cast<VEKArray<VEKString>*>(nullptr));
  replace(itemWeights, static_cast<VEKArray<double>*>(nullptr));
  deleteAll(itemsets);
  deleteAll(rules);
}

short VEKDAssociationResult::setItems(VEKArray<VEKString>* names, VEKArray<VEKString>* mappedNames) {
  replace(itemNames, names);
  replace(mappedItemNames, mappedNames);
  return 0;
}

short VEKDAssociationResult::setItems(const VEKArray<VEKString>& names, const VEKArray<VEKString>* mappedNames) {
  return setItems(new VEKArray<VEKString>(names), mappedNames ? new VEKArray<VEKString>(*mappedNames) : nullptr);
}

short VEKDAssociationResult::setItemWeights(VEKArray<double>* weights) {
  replace(itemWeights, weights);
  return 0;
}

short VEKDAssociationResult::setItemWeights(const VEKArray<double>& weights) {
  return setItemWeights(new VEKArray<double>(weights));
}

short VEKDAssociationResult::setItemsets(VEKArray<VEKDAssocItemset*>* newItemsets) {
  deleteAll(itemsets);
  itemsets = newItemsets;
  return 0;
}

short VEKDAssociationResult::setItemsets(const VEKArray<VEKDAssocItemset*>& source) {
  return setItemsets(copyAll(source));
}

short VEKDAssociationResult::setRules(VEKArray<VEKDAssocRule*>* newRules) {
  deleteAll(rules);
  rules = newRules;
  return 0;
}

short VEKDAssociationResult::setRules(const VEKArray<VEKDAssocRule*>& source) { return setRules(copyAll(source)); }

short VEKDAssociationResult::saveResultsXML(VEKUXMLostream& out) {
  char version[32];
  std::snprintf(version, sizeof version, "%.15g", getApplicationVersion());
  return writePMMLDocument(out, {version, 1, 0, 1}, [this](VEKUXMLostream& o) { return writeModel(o); });
}

short VEKDAssociationResult::writeModel(VEKUXMLostream& out) {
  leftOut = 0;
  out.startElem("AssociationModel");
  if (getName())
    out.writeAttr("modelName", getName());
  out.writeAttr("functionName", "associationRules");
  out.writeAttr("algorithmName", "apriori");
  out.writeAttr("numberOfTransactions", numberOfTransactions);
  if (maxNumberOfItemsPerTA >= 0)
    out.writeAttr("maxNumberOfItemsPerTA", maxNumberOfItemsPerTA);
  if (avgNumberOfItemsPerTA >= 0.0)
    out.writeAttr("avgNumberOfItemsPerTA", avgNumberOfItemsPerTA);
  out.writeAttr("minimumSupport", minimumSupport);
  out.writeAttr("minimumConfidence", minimumConfidence);
  if (lengthLimit >= 0)
    out.writeAttr("lengthLimit", lengthLimit);
  out.writeAttr("numberOfItems", numberOfItems);
  out.writeAttr("numberOfItemsets", long(itemsets ? itemsets->count : 0));
  out.writeAttr("numberOfRules", long(rules ? rules->count : 0));
  if (short rc = writeMiningSchema(out); rc < 0)
    return rc;
  for (int32_t i = 0; itemNames && i < itemNames->count; ++i) {
    const VEKString& name = itemNames->items[i];
    if (name.empty())
      continue; // later items keep their own index
    out.startElem("Item");
    out.writeAttr("id", long(i));
    out.writeAttr("value", name.c_str());
    if (mappedItemNames && i < mappedItemNames->count) {
      const VEKString& mapped = mappedItemNames->items[i];
      if (!mapped.empty() && !(mapped == name))
        out.writeAttr("mappedValue", mapped.c_str());
    }
    if (itemWeights)
      out.writeAttr("weight", itemWeights->get(i));
    out.endElem("Item");
  }
  AssocModelLines lines(out, numberOfTransactions, tagsRunTogether);
  for (int32_t k = 0; itemsets && k < itemsets->count; ++k)
    lines.itemset(k, itemsets->items[k]->supportCount, itemsets->items[k]->items);
  for (int32_t r = 0; rules && r < rules->count; ++r)
    lines.rule(*rules->items[r]);
  lines.finish();
  leftOut = lines.leftOut();
  out.endElem("AssociationModel");
  return 0;
}
