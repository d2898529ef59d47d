// Tests of the stored-model container: golden header bytes, a member that standard gzip reads,
// round trips, the reading rules for odd headers, and damaged or hostile byte strings, which must
// give their statuses without reading outside the buffer or allocating from a bogus length.
#include "results/model/model_container.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/message.h"
#include "results/model/tests/model_test_support.h"

using namespace modeltest;
using namespace VEKModelLayout;

namespace {

const std::string kTinyPMML = "<PMML version=\"2.0\"/>";

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint16_t be16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }
void setBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = uint8_t(v >> (24 - 8 * i));
}
void setBE16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

class ModelContainerTest : public MessageInstanceTest {
protected:
  // A stored model of text, built in one block as the database writer does it.
  std::vector<uint8_t> build(const std::string& utf8Text, const char* name, int16_t type) {
    VEKModelContainer c(nullptr);
    std::vector<uint8_t> text = utf16be(utf8Text);
    EXPECT_EQ(c.setPMMLText(text.data(), text.size()), 0);
    if (name != nullptr)
      c.setName(name, VEKString::getDefaultConverter());
    c.setModelType(type);
    EXPECT_EQ(c.createHeadedModel(), 0);
    EXPECT_EQ(c.isOneBlock(), 1);
    return storedModel(c);
  }

  // Reads bytes into c (borrowed) and, for a member, inflates it: the status of the first failure.
  short load(VEKModelContainer& c, const std::vector<uint8_t>& bytes) {
    short rc = c.readHeader(bytes.data(), bytes.size(), &VEKString::getDefaultConverter(), 0);
    if (rc == 0 && c.getCompressionMethod() == kMethodGzip)
      rc = c.uncompressPMML();
    return rc;
  }

  long lastMessage() const { return VEKMsg::getLastMessageNumber(); }
};

TEST_F(ModelContainerTest, GoldenHeaderOfTheTinyDocument) {
  std::vector<uint8_t> text = utf16be(kTinyPMML);
  ASSERT_EQ(text.size(), 42u);
  std::vector<uint8_t> m = build(kTinyPMML, "AB", 10);

  const std::vector<uint8_t> outer = {0x56, 0x45, 0x4B, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x01,
                                      0x00, 0x26, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 20), outer);
  EXPECT_EQ(std::vector<uint8_t>(m.begin() + 24, m.begin() + 32), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(std::vector<uint8_t>(m.begin() + 32, m.begin() + 38),
            (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x41, 0x00, 0x42}));
  uint32_t created = be32(m, 20);
  EXPECT_LE(std::abs(static_cast<long>(created) - static_cast<long>(time(nullptr))), 5L);

  // Inner block at 38, header length 60.
  EXPECT_EQ(std::vector<uint8_t>(m.begin() + 38, m.begin() + 46),
            (std::vector<uint8_t>{0x76, 0x65, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x10}));
  EXPECT_EQ(be32(m, 46), 42u);
  uint32_t S = be32(m, 50);
  EXPECT_EQ(be16(m, 54), 1);
  EXPECT_EQ(be32(m, 56), 0x8AC40617u) << "Adler-32 of the text";
  ASSERT_EQ(m.size(), 60u + S);

  // S = length of zlib's own stream + 12.
  uLongf zlen = compressBound(42);
  std::vector<uint8_t> z(zlen);
  ASSERT_EQ(compress(z.data(), &zlen, text.data(), 42), Z_OK);
  EXPECT_EQ(S, zlen + 12);

  const uint8_t* member = m.data() + 60;
  EXPECT_EQ(std::memcmp(member, kGzipHeader, 10), 0);
  EXPECT_EQ(std::vector<uint8_t>(member + S - 8, member + S),
            (std::vector<uint8_t>{0xD0, 0x99, 0x2F, 0x4A, 0x2A, 0x00, 0x00, 0x00}));
}

