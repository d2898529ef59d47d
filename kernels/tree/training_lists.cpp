// Reading the training data into attribute lists; see training_lists.h.
#include "kernels/tree/training_lists.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/message.h"
#include "common/number_text.h"
#include "common/xml_ostream.h"
#include "db/records/written_values.h"
#include "kernels/tree/feature.h"
#include "kernels/tree/tree_progress.h"
#include "results/classification_result.h"

namespace {

std::atomic<uint32_t> sampleState{1};

// The value a missing categorical value stands for: its own category.
constexpr char missingCategory[] = "\"\"";

bool categoricalKind(VEKFTRTYPE type) { return type == 1 || type == 2; }

// Rows read when no memory is left for a batch: small enough to stay near the limit, large enough
// that the progress reports of one batch per row do not dominate the reading.
constexpr int32_t rowsWithoutMemory = 1024;

// Rows per batch at most: the rows of a batch go into the lists at once, so a larger block only
// costs fresh pages and cache misses (65,536 rows of ten fields are 2.6 MB).
constexpr int32_t rowsPerBatchAtMost = 65536;

// Whether a categorical text is usable. A text that starts with a printable ASCII character is not
// blank in any code page that keeps ASCII, so without invalid values to look for it is usable
// without the Unicode conversion the general check makes for every value.
bool usableCategory(const VEKDTreeFeature& feature, const char* text) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (first > 0x20 && first < 0x7f && feature.invalidValueCount() == 0)
    return true;
  return feature.valid(text);
}

constexpr long kMsgBeyondSinglePrecision = 8456;
constexpr long kMsgCategoryCut = 8457;
constexpr const char* kReadAsMissing = "missing";

// Marks in the global's per-field report flags: which warning a field has had.
constexpr char kRangeReported = 1;
constexpr char kCutReported = 2;
constexpr char kControlReported = 4;

// Whether the warning mark of the field at position is still to be given; marks it given.
bool firstReport(VEKDTreeGlobal& tree, int32_t position, char mark) {
  if (tree.rangeReported.size() <= static_cast<size_t>(position))
    tree.rangeReported.resize(static_cast<size_t>(position) + 1, 0);
  char& flags = tree.rangeReported[static_cast<size_t>(position)];
  if (flags & mark)
    return false;
  flags = static_cast<char>(flags | mark);
  return true;
}

// The length of a category text the tree keeps: at most vekTreeMaxValueText bytes, and never the
// first bytes of a character (a cut inside a UTF-8 sequence would leave a text that neither the
// model document nor a row can hold).
size_t keptCategoryLength(const char* raw, size_t length) {
  if (length < size_t(vekTreeMaxValueText) || raw[length] == '\0')
    return length;
  size_t kept = length;
  while (kept > 0 && length - kept < 4 && (static_cast<unsigned char>(raw[kept]) & 0xC0) == 0x80)
    --kept;
  // Only a lead byte starts the sequence that was cut; anything else is not UTF-8, cut where it was.
  return kept < length && (static_cast<unsigned char>(raw[kept]) & 0xC0) == 0xC0 ? kept : length;
}

// The model's document holds a category with a control no XML document may hold, or a line feed,
// with each such character as '?'. The build reads the value as that text, so values that become
// one text are one category, and the first such value of each field is reported with the field's
// name. A model applied or tested reads a row's value the same way to meet the category it knows,
// except a line feed of a value that the model holds with it (a document of another tool may hold
// one). True when text is the category to take instead.
bool readAsWritten(const char* category, std::string& text, std::string& written, int32_t position, VEKField* field,
                   const VEKDTreeFeature& feature, VEKDTreeGlobal& tree) {
  if (tree.useMode != 0) {
    const VEKDTreeHashTable& table = static_cast<const VEKDTreeCategFtr&>(feature).categoryTable();
    if (!vekRowValueAsWritten(category, written, [&table](const char* value) { return table.lookup(value) >= 0; }))
      return false;
  } else if (vekValueAsWritten(category, written) == VEKUnwrittenChars::none) {
    return false;
  } else if (firstReport(tree, position, kControlReported)) {
    vekXMLReportControls(field->getAlias(), written.c_str());
  }
  text.swap(written);
  return true;
}

