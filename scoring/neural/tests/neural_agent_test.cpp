// Restoring a saved neural agent: what a saved agent holds comes back onto the object stack, version
// records are skipped as far as they say, and hostile files (types outside the allow-list, names too
// long, too many objects, a stream cut inside an object) end the restore with a message, without an
// object of another type made and without a crash.
#include <gtest/gtest.h>

#include <sstream>

#include "common/message.h"
#include "common/tests/test_support.h"
#include "scoring/neural/neural_agent.h"

namespace {

class TestAgent : public VEKNeuralAgent {
public:
  using VEKNeuralAgent::VEKNeuralAgent;
  VEKNeuralModelWriter* getModelWriter() override { return nullptr; }
};

// A saved classification agent: an import filter, a network of the given shape and a connection.
std::string savedAgent(std::vector<long> hidden = {2}) {
  TestAgent agent("ClassificationAgent");
  VEKNeuralImportFilter import("Import");
  import.sourceFileName.value = "C:\\data\\train set.txt";
  import.numFieldsPerRecord.value = 4;
  BackPropNetwork net("ClassificationNetwork");
  net.setShape(3, hidden, 2);
  net.biases()[4] = 0.25;
  agent.addTuqObject(&import);
  agent.addTuqObject(&net);
  std::ostringstream out;
  EXPECT_EQ(agent.save(out), 1);
  TuqConnection__save(out, "Import", "ClassificationNetwork");
  return out.str();
}

class NeuralAgentRestoreTest : public MessageInstanceTest {
protected:
  int restore(const std::string& text, TestAgent& agent) {
    VEKMsg::resetMessage();
    std::istringstream in(text);
    // The agent's own record header is read by whoever reads the file; here, as the conversions do.
    long type;
    TuqString name;
    in >> type;
    tuqReadName(in, name);
    return agent.restore(in);
  }
};

TEST_F(NeuralAgentRestoreTest, SavedAgentComesBackOntoTheStack) {
  TestAgent agent("ClassificationAgent");
  ASSERT_EQ(restore(savedAgent(), agent), 1) << VEKMsg::getLastMessage().c_str();
  ASSERT_EQ(agent.objects().count(), 2);
  auto* import = dynamic_cast<VEKNeuralImportFilter*>(agent.getTuqObject("Import", 0));
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->sourceFileName.value, "C:\\data\\train set.txt");
  EXPECT_EQ(import->numFieldsPerRecord.value, 4);
  auto* net = dynamic_cast<BackPropNetwork*>(agent.getTuqObject("ClassificationNetwork", 0));
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->biases()[4], 0.25);
  EXPECT_EQ(agent.getTuqObject("ClassificationNetwork", 1), nullptr);
  // Saving the restored agent again gives the same text: the check section depends on it.
  std::ostringstream again;
  ASSERT_EQ(agent.save(again), 1);
  const std::string original = savedAgent();
  EXPECT_EQ(again.str(), original.substr(0, original.find("1005 ")));
}

TEST_F(NeuralAgentRestoreTest, VersionRecordsSkipWhatTheirLevelSays) {
  const std::string head = "1122 ClassificationAgent 1\n";
  const std::string filter = "1121 Filter 2\n";
  // The expected level with n = 2 skips the rest of its line and four more lines, which here would
  // otherwise be records of types that are not allowed.
  TestAgent skipped("a");
  EXPECT_EQ(restore(head + "0 version " + kTuqVersionLevel + " 2 rest\n9 a\n9 b\n9 c\n9 d\n" + filter, skipped), 1);
  EXPECT_EQ(skipped.objects().count(), 1);
  // Another level text skips nothing further, so the next line is read as a record.
  TestAgent other("a");
  EXPECT_EQ(restore(head + "0 version OTHER 2\n" + filter + filter, other), 1);
  EXPECT_EQ(other.objects().count(), 2);
}

TEST_F(NeuralAgentRestoreTest, HostileFilesEndTheRestoreWithAMessage) {
  const std::string head = "1122 ClassificationAgent 1\n";
  std::string eleven;
  for (int i = 0; i < 11; ++i)
    eleven += "1121 F" + std::to_string(i) + " 2\n";
  const std::string full = savedAgent({4, 3, 2});
  struct Case {
    const char* what;
    std::string text;
    long message;
  };
  const Case cases[] = {
      {"a type id outside the allow-list", head + "1121 F 2\n7777 Evil 1\n", kVEKMsgTypeNotAllowed},
      {"a nested agent", head + "1122 Inner 1\n", kVEKMsgTypeNotAllowed},
      {"more objects than the stack holds", head + eleven, kVEKMsgTooManyObjects},
      {"a name past 127 characters", head + "1121 " + std::string(200, 'n') + " 2\n", kVEKMsgNameTooLong},
      {"a stream cut inside the network", full.substr(0, full.size() - 90), kTuqErrBadBody},
      {"a version record asking for too many lines", head + "0 version x 99999999\n", 0},
      {"a type id that is not a number", head + "abc Name 1\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestAgent agent("ClassificationAgent");
    EXPECT_EQ(restore(c.text, agent), 0);
    if (c.message != 0) {
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    }
    for (int i = 0; i < agent.objects().count(); ++i) {
      const long type = agent.objects().at(i)->getTypeId();
      EXPECT_TRUE(type == kVEKNeuralFilter || type == kVEKNeuralImportFilter) << type;
    }
  }
}

TEST_F(NeuralAgentRestoreTest, EveryPrefixOfASavedAgentIsHandled) {
  // Whatever the point a file ends at, the restore finishes: the whole file gives 1, a cut inside a
  // record 0, and nothing leaks (checked by the sanitizer build).
  const std::string full = savedAgent({3, 2});
  for (size_t n = 0; n <= full.size(); n += 7) {
    TestAgent agent("ClassificationAgent");
    restore(full.substr(0, n), agent);
    EXPECT_LE(agent.objects().count(), 2);
  }
  TestAgent agent("ClassificationAgent");
  EXPECT_EQ(restore(full, agent), 1);
}

TEST_F(NeuralAgentRestoreTest, BufferLinkShiftsItsWindow) {
  VEKNeuralBufferLink link("Link");
  link.outputBuffer.values.assign(4, 0.0);
  link.inputBufferLink.values = {1, 2};
  link.process();
  link.inputBufferLink.values = {3, 4};
  link.process();
  EXPECT_EQ(link.outputBuffer.values, (std::vector<double>{1, 2, 3, 4}));
  link.beginEpoch();
  EXPECT_EQ(link.outputBuffer.values, (std::vector<double>(4, 0.0)));
}

}  // namespace
