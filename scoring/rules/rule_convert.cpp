// The old rule result conversion (see rule_convert.h). The old file names neither its transaction nor
// its item field, so the model gets two placeholder fields; items, itemsets and rules are found by
// linear search, as the files are small and an index would buy nothing here.
#include "scoring/rules/rule_convert.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "fields/categorical_field.h"
#include "common/component.h"
#include "common/message.h"
#include "common/xml_ostream.h"
#include "results/association_result.h"
#include "scoring/rules/v6_rule_reader.h"

namespace {

constexpr long kMsgCannotRead = 8116;
constexpr long kMsgReadFailed = 8117;
constexpr long kMsgCannotWrite = 8118;
constexpr long kMsgAmbiguous = 8119;
constexpr long kMsgRulesLeftOut = 8120;

// The header's counts only size the first allocation; a hostile count never reserves more than this.
constexpr long kMaxReserved = 1L << 16;
// Support counts beyond this are no count of any real file: they are treated as none.
constexpr double kMaxSupportCount = 9.0e15;

// Messages reach the caller only through the thread's message facility, when it has one.
void raise(short severity, long number, const char* argument = nullptr) {
  if (VEKMsg::instanceExists())
    VEKMsg::exception(severity, VEK_COMP_KERNEL, number, argument);
}

// Clamps a count from the header or a list to between 2 and kMaxReserved: 0 or a negative count
// gives 2, 500 stays 500, a million gives 65536.
long reserved(long count) { return std::min(std::max(count, 2L), kMaxReserved); }

// The count of transactions a percentage of them stands for (integer part of count + 0.5).
long supportCount(long transactions, double percent) {
  // The 0.5 makes the cast below round to the nearest count: 1000 transactions at 2.57 percent
  // give 25.7 + 0.5 = 26.2, so 26.
  const double count = static_cast<double>(transactions) * percent * 0.01 + 0.5;
  // Written as a negated comparison so that a NaN percentage also ends up as 0. The upper limit
  // has to be tested before the cast, as a double outside the range of long has no defined
  // conversion.
  if (!(count >= 0.0) || count > kMaxSupportCount)
    return 0;
  return static_cast<long>(count);
}

// Holds one conversion from the old file to the new model. run reads the itemsets first, which
// gives the items their ids, then the rules, whose bodies and heads are resolved against those
// itemsets, and last moves all of it into a result that writes itself as XML. The order is fixed:
// a rule read before the itemsets would find no names and be left out.
class Conversion {
public:
  explicit Conversion(const char* oldFile) : reader(oldFile) {}
  // Frees what run has not handed over, which is everything read so far when reading fails. After
  // a hand-over the lists are empty.
  ~Conversion() {
    for (VEKDAssocItemset* set : itemsets)
      delete set;
    for (VEKDAssocRule* rule : rules)
      delete rule;
  }

  bool readerOk() const { return reader.isOk(); }
  short run(std::ostream& out, const char* oldFile);

private:
  long idOf(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name)
        return static_cast<long>(i);
    return -1;
  }
  // Inserts the ids of the items into ids (ascending, equal ids kept); false when an item is unknown.
  bool addIds(const V6ItemList& list, std::vector<long>& ids) const {
    for (const std::string& item : list.items) {
      const long id = idOf(item);
      if (id < 0)
        return false;
      ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
    }
    return true;
  }
  // The itemset holding exactly ids: the one with the largest support count, the first on ties; -1.
  long lookup(const std::vector<long>& ids, bool* ambiguous) const;
  long lookup(const V6ItemList& list, bool* ambiguous) const {
    std::vector<long> ids;
    return addIds(list, ids) ? lookup(ids, ambiguous) : -1;
  }
  bool readItemsets(long transactions);
  bool readRules(long transactions, bool& ambiguous);

  V6RuleResultReader reader;
  // The position of a name is its item id, so names are only appended, never reordered.
  std::vector<std::string> names;
  // Rules refer to itemsets by their position here, so the order must stay the same up to the
  // result.
  std::vector<VEKDAssocItemset*> itemsets;
  std::vector<VEKDAssocRule*> rules;
};

// Expects ids in ascending order, since they are compared place by place with the stored ones,
// which readItemsets sorts the same way. ambiguous is only ever set, never cleared, so one flag
// can collect over all rules.
long Conversion::lookup(const std::vector<long>& ids, bool* ambiguous) const {
  long best = -1;
  int candidates = 0;
  for (size_t i = 0; i < itemsets.size(); ++i) {
    const VEKArray<long>* items = itemsets[i]->items;
    const long count = items == nullptr ? 0 : items->count;
    if (count != static_cast<long>(ids.size()) || !std::equal(ids.begin(), ids.end(), items->items))
      continue;
    ++candidates;
    if (best < 0 || itemsets[i]->supportCount > itemsets[static_cast<size_t>(best)]->supportCount)
      best = static_cast<long>(i);
  }
  if (candidates > 1 && ambiguous != nullptr)
    *ambiguous = true;
  return best;
}