TEST_F(ModelContainerTest, HeaderLayoutFollowsTheNameLength) {
  struct Case {
    const char* name;
    uint16_t n, inner;
    size_t headerLength;
  } cases[] = {{nullptr, 0, 36, 58}, {"A", 1, 36, 58}, {"ABC", 3, 40, 62}, {"Bäume", 5, 44, 66}};
  for (const Case& c : cases) {
    std::vector<uint8_t> m = build(kTinyPMML, c.name, 4);
    SCOPED_TRACE(c.name ? c.name : "(no name)");
    EXPECT_EQ(be16(m, 32), c.n);
    EXPECT_EQ(be16(m, 12), c.inner);
    EXPECT_EQ(std::memcmp(m.data() + c.inner, "vek", 4), 0);
    EXPECT_EQ(be32(m, c.inner + 12) + c.headerLength, m.size());
    if (c.n == 0) {
      EXPECT_EQ(be16(m, 34), 0) << "one zero unit stands for the missing name";
    }
  }
}

TEST_F(ModelContainerTest, SeparateBuffersGiveTheSameBytesAsOneBlock) {
  std::vector<uint8_t> text = utf16be(readBytes(fixture("tree_2_0_confusion.xml")));
  VEKModelContainer separate(nullptr);
  ASSERT_EQ(separate.setPMMLText(text.data(), text.size()), 0);
  separate.setName("Tree", VEKString::getDefaultConverter());
  separate.setModelType(4);
  ASSERT_EQ(separate.compressPMML(0.2, 0), 0);
  ASSERT_EQ(separate.createHeader(0), 0);
  EXPECT_EQ(separate.isOneBlock(), 0);

  VEKModelContainer block(nullptr);
  ASSERT_EQ(block.setPMMLText(text.data(), text.size()), 0);
  block.setName("Tree", VEKString::getDefaultConverter());
  block.setModelType(4);
  ASSERT_EQ(block.createHeadedModel(), 0);

  std::vector<uint8_t> a = storedModel(separate), b = storedModel(block);
  ASSERT_EQ(a.size(), b.size());
  std::fill(a.begin() + 20, a.begin() + 24, 0); // creation times may differ by a second
  std::fill(b.begin() + 20, b.begin() + 24, 0);
  EXPECT_EQ(a, b);
}

// The member must be readable by any gzip tool: Debian's gzip restores the exact UTF-16BE text.
TEST_F(ModelContainerTest, StandardGzipRestoresTheExactText) {
  TempDir dir("vekmodelgzip");
  ASSERT_FALSE(dir.path.empty());
  for (const char* doc : {"tree_2_0_confusion.xml", "neural_3_2_classification.xml"}) {
    SCOPED_TRACE(doc);
    std::string utf8 = readBytes(fixture(doc));
    ASSERT_FALSE(utf8.empty());
    std::vector<uint8_t> m = build(utf8, "gz", 4);
    size_t hdr = be16(m, 12) + kInnerSize;
    std::string gz = dir.file("member.gz");
    {
      std::ofstream out(gz, std::ios::binary);
      out.write(reinterpret_cast<const char*>(m.data() + hdr), static_cast<std::streamsize>(m.size() - hdr));
    }
    std::string plain = dir.file("member.txt");
    ASSERT_EQ(std::system(("gzip -dc '" + gz + "' > '" + plain + "'").c_str()), 0);
    std::string restored = readBytes(plain);
    std::vector<uint8_t> expected = utf16be(utf8);
    EXPECT_EQ(std::vector<uint8_t>(restored.begin(), restored.end()), expected);
  }
}

TEST_F(ModelContainerTest, RoundTripKeepsNameTypeTextAndTrailingBytes) {
  std::string utf8 = readBytes(fixture("clustering_2_0_demographic.xml"));
  std::vector<uint8_t> m = build(utf8, "Kunden Segmente", 10);
  const std::vector<uint8_t> tail = {0xDE, 0xAD, 0xBE, 0xEF, 0x00};
  m.insert(m.end(), tail.begin(), tail.end());
  const std::vector<uint8_t> original = m;

  for (int copy : {0, 1}) {
    SCOPED_TRACE(copy ? "copied" : "borrowed");
    VEKModelContainer c(nullptr);
    ASSERT_EQ(VEKModelContainer::checkHeader(m.data(), m.size()), 1);
    ASSERT_EQ(c.readHeader(m.data(), m.size(), &VEKString::getDefaultConverter(), copy), 0);
    EXPECT_STREQ(c.getName().c_str(), "Kunden Segmente");
    EXPECT_EQ(c.getModelType(), 10);
    EXPECT_EQ(c.getTrailingBytes(), tail);
    EXPECT_EQ(c.getPMMLText(), nullptr) << "the text stays compressed until needed";
    ASSERT_EQ(c.uncompressPMML(), 0);
    EXPECT_EQ(textOf(c), utf16be(utf8));

    // Written again (as the database writer does), the trailing bytes follow the new member.
    ASSERT_EQ(c.createHeadedModel(), 0);
    std::vector<uint8_t> again = storedModel(c);
    EXPECT_EQ(std::vector<uint8_t>(again.end() - 5, again.end()), tail);
    VEKModelContainer r(nullptr);
    ASSERT_EQ(load(r, again), 0);
    EXPECT_EQ(textOf(r), utf16be(utf8));
    EXPECT_STREQ(r.getName().c_str(), "Kunden Segmente");
  }
  EXPECT_EQ(m, original) << "the buffer read is never written";
}