// The first value of each categorical field that is longer than the tree keeps is reported with the
// field's name, since the tree then takes values alike that differ only beyond the cut. Scoring cuts
// a row's value the same way, so a row meets the category its value was trained into.
void reportCategoryCut(int32_t position, VEKField* field, size_t length, VEKDTreeGlobal& tree) {
  if (!firstReport(tree, position, kCutReported))
    return;
  VEKMsg::exception(1, VEK_COMP_KERNEL, kMsgCategoryCut, field->getAlias(), std::to_string(length).c_str());
}

// The first value of each field beyond the single-precision range is reported with the field's
// name, since the tree can then no longer tell such values apart (read: what the tree takes instead).
void reportBeyondSinglePrecision(double number, const char* read, int32_t position, VEKField* field,
                                 VEKDTreeGlobal& tree) {
  if (!firstReport(tree, position, kRangeReported))
    return;
  VEKCNumericScope cForm;
  char value[32];
  std::snprintf(value, sizeof value, "%.17g", number);
  VEKMsg::exception(1, VEK_COMP_KERNEL, kMsgBeyondSinglePrecision, field->getAlias(), value, read);
}

// The tree compares numbers in single precision: a value beyond its range (a magnitude above the
// largest float, or a non-zero one below the smallest normal float) becomes the nearest number it
// holds, and is reported unless the tree compares the rows' numbers in double.
double singlePrecision(double number, int32_t position, VEKField* field, VEKDTreeGlobal& tree) {
  const double magnitude = std::fabs(number);
  if (magnitude <= FLT_MAX && (magnitude >= FLT_MIN || magnitude == 0.0))
    return number;
  const double nearest = magnitude > FLT_MAX ? std::copysign(static_cast<double>(FLT_MAX), number)
                                             : static_cast<double>(static_cast<float>(number));
  // Where the rows' numbers are compared in double, the single-precision value is not used to decide.
  if (tree.numbersInDouble)
    return nearest;
  VEKCNumericScope cForm;
  char read[32];
  std::snprintf(read, sizeof read, "%.9g", nearest);
  reportBeyondSinglePrecision(number, read, position, field, tree);
  return nearest;
}

} // namespace

float vekTreeSampleDraw() {
  uint32_t x = sampleState.load(std::memory_order_relaxed);
  uint32_t next;
  do
    next = x * 1103515245u + 12345u;
  while (!sampleState.compare_exchange_weak(x, next, std::memory_order_relaxed));
  return static_cast<float>((next & 2147483647u) * 4.656613e-10);
}

void vekTreeAddUnknownClassLabel(const char* text, VEKDClassificationResult* result) {
  if (result && !result->getPredictions(text))
    result->addLabel(text);
}