bool Conversion::readItemsets(long transactions) {
  const V6RuleResultHeader& header = reader.getHeader();
  names.reserve(static_cast<size_t>(reserved(header.numberOfItems)));
  itemsets.reserve(static_cast<size_t>(reserved(header.numberOfItemsets)));
  if (reader.beginItemsets() < 0)
    return false;
  for (int32_t i = 0; i < header.numberOfItemsets; ++i) {
    V6ItemList* read = nullptr;
    const short rc = reader.nextItemset(read);
    // Takes ownership before rc is looked at, so the entry is freed on every way out of the loop.
    std::unique_ptr<V6ItemList> entry(read);
    if (rc == 1)
      break;
    if (rc < 0)
      return false;
    std::vector<long> ids;
    for (const std::string& item : entry->items) {
      long id = idOf(item);
      // An item gets the next free id when it first appears: sets {b, a} and {a, c} give b 0, a 1
      // and c 2, and are held as 0 1 and 1 2.
      if (id < 0) {
        id = static_cast<long>(names.size());
        names.push_back(item);
      }
      ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
    }
    VEKArray<long> idArray(0L, static_cast<long>(ids.size()));
    for (long id : ids)
      idArray.add(id);
    itemsets.push_back(new VEKDAssocItemset(&idArray, supportCount(transactions, entry->support)));
  }
  reader.endItemsets();
  return true;
}

bool Conversion::readRules(long transactions, bool& ambiguous) {
  const V6RuleResultHeader& header = reader.getHeader();
  rules.reserve(static_cast<size_t>(reserved(header.numberOfRules)));
  if (reader.beginRules() < 0)
    return false;
  for (int32_t i = 0; i < header.numberOfRules; ++i) {
    V6RuleEntry* read = nullptr;
    const short rc = reader.nextRule(read);
    std::unique_ptr<V6RuleEntry> entry(read);
    if (rc == 1)
      break;
    if (rc < 0)
      return false;
    const long body = lookup(entry->body, &ambiguous);
    const long head = lookup(entry->head, &ambiguous);
    std::vector<long> all;
    // The rule's whole itemset is body and head merged in order: body 0 4 and head 2 look for 0 2
    // 4. An item on both sides counts twice and matches only a set that lists it twice. Several
    // matches here do not raise the ambiguity flag.
    const long both = addIds(entry->body, all) && addIds(entry->head, all) ? lookup(all, nullptr) : -1;
    const long count = supportCount(transactions, entry->support);
    const double confidence = entry->confidence * 0.01;
    // A rule that fails a test is dropped without ending the read; run notices from the number
    // kept. The confidence is a fraction by now (75 percent is 0.75), and a NaN fails the
    // comparisons.
    if (body >= 0 && head >= 0 && both >= 0 && count >= 1 && confidence > 0.0 && confidence <= 1.0)
      rules.push_back(new VEKDAssocRule(body, head, both, count, confidence));
  }
  reader.endRules();
  return true;
}

short Conversion::run(std::ostream& out, const char* oldFile) {
  const V6RuleResultHeader& header = reader.getHeader();
  const long transactions = header.numberOfTransactions;
  bool ambiguous = false;
  if (!readItemsets(transactions) || !readRules(transactions, ambiguous)) {
    raise(-2, kMsgReadFailed);
    return -2;
  }
  reader.close();
  if (ambiguous)
    raise(1, kMsgAmbiguous);
  // Also true when the reader ended before the header's number of rules. Like the ambiguity
  // message this is severity 1 and leaves the return value alone.
  if (static_cast<long>(rules.size()) < header.numberOfRules)
    raise(1, kMsgRulesLeftOut);

  VEKCategoricalField transactionField("UNKNOWN1", 0, VEK_FT_CATEGORICAL);
  VEKCategoricalField itemField("UNKNOWN2", 0, VEK_FT_CATEGORICAL);
  VEKDAssociationResult result(&itemField, &transactionField);
  result.numberOfTransactions = transactions;
  result.numberOfItems = header.numberOfItems;
  result.maxNumberOfItemsPerTA = header.maximumItems;
  result.avgNumberOfItemsPerTA = header.averageItems;
  // The header holds percentages, the result fractions: 5 becomes 0.05.
  result.minimumSupport = header.minimumSupport * 0.01;
  result.minimumConfidence = header.minimumConfidence * 0.01;
  result.updateName(oldFile);

  auto* itemNames = new VEKArray<VEKString>(VEKString(), reserved(static_cast<long>(names.size())));
  for (const std::string& name : names)
    itemNames->add(VEKString(name.c_str()));
  result.setItems(itemNames, nullptr);
  auto* sets = new VEKArray<VEKDAssocItemset*>(nullptr, reserved(static_cast<long>(itemsets.size())));
  for (VEKDAssocItemset* set : itemsets)
    sets->add(set);
  // The pointers now belong to the array passed on, so the list is emptied to keep the destructor
  // from deleting them as well.
  itemsets.clear();
  result.setItemsets(sets);
  auto* kept = new VEKArray<VEKDAssocRule*>(nullptr, reserved(static_cast<long>(rules.size())));
  for (VEKDAssocRule* rule : rules)
    kept->add(rule);
  rules.clear();
  result.setRules(kept);

  VEKUXMLostream writer(out);
  const short rc = result.saveResultsXML(writer);
  writer.flushPendingStuff(0);
  return rc < 0 ? -2 : 0;
}

} // namespace

short vekRuleConvertV6(const char* oldFile, const char* newFile) {
  // Opening empties an existing file before the old one is read, so its former content is gone
  // even if the conversion then fails.
  std::ofstream out(newFile == nullptr ? "" : newFile, std::ios::binary | std::ios::trunc);
  if (!out) {
    raise(-2, kMsgCannotWrite, newFile);
    return -2;
  }
  out.precision(15);
  Conversion conversion(oldFile);
  if (!conversion.readerOk()) {
    raise(-2, kMsgCannotRead, oldFile);
    return -2;
  }
  short rc = conversion.run(out, oldFile);
  out.flush();
  // A buffered write error may show only after the flush. It is reported only when run succeeded,
  // so an earlier failure keeps its own code and message.
  if (!out && rc == 0) {
    raise(-2, kMsgCannotWrite, newFile);
    rc = -2;
  }
  return rc;
}