TEST_F(ModelContainerTest, AFailedReadKeepsTheModelReadBefore) {
  std::vector<uint8_t> good = build(kTinyPMML, "AB", 10);
  VEKModelContainer c(nullptr);
  ASSERT_EQ(c.readHeader(good.data(), good.size(), &VEKString::getDefaultConverter(), 1), 0);
  for (uint16_t method : {2, 0}) {
    std::vector<uint8_t> bad = good;
    setBE16(bad, 38 + 16, method);
    if (method == 0)
      setBE32(bad, 38 + 8, 0x7FFFFFFFu); // a text the buffer cannot back
    EXPECT_EQ(c.readHeader(bad.data(), bad.size(), &VEKString::getDefaultConverter(), 1), -2);
  }
  ASSERT_EQ(c.uncompressPMML(), 0);
  EXPECT_EQ(textOf(c), utf16be(kTinyPMML));
  EXPECT_EQ(storedModel(c), good);
}

TEST_F(ModelContainerTest, NegativeModelTypesAreSignExtended) {
  std::vector<uint8_t> m = build(kTinyPMML, nullptr, -3);
  VEKModelContainer c(nullptr);
  ASSERT_EQ(load(c, m), 0);
  EXPECT_EQ(c.getModelType(), -3);
}

TEST_F(ModelContainerTest, ShortIncompressibleTextsTakeTheEnlargedBuffer) {
  std::mt19937 random(7);
  for (size_t units : {1u, 7u, 64u, 5000u}) {
    SCOPED_TRACE(units);
    std::vector<uint8_t> noise(units * 2);
    for (uint8_t& b : noise)
      b = static_cast<uint8_t>(random());
    for (int oneBlock : {0, 1}) {
      VEKModelContainer c(nullptr);
      ASSERT_EQ(c.setPMMLText(noise.data(), noise.size()), 0);
      if (oneBlock) {
        ASSERT_EQ(c.createHeadedModel(), 0);
      } else {
        ASSERT_EQ(c.compressPMML(0.2, 0), 0);
        ASSERT_EQ(c.createHeader(0), 0);
      }
      VEKModelContainer r(nullptr);
      ASSERT_EQ(load(r, storedModel(c)), 0);
      EXPECT_EQ(textOf(r), noise);
    }
  }
  // An empty text is stored too.
  VEKModelContainer empty(nullptr);
  ASSERT_EQ(empty.setPMMLText(nullptr, 0), 0);
  ASSERT_EQ(empty.createHeadedModel(), 0);
  VEKModelContainer r(nullptr);
  ASSERT_EQ(load(r, storedModel(empty)), 0);
  EXPECT_EQ(r.getPMMLLength(), 0);
}

TEST_F(ModelContainerTest, OperationsWithoutTextOrMemberFail) {
  VEKModelContainer c(nullptr);
  EXPECT_EQ(c.compressPMML(0.2, 0), -2);
  EXPECT_EQ(lastMessage(), 1817);
  EXPECT_EQ(c.createHeadedModel(), -2);
  EXPECT_EQ(c.createHeader(0), -2);
  EXPECT_EQ(c.uncompressPMML(), -2);
  EXPECT_EQ(lastMessage(), 1817);
  EXPECT_EQ(c.compressPMML(0.2, 1), -2) << "no block to write into";
}