short vekTreeCheckMissingValues(float* values, int32_t count, int check, const VEKDTreeFeatureArray& features,
                                char* validFlags, const VEKArray<VEKField*>& fields, VEKDTreeGlobal& tree,
                                const TreeKernelState& kernel) {
  if (!check)
    return 0;
  const bool readingTraining = tree.useMode == 0 && kernel.buildState == TREE_BUILD_NONE;
  std::string text, written;
  for (int32_t i = 0; i < count && i < features.size() && i < fields.count; ++i) {
    VEKDTreeFeature* feature = features[i];
    VEKField* field = fields.items[i];
    const VEKFTRTYPE kind = feature->type();
    // A number is usable when present and finite: its text, made from the value, would read back
    // without overflow, so the value itself is asked and never turned into text and back.
    bool usable = false;
    double number = 0.0;
    // The category text: the field's own when it needs no cut and no trailing blanks removed (the
    // common case, read without a copy), else a trimmed copy in text.
    const char* category = nullptr;
    if (!categoricalKind(kind)) {
      usable = field && field->getValueReal(number) && std::isfinite(number);
      if (usable)
        number = singlePrecision(number, i, field, tree);
      else if (field && std::isinf(number)) // the field counts an infinity as missing
        reportBeyondSinglePrecision(number, kReadAsMissing, i, field, tree);
    } else {
      const char* raw = nullptr;
      usable = field && field->getValueText(raw) && raw;
      if (usable) {
        const size_t length = keptCategoryLength(raw, strnlen(raw, vekTreeMaxValueText));
        if (raw[length] != '\0' && tree.useMode == 0)
          reportCategoryCut(i, field, length, tree);
        if (raw[length] == '\0' && (length == 0 || raw[length - 1] != ' ')) {
          category = raw;
        } else {
          text.assign(raw, length);
          vekRemoveTrailingBlanks(&text[0]);
          category = text.c_str();
        }
        if (readAsWritten(category, text, written, i, field, *feature, tree))
          category = text.c_str();
        usable = usableCategory(*feature, category);
      }
    }
    int32_t valid = 1;
    if (!usable) {
      valid = 0;
      if (kind == 2 || kind == 3)
        return 1;
      if (kind == 1) {
        category = missingCategory;
        valid = 1;
      } else {
        values[i] = 0.0f;
        if (!readingTraining) {
          if (validFlags)
            validFlags[i] = 0;
          continue;
        }
        if (std::getenv("VEK_MISS_VAL_X_ROW"))
          return 1;
        if (validFlags)
          validFlags[i] = std::getenv("VEK_MISS_VAL_X_COL") ? 0 : 1;
        continue;
      }
    }
    if (!categoricalKind(kind)) {
      values[i] = static_cast<float>(number);
      if (validFlags)
        validFlags[i] = static_cast<char>(valid);
      continue;
    }
    VEKDTreeHashTable& table = static_cast<VEKDTreeCategFtr*>(feature)->categoryTable();
    const bool lookupOnly = tree.useMode != 0 && kind != 2;
    const int32_t index = table.convert(category, lookupOnly);
    if (kind == 2 && tree.testRun && index >= tree.classCount) {
      vekTreeAddUnknownClassLabel(category, tree.testResult);
    } else if (index > table.size()) {
      valid = kernel.unknownCategory == 1 && std::strcmp(category, missingCategory) != 0 ? valid : 0;
    }
    values[i] = valid ? static_cast<float>(index) : 0.0f;
    if (validFlags)
      validFlags[i] = static_cast<char>(valid);
  }
  return 0;
}

TrainingListReader::TrainingListReader(VEKDTreeGlobal& tree, TreeKernelState& kernel,
                                       const VEKDTreeFeatureArray& features)
    : tree(tree), kernel(kernel), features(features) {}

int32_t TrainingListReader::batchRows(int32_t recordCount, int64_t memoryLimit, int64_t memoryInUse,
                                      int32_t fieldCount) {
  const int64_t records = std::max<int64_t>(recordCount, 1);
  const int64_t free = memoryLimit - memoryInUse;
  if (free <= 0)
    return static_cast<int32_t>(std::min<int64_t>(records, rowsWithoutMemory));
  const int64_t rows = free / (4 * static_cast<int64_t>(std::max(fieldCount, 0)) + 8);
  return static_cast<int32_t>(std::max<int64_t>(1, std::min(records, rows)));
}

short TrainingListReader::createLists(float sampleFraction, AttributeList**& lists, int32_t& listCount) {
  const int32_t inputs = features.size() - 1;
  listCount = inputs + 1;
  lists = new AttributeList*[listCount]();
  for (int32_t i = 0; i < inputs; ++i) {
    short rc = 0;
    auto* list = new AttributeList(rc, kernel, tree.recordCount > 0 ? tree.recordCount : 1, i, kernel.listsOnDisk != 0);
    if (rc < 0) {
      delete list;
      for (int32_t j = 0; j < i; ++j)
        delete lists[j];
      delete[] lists;
      lists = nullptr;
      listCount = 0;
      return rc;
    }
    lists[i] = list;
  }
  short rc = readTrainingData(sampleFraction, lists);
  if (rc < 0)
    return rc;
  const int32_t n = inputs > 0 ? lists[0]->size() : 0;
  if (n == 0)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8454);
  tree.recordCount = n;
  if (tree.classification) {
    const auto* classFeature = static_cast<const VEKDTreeCategFtr*>(features[inputs]);
    if (classFeature->size() <= 1) {
      const char* only = classFeature->categoryTable().lookup(0);
      return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8452, only ? only : "", "2");
    }
  }
  return 0;
}

