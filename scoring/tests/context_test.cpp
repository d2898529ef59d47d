// The scoring context, its model cache and the opened model; large objects through the embedded ORX's
// locator store (with its failure hooks), SQLSTATE reporting and the merge of kernel statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/message.h"
#include "platform/orx/lob_locators.h"
#include "scoring/context.h"
#include "scoring/lob_locator.h"
#include "scoring/sql_error.h"

namespace {

// Counts the calls of the stub kernel free function below. It outlives a single test, so a test
// that checks it sets it to 0 first.
int freed = 0;
short countFree(void*) {
  ++freed;
  return 0;
}

// Builds an opened model that no real kernel stands behind. The key is the header text without its
// NUL, so "HEAD1" gives 5 bytes. The cache it is added to takes the model over, so the tests do
// not delete it.
VEKOpenedModel* model(const char* header) {
  VEKLangContext language;
  auto* m = new VEKOpenedModel(VEK_RT_TREE_CLASSIFICATION, reinterpret_cast<const unsigned char*>(header),
                               static_cast<int>(std::strlen(header)), language, nullptr);
  m->kernel.free = countFree;
  m->handle = m;  // any non-null handle
  return m;
}

const unsigned char* bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

TEST(ModelCache, OneSlotKeyedByTheHeaderBytes) {
  freed = 0;
  VEKModelCache cache;
  EXPECT_EQ(cache.getMaxHeaderSize(), 0);
  EXPECT_EQ(cache.getOpenedModel(bytes("HEAD1"), 5), nullptr);
  VEKOpenedModel* first = model("HEAD1");
  cache.addOpenedModel(first);
  EXPECT_EQ(cache.getMaxHeaderSize(), 5);
  // Only the first 5 of the 18 bytes are compared, so a whole model value can be looked up without
  // cutting out its header.
  EXPECT_EQ(cache.getOpenedModel(bytes("HEAD1 and the rest"), 18), first);
  EXPECT_EQ(cache.getOpenedModel(bytes("HEAD2"), 5), nullptr);
  EXPECT_EQ(cache.getOpenedModel(bytes("HEAD1"), 4), nullptr);  // fewer bytes than the header
  EXPECT_EQ(cache.getOpenedModel(nullptr, 5), nullptr);
  VEKOpenedModel* second = model("HEAD2");
  cache.addOpenedModel(second);
  // The single slot was taken, so adding the second model released the first through countFree;
  // the pointer first must not be used from here on.
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(cache.getOpenedModel(bytes("HEAD1"), 5), nullptr);
  EXPECT_EQ(cache.getOpenedModel(bytes("HEAD2"), 5), second);
  int locator1 = 1, locator2 = 2;
  second->setModelLocator(&locator1);
  second->setModelLocator(&locator2);  // kept: the first one stays
}

TEST(ContextObject, StatusObjectIsSetUpOnceAndTargetsDefaultToItsOwnBuffers) {
  VEKContextObject context(nullptr, nullptr);
  // With null targets the context writes to its own buffers, so reporting needs no check for a
  // missing output argument.
  EXPECT_EQ(context.sqlstateTarget, context.ownSqlstate);
  EXPECT_EQ(initializeErrorAndTrace("DM_test", &context, 1208, nullptr), 0);
  VEKDMError* error = context.error;
  // The second call must keep the existing status object, because later calls on the same context
  // rely on that pointer.
  EXPECT_EQ(initializeErrorAndTrace("DM_test", &context, 1208, nullptr), 0);
  EXPECT_EQ(context.error, error);
  // Unlinking hands the cache to the caller and leaves the context with a different pointer;
  // relinking puts the same cache back.
  VEKModelCache* unlinked = context.unlinkModelCache();
  EXPECT_NE(unlinked, context.modelCache);
  context.relinkModelCache(unlinked);
  EXPECT_EQ(context.modelCache, unlinked);
}

TEST(SqlError, CodePageOfTheDatabaseInformation) {
  sqludf_dbinfo info{};
  EXPECT_EQ(vekCCSIDFromDBINFO(nullptr), 0);
  // Both fields are set, so the result shows which one wins. Setting them by name also checks the
  // byte offsets the function reads against the real structure.
  info.db_cdpg.composite = 1208;
  info.db_cdpg.sbcs = 819;
  EXPECT_EQ(vekCCSIDFromDBINFO(&info), 1208);
  info.db_cdpg.composite = 0;
  info.db_cdpg.sbcs = 1252;
  EXPECT_EQ(vekCCSIDFromDBINFO(&info), 1252);
}

TEST(SqlError, MessagesAreCutTo69CharactersAndANul) {
  char state[6], message[71];
  // The buffer is one byte longer than the target and filled with x, so a missing NUL would show
  // as a length other than 69.
  std::memset(message, 'x', sizeof message);
  EXPECT_EQ(vekGenerateSQLError(-2, 2304, state, message, 1208, "DM_test", nullptr, "sqludf_append", "-973"), -2);
  EXPECT_STREQ(state, "38M01");
  EXPECT_EQ(std::strlen(message), 69u);
  EXPECT_EQ(std::string(message).substr(0, 22), "E 2304: sqludf_append ");
}

TEST(SqlError, KernelStatusMergesWithTheMessageFacility) {
  char state[6] = "00000", message[70] = "";
  VEKContextObject context(state, message);
  ASSERT_EQ(initializeErrorAndTrace("DM_test", &context, 1208, nullptr), 0);
  // A warning reaches the SQLSTATE once per statement when the fetch says so.
  VEKMsg::exception(1, VEK_COMP_DACC, 2503);
  // The kernel and the facility both say 1, so the merged status is a warning and the context
  // remembers that it was reported.
  EXPECT_EQ(vekGenerateKernelMessage(&context, 1, 1), 1);
  EXPECT_STREQ(state, "01HM0");
  // The state is put back by hand, so the next check can tell a suppressed warning from one
  // written again. The suppressed call returns 0 although the kernel status is 1.
  std::strcpy(state, "00000");
  EXPECT_EQ(vekGenerateKernelMessage(&context, 1, 1), 0);
  EXPECT_STREQ(state, "00000");
  // A clean kernel status takes the facility's pending error.
  context.error->resetErrorState();
  VEKMsg::exception(-3, VEK_COMP_KERNEL, 8651);
  EXPECT_EQ(vekGenerateKernelMessage(&context, 0, 1), -3);
  EXPECT_STREQ(state, "38M00");
  EXPECT_EQ(std::string(message).substr(0, 7), "S 8651:");
}

// Gives each test a fresh locator store. The scope makes it the store that the locator functions
// work on, and it is released before the store it points to is destroyed.
class LargeObjects : public ::testing::Test {
protected:
  void SetUp() override { scope.reset(new orx::LocatorScope(&store)); }
  void TearDown() override { scope.reset(); }
  orx::LocatorStore store;
  std::unique_ptr<orx::LocatorScope> scope;
  char state[6] = "00000", message[70] = "";
};

TEST_F(LargeObjects, ReadWholeOrInPart) {
  sqludf_locator empty = store.add("", SQLUDF_LOCATOR_BLOB), abc = store.add("abc", SQLUDF_LOCATOR_BLOB);
  char* buffer = nullptr;
  long length = -1;
  ASSERT_EQ(VEKGetLobFromLocator(&empty, state, message, nullptr, "DM_test", buffer, length), 0);
  EXPECT_EQ(length, 0);
  // Even an empty object yields an allocated buffer with a NUL in it, which the caller must
  // release with delete[].
  EXPECT_EQ(buffer[0], 0);
  delete[] buffer;
  // Six bytes are asked of a three-byte object: length reports the 3 bytes read, while the buffer
  // has room for all 6 and a NUL, with the unread part zeroed. The comparison takes 7 bytes to see
  // that padding.
  ASSERT_EQ(VEKGetSubstrFromLocator(&abc, state, message, nullptr, "DM_test", 6, buffer, length), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(buffer, 7), std::string("abc\0\0\0\0", 7));
  delete[] buffer;
  sqludf_locator created = 0;
  ASSERT_EQ(VEKCreateLocator(SQLUDF_LOCATOR_CLOB, state, message, nullptr, "DM_test", created), 0);
  long total = 0;
  ASSERT_EQ(VEKAppendLocator(&created, "xyz", 3, state, message, nullptr, "DM_test", total), 0);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(VEKFreeLocator(&created, state, message, nullptr, "DM_test"), 0);
  // Successful calls leave the SQLSTATE untouched, so the caller's initial value survives the
  // whole sequence.
  EXPECT_STREQ(state, "00000");
}

TEST_F(LargeObjects, EveryFailureCodeHasItsMessage) {
  using F = orx::LocatorFunction;
  // The same code maps to different messages by function: -3 is 8801 for Length, 8802 for Substr
  // and 8803 for Append. Codes without a message of their own, such as 99, fall back to 8806.
  struct Case {
    F function;
    int code;
    const char* message;
  } cases[] = {
      {F::Length, -1, "E 8806"},  {F::Length, -2, "E 8800"},       {F::Length, -3, "E 8801"},
      {F::Length, -4, "E 8806"},  {F::Length, 99, "E 8806"},       {F::Substr, -2, "E 8800"},
      {F::Substr, -3, "E 8802"},  {F::CreateLocator, -3, "E 8804"}, {F::CreateLocator, -1, "E 8806"},
      {F::Append, -973, "E 2304"}, {F::Append, -3, "E 8803"},      {F::FreeLocator, -3, "E 8805"},
      {F::FreeLocator, -2, "E 8800"},
  };
  for (const Case& c : cases) {
    sqludf_locator locator = store.add("abc", SQLUDF_LOCATOR_CLOB);
    // Without this reset the 38M01 of the previous case would satisfy the check below even if
    // nothing were written.
    std::strcpy(state, "00000");
    orx::injectLocatorFailure(c.function, c.code);
    char* buffer = nullptr;
    long length = 0;
    short rc = 0;
    switch (c.function) {
    case F::Length: rc = VEKGetLobFromLocator(&locator, state, message, nullptr, "DM_test", buffer, length); break;
    case F::Substr: rc = VEKGetSubstrFromLocator(&locator, state, message, nullptr, "DM_test", 2, buffer, length); break;
    case F::CreateLocator: rc = VEKCreateLocator(SQLUDF_LOCATOR_BLOB, state, message, nullptr, "DM_test", locator); break;
    case F::Append: rc = VEKAppendLocator(&locator, "x", 1, state, message, nullptr, "DM_test", length); break;
    case F::FreeLocator: rc = VEKFreeLocator(&locator, state, message, nullptr, "DM_test"); break;
    }
    // The injected failure stays armed until it is cleared with 0, and would otherwise reach the
    // calls of the next case.
    orx::injectLocatorFailure(c.function, 0);
    EXPECT_EQ(rc, -2) << c.message;
    // A failed read must leave the buffer null, so the caller has nothing to release.
    EXPECT_EQ(buffer, nullptr) << c.message;
    EXPECT_STREQ(state, "38M01") << c.message;
    EXPECT_EQ(std::string(message).substr(0, 6), c.message);
  }
}

} // namespace