// The loader's rules for headers that are odd but well formed.
TEST_F(ModelContainerTest, ReadingRulesForOddHeaders) {
  const std::vector<uint8_t> text = utf16be(kTinyPMML);
  const std::vector<uint8_t> model = build(kTinyPMML, "AB", 10);
  struct Case {
    const char* what;
    void (*change)(std::vector<uint8_t>&, const std::vector<uint8_t>&);
    short rc;
    long message;
    int64_t textLength; // of the text restored; -1: none
  } cases[] = {
      {"code page other than 16 is accepted", [](auto& m, auto&) { setBE32(m, 38 + 4, 1208); }, 0, 0, 42},
      {"method 2 is refused", [](auto& m, auto&) { setBE16(m, 38 + 16, 2); }, -2, 1813, -1},
      {"wrong Adler-32", [](auto& m, auto&) { m[38 + 18] ^= 0x01; }, -2, 1811, -1},
      {"wrong CRC-32 goes unnoticed", [](auto& m, auto&) { m[m.size() - 8] ^= 0xFF; }, 0, 0, 42},
      {"wrong gzip length goes unnoticed", [](auto& m, auto&) { m[m.size() - 4] = 7; }, 0, 0, 42},
      {"text shorter than the header says", [](auto& m, auto&) { setBE32(m, 38 + 8, 100); }, 0, 0, 42},
      {"text longer than the header says", [](auto& m, auto&) { setBE32(m, 38 + 8, 40); }, -2, 1808, -1},
      {"a 4 GB length claim is refused before anything is allocated",
       [](auto& m, auto&) { setBE32(m, 38 + 8, 0xFFFFFFFFu); }, -2, 1812, -1},
      {"a claim of 1 GB gets only the room the deflate data can fill",
       [](auto& m, auto&) { setBE32(m, 38 + 8, 1u << 30); }, 0, 0, 42},
      {"a claim of 512 MiB is taken (only the text's room is allocated)",
       [](auto& m, auto&) { setBE32(m, 38 + 8, 512u << 20); }, 0, 0, 42},
      {"method 0 keeps the text as it stands",
       [](auto& m, auto& t) {
         m.resize(60);
         setBE16(m, 38 + 16, 0);
         setBE32(m, 38 + 12, 0xFFFFFFFFu); // ignored for method 0
         m.insert(m.end(), t.begin(), t.end());
       },
       0, 0, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> m = model;
    c.change(m, text);
    VEKMsg::resetMessage();
    VEKModelContainer r(nullptr);
    EXPECT_EQ(load(r, m), c.rc);
    if (c.message != 0) {
      EXPECT_EQ(lastMessage(), c.message);
    }
    if (c.textLength < 0) {
      EXPECT_EQ(r.getPMMLText(), nullptr);
    } else {
      EXPECT_EQ(r.getPMMLLength(), c.textLength);
      EXPECT_EQ(textOf(r), text);
    }
  }
}

// VEK_MAX_PMML_MIB sets the bound on the text of one model; the refusal names the limit.
TEST_F(ModelContainerTest, TheTextBoundFollowsItsSetting) {
  const char* saved = std::getenv("VEK_MAX_PMML_MIB");
  const std::string previous = saved != nullptr ? saved : "";
  std::vector<uint8_t> m = build(kTinyPMML, "AB", 10);
  setBE32(m, 38 + 8, (2u << 20)); // 2 MiB claimed
  struct Case {
    const char* setting;
    short rc;
    const char* limit;
  } cases[] = {
      {"1", -2, "1048576"},
      {"3", 0, nullptr},
      {"0", 0, nullptr},     // not a bound: the default
      {"1x", 0, nullptr},    // not a number: the default
      {"99999", 0, nullptr}, // beyond the largest: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    setenv("VEK_MAX_PMML_MIB", c.setting, 1);
    VEKMsg::resetMessage();
    VEKModelContainer r(nullptr);
    EXPECT_EQ(load(r, m), c.rc);
    if (c.limit != nullptr) {
      EXPECT_EQ(lastMessage(), 1819);
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "2097152");
      EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), c.limit);
      // A text set directly is held to the same bound.
      std::vector<uint8_t> big(2u << 20, 0x20);
      EXPECT_EQ(r.setPMMLText(big.data(), big.size()), -2);
    }
  }
  if (saved != nullptr)
    setenv("VEK_MAX_PMML_MIB", previous.c_str(), 1);
  else
    unsetenv("VEK_MAX_PMML_MIB");
}