short TrainingListReader::readTrainingData(float sampleFraction, AttributeList** lists) {
  const int32_t fieldCount = tree.fieldCount;
  const int32_t capacity =
      std::min(batchRows(tree.recordCount, kernel.memoryLimit, kernel.memoryInUse, fieldCount), rowsPerBatchAtMost);
  const int64_t charged = 4 * static_cast<int64_t>(fieldCount) * capacity + 4 * static_cast<int64_t>(capacity);
  // Every value of a row is written before the row is used: the block needs no clearing.
  std::unique_ptr<float[]> block(
      new (std::nothrow) float[static_cast<size_t>(capacity) * static_cast<size_t>(std::max(fieldCount, 1))]);
  if (!block)
    return TreeKernelState::reportOutOfMemory();
  kernel.chargeMemory(charged);
  kernel.checkMemory();
  short rc = 0;
  for (bool end = false; !end;) {
    int32_t rows = 0;
    end = readBatch(rc, sampleFraction, block.get(), capacity, rows);
    if (rc < 0)
      break;
    rc = appendRows(block.get(), rows, lists);
    if (rc < 0)
      break;
    const double done = tree.recordCount > 0 ? static_cast<double>(lists[0] ? lists[0]->size() : 0) / tree.recordCount : 1.0;
    rc = vekTreePoll(done);
    if (rc < 0)
      break;
  }
  kernel.chargeMemory(-charged);
  return rc;
}

bool TrainingListReader::readBatch(short& status, float sampleFraction, float* block, int32_t capacity,
                                   int32_t& rows) {
  VEKDataInput* input = tree.dataInput;
  const int32_t records = tree.recordCount > 0 ? tree.recordCount : 1;
  const int32_t step = std::max(records / 100, 1);
  const int32_t fieldCount = tree.fieldCount;
  // Records a sample leaves out or that lack values are read too: the cancel check counts them.
  VEKStatusPoll poll;
  long phase = 0, iteration = 0, qualityId = 0, messageId = 0;
  double startProgress = 0, qualityValue = 0;
  VEKMsg::getStatus(phase, iteration, startProgress, qualityId, qualityValue, messageId);
  while (input && input->getNextRecord()) {
    if (poll.due() && (status = vekTreePoll(-1.0)) < 0)
      return true;
    if (vekTreeSampleDraw() > sampleFraction)
      continue;
    float* row = block + static_cast<size_t>(rows) * fieldCount;
    const short rc = vekTreeCheckMissingValues(row, fieldCount, 1, features, nullptr, *tree.fieldList, tree, kernel);
    if (rc < 0) {
      status = rc;
      return true;
    }
    if (rc == 1)
      continue;
    ++rows;
    // The share read, in the status record: a row only when one is due (a few a second at most).
    if (rows % step == 0 && (status = vekTreePoll(startProgress + static_cast<double>(rows) / records)) < 0)
      return true;
    if (rows == capacity)
      return false;
  }
  status = vekTreeReportProgress(1.0);
  if (status < 0)
    return true;
  status = input ? input->rewind() : -2;
  return true;
}

short TrainingListReader::appendRows(const float* block, int32_t rows, AttributeList** lists) {
  const int32_t fieldCount = tree.fieldCount;
  const int32_t classIndex = features.size() - 1;
  for (int32_t i = 0; i < features.size(); ++i) {
    VEKDTreeFeature* feature = features[i];
    const bool listed = feature->type() == 0 || feature->type() == 1;
    AttributeList* list = listed && i < classIndex ? lists[i] : nullptr;
    for (int32_t r = 0; r < rows; ++r) {
      const float* row = block + static_cast<size_t>(r) * fieldCount;
      feature->updateStats(row[i]);
      if (!list)
        continue;
      ListRecord record;
      record.value = row[i];
      record.recordId = list->size();
      record.classValue = row[classIndex];
      const short rc = list->append(record);
      if (rc < 0)
        return rc;
    }
  }
  return 0;
}
