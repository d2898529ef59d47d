// Mutated filter blocks and computations (bytes dropped, repeated, replaced; texts cut short) are
// read over a small table: each is refused or, when read, evaluated on every record; nothing may
// crash, read outside its buffers or leak (run in the sanitizer build).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/computed_field.h"
#include "db/records/record_filter.h"
#include "db/records/tests/table_input.h"

namespace {

using records_test::TableInput;

// One row is complete, one lacks AGE and one lacks SEX, so what is read from a mutated text also
// meets missing values of both kinds.
std::unique_ptr<TableInput> people() {
  return std::make_unique<TableInput>(
      std::vector<records_test::Column>{{"AGE", VEK_FT_CONTINUOUS, 4}, {"SEX", VEK_FT_CATEGORICAL, 2}},
      std::vector<records_test::Cells>{{"30", "M"}, {std::nullopt, "F"}, {"7", std::nullopt}});
}

std::string mutate(const std::string& text, std::mt19937& random) {
  std::string out = text;
  const int edits = 1 + static_cast<int>(random() % 4);
  // A cut at position 0 can empty the text, and the remainder by its size would then divide by
  // zero, so the edits stop there.
  for (int e = 0; e < edits && !out.empty(); ++e) {
    const size_t at = random() % out.size();
    switch (random() % 5) {
    case 0: out.erase(at, 1 + random() % 8); break;
    // substr makes a copy first, so inserting the text into itself is sound. Both it and erase
    // stop at the end when fewer bytes are left.
    case 1: out.insert(at, out.substr(at, 1 + random() % 8)); break;
    case 2: out[at] = static_cast<char>(random() % 256); break;
    case 3: out.resize(at); break;
    default: out.insert(at, random() % 2 ? "\n" : " -"); break;
    }
  }
  return out;
}

void readAndUse(const std::string& text, bool filter, int variant) {
  VEKBuffer::clearAuxBuffer();
  auto source = people();
  std::istringstream in(text);
  short rc = 0;
  if (filter) {
    auto* f = new VEKRecordFilter(rc, 1 + variant % 2, in, source.get());
    // The constructor reports failure through rc, so the object exists even then and is deleted
    // here. After success it goes to the source.
    if (rc < 0) {
      delete f;
      return;
    }
    source->setRecordFilter(f);
  } else {
    VEKFieldDescr* descr = nullptr;
    char name[] = "R";
    const bool text = variant % 2 == 0;
    rc = text ? vekReadCategoricalComputation(in, name, VEK_FT_CATEGORICAL, 0, source.get(), descr)
              : vekReadNumericComputation(in, name, VEK_FT_CONTINUOUS, 0, source.get(), descr);
    if (rc < 0)
      return;
    // The field takes the computation and the source takes the field, so destroying the source at
    // the end frees them.
    source->addOwnedField(text ? static_cast<VEKField*>(new VEKCategoricalField("R", VEK_FT_CATEGORICAL, descr, nullptr))
                               : new VEKNumericField("R", VEK_FT_CONTINUOUS, descr));
  }
  source->open();
  // The second pass runs computations that remember earlier records, such as movingAverage, again
  // after a rewind.
  for (int pass = 0; pass < 2; ++pass) {
    while (source->getNextRecord()) {
      for (const char* field : {"AGE", "SEX", "R"})
        if (VEKField* f = source->findField(field))
          (void)f->getValueText();
    }
    source->rewind();
  }
  source->close();
}

TEST(DescriptionFuzz, MutatedFiltersAndComputations) {
  // The number after an operator or function is the count of operand lines that follow. Edits can
  // make the two disagree.
  const std::vector<std::string> filters = {
      "conjunctions 2\n+ > 2\nFAGE\nCnum 20\n- = 2\nFSEX\nCcat M\nconjunctions 0\n",
      "conjunctions 1\n+ lessp 2\nFAGE\nCcont 9\nconjunctions 1\n+ <> 2\nFSEX\nFSEX\n",
  };
  const std::vector<std::string> computations = {
      "function concat 3\nFSEX\nCcat -\nFSEX\n", "function movingAverage 2\nCnum 2\nFAGE\n",
      "function subString 3\nFSEX\nCnum 1\nCnum 4\n", "function sum 3\nFAGE\nCnum 1\nCcont2\n",
      "function ifs 3\nFAGE\nFSEX\nCcat x\n", "function round 1\nFAGE\n", "rules\n",
  };
  // The fixed seed gives the same texts in each run, so a failing one can be repeated.
  std::mt19937 random(20261212);
  for (int i = 0; i < 4000; ++i) {
    const bool filter = i % 3 == 0;
    const std::vector<std::string>& seeds = filter ? filters : computations;
    const std::string text = mutate(seeds[random() % seeds.size()], random);
    SCOPED_TRACE(text);
    // i / 3 gives both kinds of text even and odd variants in turn; i alone would not be as
    // regular.
    readAndUse(text, filter, i / 3);
  }
  VEKBuffer::clearAuxBuffer();
}

} // namespace