// A model of any size this system can write is held to no bound but the largest text of a stored
// model, unless VEK_MAX_PMML_MIB sets one; each refusal names its limit within the 70 characters
// of a routine's message.
TEST_F(ModelContainerTest, WrittenTextsAreBoundOnlyByTheStoredFormOrTheSetting) {
  const int64_t mib = int64_t(1) << 20;
  struct Case {
    const char* setting; // null: unset
    int64_t bytes;
    long message; // 0: taken
    int64_t limit;
  } cases[] = {
      {nullptr, 512 * mib + 2, 0, 0},
      {nullptr, 1100 * mib, 0, 0},
      {nullptr, kVEKLargestPMMLBytes, 0, 0},
      {nullptr, kVEKLargestPMMLBytes + 2, 1812, kVEKLargestPMMLBytes},
      {"512", 512 * mib, 0, 0},
      {"512", 512 * mib + 2, 1819, 512 * mib},
      {"2047", 1100 * mib, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, setting " + (c.setting ? c.setting : "unset"));
    EnvGuard setting("VEK_MAX_PMML_MIB", c.setting);
    VEKMsg::resetMessage();
    VEKModelContainer container(nullptr);
    EXPECT_EQ(container.checkPMMLSize(c.bytes), c.message == 0 ? 0 : -2);
    if (c.message == 0)
      continue;
    EXPECT_EQ(lastMessage(), c.message);
    const std::string full =
        VEKMsg::getFullMessage(c.message, -2, std::to_string(c.bytes).c_str(), std::to_string(c.limit).c_str()).c_str();
    EXPECT_NE(full.substr(0, 70).find("limit"), std::string::npos) << full;
    EXPECT_NE(full.substr(0, 70).find(std::to_string(c.limit)), std::string::npos) << full;
  }
}

namespace {

int64_t sixteenMiB() { return int64_t(16) << 20; }

// Replaces the member of a stored model by deflateBytes of deflate data and claims a text of
// claimed bytes.
std::vector<uint8_t> withMember(std::vector<uint8_t> model, const std::vector<uint8_t>& deflate, uint32_t claimed) {
  model.resize(60);
  model.insert(model.end(), kGzipHeader, kGzipHeader + sizeof kGzipHeader);
  model.insert(model.end(), deflate.begin(), deflate.end());
  model.resize(model.size() + 8, 0);
  setBE32(model, 38 + 8, claimed);
  setBE32(model, 38 + 12, static_cast<uint32_t>(deflate.size() + kGzipFraming));
  return model;
}

// The raw deflate data of n zero bytes, compressed in pieces of one zero buffer.
std::vector<uint8_t> deflatedZeros(size_t n) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> zeros(size_t(1) << 20, 0), out(n / 200 + 1024);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  for (size_t done = 0; done < n;) {
    const size_t piece = std::min(zeros.size(), n - done);
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(piece);
    done += piece;
    EXPECT_EQ(deflate(&z, done == n ? Z_FINISH : Z_NO_FLUSH), done == n ? Z_STREAM_END : Z_OK);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

} // namespace

// A header's claim is weighed before anything is allocated: any claim up to 64 MiB is taken, a
// larger one only within 256 times the deflate data (this system's models compress far less; deflate
// itself can reach 1032 times), and none beyond the memory the process may have (16 MiB here, so
// that a claim the size rules take stops at the memory rule instead of allocating). A member whose
// text the rules refuse is never inflated.
TEST_F(ModelContainerTest, ClaimedTextsAreWeighedAgainstTheStoredBytesAndMemory) {
  const VEKMemoryProbe before = vekSetMemoryProbe(sixteenMiB);
  const std::vector<uint8_t> model = build(kTinyPMML, "AB", 10);
  const int64_t mib = int64_t(1) << 20;
  std::mt19937 random(98);
  auto noise = [&random](size_t n) {
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
      b = static_cast<uint8_t>(random());
    return out;
  };
  const std::vector<uint8_t> zeros = deflatedZeros(static_cast<size_t>(128 * mib));
  ASSERT_LT(static_cast<int64_t>(zeros.size()) * 256, 64 * mib) << "zeros compress beyond 256 to 1";
  struct Case {
    const char* what;
    std::vector<uint8_t> deflate;
    int64_t claimed;
    long message; // 0: read
    int64_t limit;
  } cases[] = {
      {"128 MiB of zeros in a member that holds them", zeros, 128 * mib, 1826, 64 * mib},
      {"1 MB that would inflate to 1.1 GB", noise(1000000), 1100 * mib, 1826, 256 * 1000000},
      {"a 1.1 GB text in 40 MB, as this system writes its rule models", noise(40000000), 1100 * mib, 1831,
       sixteenMiB()},
      {"a claim of 20 MiB within the unquestioned amount", noise(1 << 20), 20 * mib, 1831, sixteenMiB()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VEKMsg::resetMessage();
    VEKModelContainer r(nullptr);
    EXPECT_EQ(load(r, withMember(model, c.deflate, static_cast<uint32_t>(c.claimed))), -2);
    EXPECT_EQ(lastMessage(), c.message);
    EXPECT_EQ(std::string(VEKMsg::getLastMessageArg2().c_str()), std::to_string(c.limit));
    EXPECT_EQ(r.getPMMLText(), nullptr);
  }
  // With the memory to hold it, the zeros' honest claim is refused all the same, and an ordinary
  // model is read.
  vekSetMemoryProbe([]() { return INT64_MAX; });
  VEKModelContainer hostile(nullptr);
  EXPECT_EQ(load(hostile, withMember(model, zeros, static_cast<uint32_t>(128 * mib))), -2);
  EXPECT_EQ(lastMessage(), 1826);
  VEKModelContainer ordinary(nullptr);
  EXPECT_EQ(load(ordinary, model), 0);
  EXPECT_EQ(textOf(ordinary), utf16be(kTinyPMML));
  vekSetMemoryProbe(before);
}

// The trace lines that tell an operator what happened to a stored model.
TEST_F(ModelContainerTest, TracesOddHeadersAndRetries) {
  TraceCapture trace;
  std::vector<uint8_t> m = build(kTinyPMML, "AB", 10);
  EXPECT_TRUE(trace.has("WARNING: Higher compression level still insufficient, trying again with larger buffer!"));
  setBE16(m, 38 + 16, 2);
  setBE32(m, 38 + 4, 1208);
  VEKModelContainer r(nullptr);
  EXPECT_EQ(VEKModelContainer::checkHeader(m.data(), m.size()), 1);
  EXPECT_TRUE(trace.has("unknown compression method 2"));
  EXPECT_TRUE(trace.has("unknown codepage 1208"));
  setBE16(m, 38 + 16, 1);
  setBE32(m, 38 + 8, 100);
  ASSERT_EQ(load(r, m), 0);
  EXPECT_TRUE(trace.has("uncompress PMML, estimated length=100, actual=42"));
  EXPECT_TRUE(trace.has("WARNING: uncompressed with faulty length from header!"));
}

TEST_F(ModelContainerTest, WhatIsNotAHeader) {
  std::vector<uint8_t> model = build(kTinyPMML, "AB", 10);
  std::vector<uint8_t> noInner = model;
  noInner[38] = 'V';
  EXPECT_EQ(VEKModelContainer::checkHeader(noInner.data(), noInner.size()), 0);
  std::vector<uint8_t> xml = utf16be(kTinyPMML);
  EXPECT_EQ(VEKModelContainer::checkHeader(xml.data(), xml.size()), 0);
  EXPECT_EQ(VEKModelContainer::checkHeader(nullptr, 0), 0);
  std::vector<uint8_t> farInner = model;
  setBE16(farInner, 12, 0xFFFF);
  EXPECT_EQ(VEKModelContainer::checkHeader(farInner.data(), farInner.size()), 0);
  VEKModelContainer r(nullptr);
  EXPECT_EQ(r.readHeader(farInner.data(), farInner.size(), &VEKString::getDefaultConverter(), 0), -2);
  EXPECT_EQ(lastMessage(), 1811);
}

// Headers whose fields point outside the buffer: refused with 1811 before anything is used.
TEST_F(ModelContainerTest, BogusLengthsAndOffsetsAreRefused) {
  const std::vector<uint8_t> model = build(kTinyPMML, "AB", 10);
  struct Case {
    const char* what;
    void (*change)(std::vector<uint8_t>&);
  } cases[] = {
      {"stored length past the end", [](auto& m) { setBE32(m, 38 + 12, uint32_t(m.size())); }},
      {"stored length of 4 GB", [](auto& m) { setBE32(m, 38 + 12, 0xFFFFFFFFu); }},
      {"stored length below the gzip framing", [](auto& m) { setBE32(m, 38 + 12, 17); }},
      {"name longer than the outer block", [](auto& m) { setBE16(m, 32, 3); }},
      {"name of 32767 units", [](auto& m) { setBE16(m, 32, 0x7FFF); }},
      {"method 0 text past the end", [](auto& m) {
         setBE16(m, 38 + 16, 0);
         setBE32(m, 38 + 8, 0xFFFFFFF0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> m = model;
    c.change(m);
    VEKMsg::resetMessage();
    VEKModelContainer r(nullptr);
    EXPECT_EQ(r.readHeader(m.data(), m.size(), &VEKString::getDefaultConverter(), 1), -2);
    EXPECT_EQ(lastMessage(), 1811);
    EXPECT_EQ(r.getStoredPMML(), nullptr);
  }
  // An inner block placed inside the outer fields (offset 14): found, but the name cannot fit.
  std::vector<uint8_t> overlap(60, 0);
  std::memcpy(overlap.data(), "VEK", 4);
  setBE16(overlap, 12, 14);
  std::memcpy(overlap.data() + 14, "vek", 4);
  ASSERT_EQ(VEKModelContainer::checkHeader(overlap.data(), overlap.size()), 1);
  VEKModelContainer r(nullptr);
  EXPECT_EQ(r.readHeader(overlap.data(), overlap.size(), &VEKString::getDefaultConverter(), 0), -2);
}

// Every prefix of a stored model, in a buffer of exactly that size (the sanitizer build catches any
// read past it): the check and the loader give a status and never crash.
TEST_F(ModelContainerTest, TruncatedModelsAreNeverOverRead) {
  const std::vector<uint8_t> model = build(readBytes(fixture("association_2_0_rules.xml")), "Rules", 1);
  const size_t headerLength = be16(model, 12) + kInnerSize;
  for (size_t n = 0; n < model.size(); ++n) {
    std::vector<uint8_t> prefix(model.begin(), model.begin() + static_cast<long>(n));
    VEKModelContainer r(nullptr);
    int complete = VEKModelContainer::checkHeader(prefix.data(), prefix.size());
    EXPECT_EQ(complete, n >= headerLength ? 1 : 0) << n;
    if (complete) {
      EXPECT_EQ(r.readHeader(prefix.data(), prefix.size(), &VEKString::getDefaultConverter(), 0), -2) << n;
    }
  }
}

// Deterministic random damage of a valid model: bytes flipped, fields overwritten with extreme
// values, buffers cut. Any outcome is allowed except a crash, an over-read or a bogus allocation;
// a text restored is never longer than deflate can produce from the stored bytes.
TEST_F(ModelContainerTest, FuzzedContainersGiveAStatus) {
  const std::vector<uint8_t> model = build(readBytes(fixture("regression_3_0_logistic.xml")), "Reg", 31);
  std::mt19937 random(20261212);
  const size_t inner = be16(model, 12);
  const size_t fields[] = {8, 12, 32, inner + 4, inner + 8, inner + 12, inner + 16, inner + 18};
  const uint32_t extremes[] = {0, 1, 17, 18, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  int loaded = 0;
  for (int iteration = 0; iteration < 20000; ++iteration) {
    std::vector<uint8_t> m = model;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (random() % 4) {
      case 0: m[random() % m.size()] ^= static_cast<uint8_t>(1 + random() % 255); break;
      case 1: {
        size_t at = fields[random() % (sizeof fields / sizeof fields[0])];
        uint32_t v = extremes[random() % (sizeof extremes / sizeof extremes[0])];
        if (at + 4 <= m.size())
          random() % 2 ? setBE32(m, at, v) : setBE16(m, at, static_cast<uint16_t>(v));
        break;
      }
      case 2: m.resize(random() % (m.size() + 1)); break;
      default: m[60 + random() % (m.size() > 60 ? m.size() - 60 : 1) % m.size()] = static_cast<uint8_t>(random()); break;
      }
      if (m.empty())
        break;
    }
    VEKModelContainer r(nullptr);
    if (VEKModelContainer::checkHeader(m.data(), m.size()) != 1)
      continue;
    short rc = load(r, m);
    ASSERT_TRUE(rc == 0 || rc == -2) << iteration;
    if (rc == 0) {
      ++loaded;
      EXPECT_LE(r.getHeaderLength() + r.getStoredLength(), static_cast<int64_t>(m.size()));
      EXPECT_LE(r.getPMMLLength(), r.getStoredLength() * 1032 + 258);
    }
  }
  EXPECT_GT(loaded, 0) << "some damage leaves a readable model";
}

} // namespace

namespace {

// A text compressed in pieces as it is made gives the stored model that compressing it whole gives
// (creation time aside), whatever the pieces: a repetitive text, and one that hardly compresses,
// whose member outgrows the deflater's first buffer. The member becomes the stored model where it
// was written when the deflater kept room for the header in front of it (exactly the room, or more),
// and is copied when it did not; either way the header is the one the container writes again after
// recompressing the text in its block.
TEST_F(ModelContainerTest, TextCompressedInPiecesStoresTheSameModel) {
  std::string repetitive;
  for (int i = 0; i < 20000; ++i)
    repetitive += "<Itemset id=\"" + std::to_string(i) + "\" support=\"0.25\"><ItemRef itemRef=\"" +
                  std::to_string(i % 97) + "\"/></Itemset>";
  std::mt19937 random(7);
  std::string noise(1500000, ' ');
  for (char& c : noise)
    c = static_cast<char>('!' + random() % 90);
  for (const std::string* utf8 : std::vector<const std::string*>{&kTinyPMML, &repetitive, &noise}) {
    const std::vector<uint8_t> text = utf16be(*utf8);
    std::vector<uint8_t> whole = build(*utf8, "Rules", 1);
    std::fill(whole.begin() + kCreationTime, whole.begin() + kCreationTime + 4, 0);
    const size_t headerBytes = static_cast<size_t>(headerLength(5));
    for (size_t front : {size_t(0), headerBytes - 1, headerBytes, headerBytes + 100}) {
      for (size_t piece : {size_t(7), size_t(4096), text.size()}) {
        if (piece == 7 && front != headerBytes)
          continue; // the pieces do not depend on the room
        VEKPMMLDeflater deflater(front);
        for (size_t at = 0; at < text.size(); at += piece)
          deflater.feed(text.data() + at, std::min(piece, text.size() - at));
        ASSERT_EQ(deflater.finish(), Z_OK);
        VEKModelContainer c(nullptr);
        c.setName("Rules", VEKString::getDefaultConverter());
        c.setModelType(1);
        ASSERT_EQ(c.headerLengthForName(), static_cast<int64_t>(headerBytes));
        ASSERT_EQ(c.createHeadedModel(deflater), 0);
        EXPECT_EQ(c.isOneBlock(), 1);
        EXPECT_EQ(c.getPMMLText(), nullptr) << "the text stays compressed until needed";
        EXPECT_EQ(c.getHeader() + c.getHeaderLength(), c.getStoredPMML());
        std::vector<uint8_t> pieces = storedModel(c);
        std::fill(pieces.begin() + kCreationTime, pieces.begin() + kCreationTime + 4, 0);
        EXPECT_TRUE(pieces == whole) << utf8->size() << " characters in pieces of " << piece << ", room " << front;
        ASSERT_EQ(c.uncompressPMML(), 0);
        EXPECT_TRUE(textOf(c) == text);
        ASSERT_EQ(c.compressPMML(0.2, 1), 0);
        std::vector<uint8_t> again = storedModel(c);
        std::fill(again.begin() + kCreationTime, again.begin() + kCreationTime + 4, 0);
        EXPECT_TRUE(again == whole) << "recompressed, room " << front;
      }
    }
  }
}

} // namespace

