// The texts of the messages that reading a document and returning a result raise, as a user sees them:
// each text must hold for every case that raises it, with its arguments in place.
#include <string>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/locale.h"
#include "common/message.h"
#include "xmldoc/data_mining.h"
#include "xmldoc/tests/test_support.h"

namespace {

class MessageTextTest : public XmlDocTest {
protected:
  void SetUp() override {
    XmlDocTest::SetUp();
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr,
                 &english);
    VEKMsg::resetMessage();
  }
  void TearDown() override {
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
  }
};

}  // namespace

// Every way a document can fault inside a nested element gives 1182, and its text covers each of them.
TEST_F(MessageTextTest, FaultInsideANestedElementIsDescribedTruly) {
  const char* const faults[] = {
      "<DataMining><MiningTask name=\"t\"><TaskControl errorTable=\"E\"/>",       // ends inside an element
      "<DataMining><MiningTask><TaskControl></TaskCtrl></MiningTask></DataMining>",  // wrong end tag
      "<DataMining><MiningTask><TaskControl/><TaskControl/></MiningTask></DataMining>",  // given twice
      "<DataMining><MiningTask><MiningData name=\"a\" name=\"b\"/></MiningTask></DataMining>",  // faulty inside
  };
  for (const char* fault : faults) {
    VEKMsg::resetMessage();
    VEKXMLDataMining doc;
    EXPECT_EQ(-2, vekXMLReadDocument(doc, fault, nullptr)) << fault;
    EXPECT_EQ(1182, VEKMsg::getLastMessageNumber()) << fault;
  }
  EXPECT_EQ("E 1182: The XML document ends early or is faulty inside a nested element: for example, an element "
            "is not closed, an end tag does not match, or an element appears more often than allowed.",
            str(VEKMsg::getFullMessage(1182, -2)));
}

TEST_F(MessageTextTest, ResultMessagesCarryTheirArguments) {
  EXPECT_EQ("E 5001: The parameter name minSupportX is not known.",
            str(VEKMsg::getFullMessage(5001, -2, "minSupportX")));
  EXPECT_EQ("E 5003: The text of 128 bytes is too long; the routine returns texts shorter than 128 bytes.",
            str(VEKMsg::getFullMessage(5003, -2, "128", "128")));
}
