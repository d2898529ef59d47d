// Reading a version-6 neural file: the result text, then the saved agent behind it. A result text
// that cannot be read gives 4405; an agent that cannot be restored, or lacks the objects the
// conversion needs, gives 4002 with "", the agent's name and the file name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"
#include "results/classification_result.h"
#include "scoring/neural/neural_v6_restore.h"

namespace {

// The names here must match those the tests give their agent and network objects, since the
// restore looks for exactly these; the last member is the network type it accepts.
const VEKNeuralV6Kind kClassification = {"ClassificationAgent", "ClassificationNetwork", kBackPropNetworkType};

class ImportAgent : public VEKNeuralAgent {
public:
  ImportAgent() : VEKNeuralAgent("ClassificationAgent") {}
  VEKNeuralModelWriter* getModelWriter() override { return nullptr; }
};

// The smallest result text the tests need: a classification result carrying two class labels and
// nothing else set.
std::string resultText() {
  VEKDClassificationResult r;
  VEKArray<char*> labels(nullptr, 2);
  labels.add(const_cast<char*>("no"));
  labels.add(const_cast<char*>("yes"));
  r.setLabels(&labels);
  std::ostringstream out;
  EXPECT_EQ(r.writeResultsText(out), 0);
  return out.str();
}

// The agent's saved form with the given objects.
std::string agentText(std::vector<TuqObject*> objects) {
  // The agent lives only for this call, while the objects belong to the caller and are put into
  // several agents in turn, so they must outlive each call.
  ImportAgent agent;
  for (TuqObject* o : objects)
    agent.addTuqObject(o);
  std::ostringstream out;
  // Success is 1 here, whereas writeResultsText above reports success as 0.
  EXPECT_EQ(agent.save(out), 1);
  return out.str();
}

class NeuralV6RestoreTest : public MessageInstanceTest {
protected:
  // The process id keeps test processes running side by side apart; within one process each
  // restore overwrites the same file.
  std::string path() { return ::testing::TempDir() + "neural_v6_" + std::to_string(::getpid()) + ".txt"; }
  void TearDown() override {
    std::remove(path().c_str());
    MessageInstanceTest::TearDown();
  }
  short restore(const std::string& text, ImportAgent& agent) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the restore opens it.
    std::ofstream(path(), std::ios::binary) << text;
    // Clearing the message first means that whatever a test reads afterwards was raised by this
    // restore.
    VEKMsg::resetMessage();
    std::unique_ptr<VEKDClassificationResult> result;
    const short rc = vekNeuralRestoreV6(path().c_str(), agent, kClassification, result);
    // A result is handed out exactly when the restore succeeds, so every test using this helper
    // checks that rule as well.
    EXPECT_EQ(result != nullptr, rc == 0);
    return rc;
  }
};

TEST_F(NeuralV6RestoreTest, ResultTextThenAgent) {
  VEKNeuralImportFilter import("Import");
  BackPropNetwork net("ClassificationNetwork");
  ASSERT_TRUE(net.setShape(2, {2}, 2));
  ImportAgent agent;
  ASSERT_EQ(restore(resultText() + agentText({&import, &net}), agent), 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_NE(dynamic_cast<BackPropNetwork*>(agent.getTuqObject("ClassificationNetwork", 0)), nullptr);
}

TEST_F(NeuralV6RestoreTest, FailuresRaiseTheirMessages) {
  VEKNeuralImportFilter import("Import");
  BackPropNetwork net("ClassificationNetwork");
  ASSERT_TRUE(net.setShape(2, {}, 1));
  // It carries the expected name but is another class, so a lookup by name alone would accept it.
  KohonenMapNetwork wrongKind("ClassificationNetwork");
  ASSERT_TRUE(wrongKind.setShape(2, 2));
  const std::string whole = agentText({&import, &net});
  struct Case {
    const char* what;
    std::string text;
    long message;
  };
  const Case cases[] = {
      {"an unreadable result text", "not a result\n" + whole, kVEKMsgResultUnreadable},
      {"no agent behind the result", resultText(), kVEKMsgAgentNotRestored},
      {"an agent cut inside its network", resultText() + whole.substr(0, whole.size() - 6), kVEKMsgAgentNotRestored},
      {"no network object", resultText() + agentText({&import}), kVEKMsgAgentNotRestored},
      {"no import object", resultText() + agentText({&net}), kVEKMsgAgentNotRestored},
      {"a network of another kind", resultText() + agentText({&import, &wrongKind}), kVEKMsgAgentNotRestored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh agent for each case keeps objects restored by an earlier case from satisfying a
    // later one.
    ImportAgent agent;
    EXPECT_EQ(restore(c.text, agent), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    if (c.message == kVEKMsgAgentNotRestored) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "");
      EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "ClassificationAgent");
      EXPECT_STREQ(VEKMsg::getLastMessageArg3().c_str(), path().c_str());
    }
  }
  ImportAgent agent;
  std::unique_ptr<VEKDClassificationResult> result;
  // A file that cannot be opened counts as an unreadable result text. The last case above left the
  // other message number, so the number checked next must come from this call.
  EXPECT_EQ(vekNeuralRestoreV6("/nonexistent/dir/file.txt", agent, kClassification, result), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), kVEKMsgResultUnreadable);
}

TEST_F(NeuralV6RestoreTest, MidpointReplacementsOnlyBetweenDistinctLimits) {
  struct Case {
    double low, high;
    const char* replacement;  // null: none
  };
  // The replacement is the midpoint at 15 significant digits: 0 and 10 give 5, 0 and 1/3 give
  // 0.166666666666667, -2 and -1 give -1.5. Equal limits such as 4 and 4 give none.
  const Case cases[] = {{0, 10, "5"}, {0, 1.0 / 3, "0.166666666666667"}, {4, 4, nullptr}, {-2, -1, "-1.5"}};
  VEKArray<VEKNumericField*> fields(nullptr, 4);
  std::vector<std::unique_ptr<VEKNumericField>> owned;
  for (const Case& c : cases) {
    owned.push_back(std::make_unique<VEKNumericField>("F", 12, VEK_FT_CONTINUOUS));
    owned.back()->setLimits(c.low, c.high);
    // Starting from a non-zero treatment proves that the call resets it to 0, even for the field
    // that gets no replacement.
    owned.back()->setOutlierTreatment(2);
    fields.add(owned.back().get());
  }
  vekNeuralSetMidpointReplacements(&fields);
  for (size_t i = 0; i < owned.size(); ++i) {
    SCOPED_TRACE(i);
    const char* replacement = nullptr;
    const int set = owned[i]->getReplacementOfMissingValues(replacement);
    EXPECT_EQ(owned[i]->getOutlierTreatment(), 0);
    if (cases[i].replacement == nullptr) {
      EXPECT_EQ(set, 0);
    } else {
      ASSERT_EQ(set, 1);
      EXPECT_STREQ(replacement, cases[i].replacement);
    }
  }
}

}  // namespace
