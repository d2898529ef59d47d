// The tree kernel's entry points; see tree_entry.h.
#include "kernels/tree/tree_entry.h"

#include <string>

#include "common/mem_data.h"
#include "kernels/tree/tree_progress.h"
#include "results/model/headed_model.h"

namespace {

// The UTF-16BE text of a block as 16-bit units; an odd last byte counts as a unit of its own.
std::u16string unitsOf(const VEKDMemData& block) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data);
  const long n = block.data ? block.length : 0;
  std::u16string units;
  units.reserve(static_cast<size_t>((n + 1) / 2));
  for (long i = 0; i < n; i += 2)
    units.push_back(static_cast<char16_t>((bytes[i] << 8) | (i + 1 < n ? bytes[i + 1] : 0)));
  return units;
}

std::string bytesOf(const std::u16string& units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  return bytes;
}

// Where the TreeModel element of a text starts: its name followed by a blank, a line end, '>' or
// '/' (TreeModel always carries attributes, so a search for the bare tag would never find it).
size_t findTreeModelStart(const std::u16string& text) {
  const std::u16string tag = u"<TreeModel";
  for (size_t at = text.find(tag); at != std::u16string::npos; at = text.find(tag, at + 1)) {
    const size_t next = at + tag.size();
    if (next < text.size()) {
      const char16_t c = text[next];
      if (c == u' ' || c == u'>' || c == u'/' || c == u'\t' || c == u'\r' || c == u'\n')
        return at;
    }
  }
  return std::u16string::npos;
}

} // namespace

short vekTreeClassCombineTrainingAndTest(VEKHeadedModel* test, VEKHeadedModel*& training) {
  vekTreeTrace("vekTreeClassCombineTrainingAndTest begin");
  if (!test || !training) {
    vekTreeTrace("vekTreeClassCombineTrainingAndTest end (1)");
    return -2;
  }
  VEKDMemData testBlock;
  short rc = test->getPMMLUTF16BEInBuffer(testBlock);
  if (rc < 0)
    return rc;
  const std::u16string testText = unitsOf(testBlock);
  VEKDMemData trainingBlock;
  rc = training->getPMMLUTF16BEInBuffer(trainingBlock);
  if (rc < 0) {
    vekTreeTrace("vekTreeClassCombineTrainingAndTest end (1)");
    return rc;
  }
  std::u16string combined = unitsOf(trainingBlock);

  // Only the test TreeModel itself moves over, up to and including its end tag: the rest of the
  // test document (its PMML end tag above all) would leave the combined document ill-formed.
  const std::u16string endTag = u"</TreeModel>";
  const size_t testStart = findTreeModelStart(testText);
  const size_t testEnd = testStart == std::u16string::npos ? testStart : testText.find(endTag, testStart);
  const size_t trainingEnd = combined.find(endTag);
  if (testEnd == std::u16string::npos || trainingEnd == std::u16string::npos) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8519);
    vekTreeTrace("vekTreeClassCombineTrainingAndTest end");
    return -2;
  }
  combined.insert(trainingEnd, u"<Extension>" + testText.substr(testStart, testEnd + endTag.size() - testStart) +
                                   u"</Extension>");

  const std::string bytes = bytesOf(combined);
  // The new model is made before the old one goes, so that a failure leaves the caller the
  // training model it had.
  rc = 0;
  auto* model = new VEKHeadedModel(rc, training->getCallType(), training->getCallName(), training->getLocale(),
                                   training->getCodepage(), reinterpret_cast<const signed char*>(bytes.data()),
                                   static_cast<long>(bytes.size()), VEKString("UTF-16BE"), 1);
  if (rc < 0) {
    delete model;
  } else {
    delete training;
    training = model;
  }
  vekTreeTrace("vekTreeClassCombineTrainingAndTest end");
  return rc;
}
