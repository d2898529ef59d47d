// The texts a field hands out (its values, its descriptions) when memory runs out while they are
// made: each allocation in turn fails as on a full heap under a call's guard (the new-handler
// throws), and the failure leaves nothing of the half-made array behind. A call that failed there
// while its model was written had kept the array for good.
#include "engine/tests/oom/allocation_failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "common/message.h"
#include "fields/categorical_field.h"
#include "fields/numeric_field.h"

#include "common/tests/test_support.h"

namespace {

void throwBadAlloc() { throw std::bad_alloc(); }

std::vector<std::string> textsOf(VEKFieldTexts texts) {
  std::vector<std::string> out;
  for (long i = 0; texts && i < texts->getCount(); ++i)
    out.emplace_back(texts->get(i) != nullptr ? texts->get(i) : "<null>");
  return out;
}

} // namespace

class FieldTextsOutOfMemoryTest : public MessageInstanceTest {};

TEST_F(FieldTextsOutOfMemoryTest, AFailureWhileTheTextsAreMadeFreesWhatWasMade) {
  VEKCategoricalField colour("COLOUR", 10, VEK_FT_CATEGORICAL);
  colour.initStatistics();
  for (const char* v : {"red", "green", "blue"}) {
    colour.setValue(v);
    colour.updateStatistics();
  }
  VEKNumericField size("SIZE", 0, VEK_FT_DISCRETE_NUMERIC);
  VEKArray<double> sizes(0.0, 3);
  for (double v : {1.5, 2.0, 40.25})
    sizes.add(v);
  size.setValueRange(&sizes);
  struct Case {
    const char* what;
    std::function<VEKArray<char*>*()> make;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {"categorical values", [&] { return colour.getValueTexts(); }, {"red", "green", "blue"}},
      {"numeric values", [&] { return size.getValueTexts(); }, {"1.5", "2", "40.25"}},
      {"descriptions", [&] { return colour.getAllDescriptions(); }, {"red", "green", "blue"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(textsOf(VEKFieldTexts(c.make())), c.texts) << c.what;
    std::set_new_handler(throwBadAlloc);
    bool failed = true;
    long failAt = 1;
    for (; failed; ++failAt) {
      const long before = engine_test::liveCountedBytes();
      engine_test::countEngineAllocations(failAt);
      VEKArray<char*>* made = nullptr;
      bool threw = false;
      try {
        made = c.make();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      engine_test::stopCountingEngineAllocations();
      failed = engine_test::engineAllocationFailed();
      EXPECT_EQ(threw, failed) << c.what << " failing at " << failAt;
      if (!failed) {
        EXPECT_EQ(textsOf(VEKFieldTexts(made)), c.texts) << c.what;
      }
      EXPECT_EQ(engine_test::liveCountedBytes(), before) << c.what << " failing at " << failAt;
    }
    std::set_new_handler(nullptr);
    // The array and each of its texts: every one of them has failed once.
    EXPECT_GT(failAt, static_cast<long>(c.texts.size()) + 1) << c.what;
  }
}
