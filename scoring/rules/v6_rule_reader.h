// The reader of the old association and sequence rule result text files: the statistics at the head of
// the file, then its itemsets, rules or sequences one line at a time. Nothing writes this format any
// more; the old-result conversion of the rule library is its only user. Every parsing failure comes
// back as -2 or as an entry whose ok flag is clear: the reader raises no message of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

//! The statistics at the head of an old rule result file.
struct V6RuleResultHeader {
  int32_t resultType = 0;
  int32_t numberOfTransactions = 0;
  int32_t numberOfItems = 0;
  int32_t secondItemNumber = 0;
  int32_t maximumItems = 0;
  float averageItems = 0.0f;
  float minimumSupport = 0.0f;     //!< in percent
  float minimumConfidence = 0.0f;  //!< in percent (association layout)
  int32_t numberOfItemsets = 0;
  int32_t numberOfRules = 0;       //!< association layout
  int32_t numberOfCustomers = 0;   //!< sequence layout
  int32_t secondMaximum = 0;       //!< sequence layout
  float secondAverage = 0.0f;      //!< sequence layout
  int32_t numberOfSequences = 0;   //!< sequence layout
};

//! The items of an itemset line (kind 1) or a bare bracketed item list (kind 0).
class V6ItemList {
public:
  //! A bare item list read from length characters of text.
  V6ItemList(const char* text, long length);
  V6ItemList() = default;

  bool ok = false;
  int kind = 0;
  std::vector<std::string> items;
  int32_t itemsetNumber = 0;
  double support = -1.0;  //!< in percent
  double real2 = -1.0;
  double real3 = -1.0;

  long getNumberOfItems() const { return static_cast<long>(items.size()); }
  //! The name at index, or null when index is outside the list (status -2).
  const std::string* getItem(long index, short& status) const;
};

struct V6RuleEntry {
  bool ok = false;
  int32_t ruleNumber = 0;
  double support = -1.0;     //!< in percent
  double confidence = -1.0;  //!< in percent
  double real3 = -1.0;
  double real4 = -1.0;
  char ruleType = 0;
  V6ItemList body;
  V6ItemList head;
};

struct V6SequenceEntry {
  bool ok = false;
  int32_t sequenceNumber = 0;
  double reals[3] = {-1.0, -1.0, -1.0};
  std::vector<V6ItemList> elements;
};

class V6RuleResultReader {
public:
  //! The most characters one read takes; a longer line is read in pieces.
  static constexpr int kLineBuffer = 2048;

  //! Opens fileName ("rb") and reads its header; isOk() is false when either fails.
  explicit V6RuleResultReader(const char* fileName);
  ~V6RuleResultReader() { close(); }
  V6RuleResultReader(const V6RuleResultReader&) = delete;
  V6RuleResultReader& operator=(const V6RuleResultReader&) = delete;

  bool isOk() const { return ok; }
  const V6RuleResultHeader& getHeader() const { return header; }
  const std::string& getFileName() const { return name; }

  //! Opens a section at its first line (closing the others): 0, or -2 when the file cannot be positioned.
  short beginItemsets() { return begin(kItemsets); }
  short beginRules() { return begin(kRules); }
  short beginSequences() { return begin(kSequences); }
  //! The next entry (the caller deletes it): 0; 1 when the header's count was read; -2 when the section
  //! is not open, no line is left (the section is closed) or the line does not parse.
  short nextItemset(V6ItemList*& entry);
  short nextRule(V6RuleEntry*& entry);
  short nextSequence(V6SequenceEntry*& entry);
  void endItemsets() { end(kItemsets); }
  void endRules() { end(kRules); }
  void endSequences() { end(kSequences); }
  void close();

private:
  enum Section { kItemsets = 0, kRules = 1, kSequences = 2 };
  struct SectionState {
    long start = -1;
    bool open = false;
    int32_t read = 0;
  };

  bool readLine();
  bool readHeader();
  bool readAssociationHeader();
  bool readSequenceHeader();
  bool readLabelled(const char* label, long& at);
  //! A line with label and the integer 3 characters after it.
  bool readCount(const char* label, int32_t& count);
  //! The transaction, item and maximum/average lines both layouts share.
  bool readTransactionsAndItems();
  bool readMaximumAverage(int32_t& maximum, float& average);
  bool readMinimumSupport(int32_t divisor);
  bool findSection(const char* marker, int32_t& count, long& start);
  short begin(Section s);
  void end(Section s);
  //! 1 when the count is reached, -2 when the section is closed or no line is left, 0 with a line.
  short nextLine(Section s, int32_t count);
  //! The next entry of section s parsed by parse.
  template <class Entry>
  short nextEntry(Section s, int32_t count, bool (*parse)(const char*, Entry&), Entry*& entry);

  std::FILE* file = nullptr;
  std::string name;
  char line[kLineBuffer] = {0};
  V6RuleResultHeader header;
  SectionState sections[3];
  bool ok = false;
};

//! Parses an itemset line into entry: true when it is valid.
bool vekParseV6ItemsetLine(const char* line, V6ItemList& entry);
//! Parses a rule line into entry.
bool vekParseV6RuleLine(const char* line, V6RuleEntry& entry);
//! Parses a sequence line into entry.
bool vekParseV6SequenceLine(const char* line, V6SequenceEntry& entry);
