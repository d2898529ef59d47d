// The tree kernel's state: the power options reader, the mode letters, memory accounting and the
// record-block pool of the memory attribute lists.
#include "kernels/tree/tree_kernel_global.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "common/locale.h"
#include "common/message.h"
#include "common/number_text.h"

namespace {

// Blocks of this size and larger are mapped on their own, aligned to it and backed by huge pages
// where the system offers them, their pages taken at once: the lists of a large build fill hundreds
// of megabytes, and taking fresh memory into use page by page cost more than writing the records.
// Smaller blocks come from the heap.
constexpr size_t mappedBlockBytes = size_t(2) << 20;

ListRecord* newRecordBlock(size_t bytes) {
  if (bytes < mappedBlockBytes)
    return static_cast<ListRecord*>(std::malloc(bytes));
  // Mapped with room to spare, then cut to an aligned block, so that munmap of the block alone
  // gives everything back.
  const size_t spare = mappedBlockBytes;
  void* mapped = mmap(nullptr, bytes + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    return nullptr;
  const auto base = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (base + spare - 1) & ~uintptr_t(spare - 1);
  if (aligned > base)
    munmap(mapped, aligned - base);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t end = (aligned + bytes + page - 1) & ~uintptr_t(page - 1);
  if (base + bytes + spare > end)
    munmap(reinterpret_cast<void*>(end), base + bytes + spare - end);
  void* block = reinterpret_cast<void*>(aligned);
  // Both are advice: where refused, the pages come one fault at a time.
#ifdef MADV_HUGEPAGE
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(block, bytes, MADV_POPULATE_WRITE);
#endif
  return static_cast<ListRecord*>(block);
}

void deleteRecordBlock(ListRecord* block, size_t bytes) {
  if (bytes < mappedBlockBytes)
    std::free(block);
  else
    munmap(block, bytes);
}

// The words of a power options text, as powerOptionWord counts them.
std::vector<VEKString> powerOptionWords(const VEKString& text) {
  std::vector<VEKString> words;
  const std::string all(text.c_str(), text.length());
  auto addBlankSeparated = [&words](const std::string& piece) {
    const VEKString s(piece.c_str(), static_cast<unsigned>(piece.size()));
    const unsigned n = s.numWords();
    for (unsigned i = 1; i <= n; ++i)
      words.push_back(s.word(i));
  };
  size_t pos = 0;
  for (;;) {
    const size_t open = all.find('"', pos);
    if (open == std::string::npos) {
      addBlankSeparated(all.substr(pos));
      return words;
    }
    addBlankSeparated(all.substr(pos, open - pos));
    const size_t close = all.find('"', open + 1);
    const size_t end = close == std::string::npos ? all.size() : close;
    const std::string quoted = all.substr(open + 1, end - open - 1);
    words.emplace_back(quoted.c_str(), static_cast<unsigned>(quoted.size()));
    if (close == std::string::npos)
      return words;
    pos = close + 1;
  }
}

// The C library's text-to-integer reading (leading blanks, sign, digits; stops at the first other
// character), kept within int32 instead of overflowing.
int32_t optionInteger(const VEKString& word) {
  errno = 0;
  const long long v = std::strtoll(word.c_str(), nullptr, 10);
  if (v > INT32_MAX)
    return INT32_MAX;
  if (v < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The C library's text-to-double reading in the C form, whatever the process locale.
double optionReal(const VEKString& word) {
  VEKCNumericScope cForm;
  return std::strtod(word.c_str(), nullptr);
}

// A real written with the decimal separator of the thread's default locale.
double optionLocaleReal(const VEKString& word) {
  std::string text(word.c_str(), word.length());
  const char separator = VEKString::getDefaultLocale().getDecimalSeparator();
  for (char& c : text) {
    if (c == separator)
      c = '.';
    else if (c == '.' && separator != '.')
      c = ','; // a point is no separator in such a locale: it ends the number as it would there
  }
  return optionReal(VEKString(text.c_str(), static_cast<unsigned>(text.size())));
}

// The class whose confidence alone is reported.
void setConfidenceClass(TreeKernelGlobal& s, const VEKString& label) {
  s.confidenceClassLabel = label;
  s.confidenceClassLabel.stripTrailingBlanks();
  s.confidenceClassFlag = 1;
}

// One option of the power options text and what it does with its value (null word for flags).
struct PowerOption {
  const char* name;
  bool takesValue;
  void (*apply)(TreeKernelGlobal& s, const VEKString& value);
};

const PowerOption powerOptions[] = {
    {"-space", true, [](TreeKernelGlobal& s, const VEKString& v) { s.spaceDirectory = v; }},
    {"-pruning", true, [](TreeKernelGlobal& s, const VEKString& v) { s.pruningLetter = v.c_str()[0]; }},
    {"-buf", true,
     [](TreeKernelGlobal& s, const VEKString& v) {
       // MiB to bytes; the limit is a 32-bit number, so what does not fit is held at its bounds.
       const int64_t bytes = int64_t(optionInteger(v)) * (int64_t(1) << 20);
       s.memoryLimit = static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes < INT32_MIN ? INT32_MIN : bytes);
     }},
    {"-memChkRelax", true,
     [](TreeKernelGlobal& s, const VEKString& v) { s.memoryCheckRelaxation = static_cast<float>(optionReal(v)); }},
    {"-list", true, [](TreeKernelGlobal& s, const VEKString& v) { s.listOption = optionInteger(v); }},
    {"-scale", false, [](TreeKernelGlobal& s, const VEKString&) { s.scaleFlag = 1; }},
    {"-growthSize", true, [](TreeKernelGlobal& s, const VEKString& v) { s.growthSize = optionInteger(v); }},
    {"-pruneSize", true, [](TreeKernelGlobal& s, const VEKString& v) { s.pruneSize = optionInteger(v); }},
    {"-growthDepth", true, [](TreeKernelGlobal& s, const VEKString& v) { s.growthDepth = optionInteger(v); }},
    {"-pruneDepth", true, [](TreeKernelGlobal& s, const VEKString& v) { s.pruneDepth = optionInteger(v); }},
    {"-growthPurity", true,
     [](TreeKernelGlobal& s, const VEKString& v) { s.growthPurity = static_cast<float>(optionReal(v) * 0.01); }},
    {"-acc", true,
     [](TreeKernelGlobal& s, const VEKString& v) { s.accuracy = static_cast<float>(optionReal(v) * 0.01); }},
    {"-mdl", false, [](TreeKernelGlobal& s, const VEKString&) { s.costBasedPruning = 1; }},
    {"-S", false, [](TreeKernelGlobal& s, const VEKString&) { s.sampling = 1; }},
    {"-sub", true, [](TreeKernelGlobal& s, const VEKString& v) { s.subsetLetter = v.c_str()[0]; }},
    {"-i", true, [](TreeKernelGlobal& s, const VEKString& v) { s.measureLetter = v.c_str()[0]; }},
    {"-onDisk", false, [](TreeKernelGlobal& s, const VEKString&) { s.listsOnDisk = 1; }},
    {"-multiple", false, [](TreeKernelGlobal& s, const VEKString&) { s.multiple = 1; }},
    {"-unified", false, [](TreeKernelGlobal& s, const VEKString&) { s.unified = 1; }},
    {"-depthFirst", false, [](TreeKernelGlobal& s, const VEKString&) { s.depthFirst = 1; }},
    {"-numGainCharts", true, [](TreeKernelGlobal& s, const VEKString& v) { s.gainCharts = optionInteger(v); }},
    {"-pruningWeighting", true, [](TreeKernelGlobal& s, const VEKString& v) { s.pruningWeighting = optionReal(v); }},
    {"-sampleFraction", true,
     [](TreeKernelGlobal& s, const VEKString& v) { s.sampleFraction = static_cast<float>(optionReal(v)); }},
    {"-pruneFactor", true, [](TreeKernelGlobal& s, const VEKString& v) { s.pruneFactor = optionLocaleReal(v); }},
    {"-confidenceOnlyforClass", true, setConfidenceClass},
    {"-gains", true, setConfidenceClass},
    {"-distrSizeThreshold", true,
     [](TreeKernelGlobal& s, const VEKString& v) { s.distributionSizeThreshold = optionInteger(v); }},
    {"-par", true, [](TreeKernelGlobal&, const VEKString&) {}},
};

// A letter as the one-character text of a message.
std::string letterText(char letter) { return letter ? std::string(1, letter) : std::string(); }

} // namespace

TreeKernelState::~TreeKernelState() { freeRecordBlocks(); }

ListRecord* TreeKernelState::allocateRecordBlock(short& status, int32_t n) {
  status = 0;
  if (n <= 0)
    return nullptr;
  for (size_t i = 0; i < freeBlocks.size(); ++i) {
    if (freeBlocks[i].records == n) {
      ListRecord* block = freeBlocks[i].start;
      freeBlocks.erase(freeBlocks.begin() + static_cast<std::ptrdiff_t>(i));
      return block;
    }
  }
  for (RecordBlock& free : freeBlocks) {
    if (free.records > n) {
      ListRecord* block = free.start;
      free.start += n;
      free.records -= n;
      return block;
    }
  }
  // The records are left as they come: a list writes every record it counts before reading it, so
  // filling a block with defaults first was a pass over memory that nothing read.
  const size_t bytes = static_cast<size_t>(n) * sizeof(ListRecord);
  ListRecord* block = newRecordBlock(bytes);
  if (!block) {
    // The system refused the memory, whatever the limit: said as any allocation that failed, not
    // as the limit.
    status = reportOutOfMemory();
    return nullptr;
  }
  chargeMemory(int64_t(n) * recordBytes);
  checkMemory(); // recorded; the allocation stands whatever it says
  allBlocks.push_back({n, block, block});
  return block;
}

void TreeKernelState::releaseRecordBlock(int32_t n, ListRecord* block) {
  if (n <= 0 || !block || poolDiscarded)
    return;
  const ListRecord* origin = nullptr;
  for (const RecordBlock& b : allBlocks)
    if (block >= b.start && block < b.start + b.records)
      origin = b.start;
  RecordBlock released{n, block, origin};
  for (size_t i = 0; i < freeBlocks.size();) {
    const RecordBlock& free = freeBlocks[i];
    const bool before = free.start + free.records == released.start;
    const bool after = released.start + released.records == free.start;
    if (free.origin == released.origin && (before || after)) {
      if (before)
        released.start = free.start;
      released.records += free.records;
      freeBlocks.erase(freeBlocks.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  freeBlocks.insert(freeBlocks.begin(), released);
}

void TreeKernelState::freeRecordBlocks() {
  for (const RecordBlock& b : allBlocks) {
    chargeMemory(-int64_t(b.records) * recordBytes);
    deleteRecordBlock(b.start, static_cast<size_t>(b.records) * sizeof(ListRecord));
  }
  allBlocks.clear();
  freeBlocks.clear();
}

// A check is made after every level, node and new record block, and the build goes on whatever it
// finds: a limit exceeded is no failure of the build, and told once, not at every check after it.
short TreeKernelState::checkMemory() {
  if (double(memoryInUse) <= double(memoryLimit) * double(memoryCheckRelaxation))
    return 0;
  if (!memoryLimitWarningGiven) {
    const std::string limit = std::to_string(memoryLimit), used = std::to_string(memoryInUse);
    VEKMsg::exception(1, VEK_COMP_KERNEL, 8505, limit.c_str(), used.c_str());
    memoryLimitWarningGiven = 1;
  }
  return 1;
}

short TreeKernelState::reportMemoryExceeded() {
  const std::string limit = std::to_string(memoryLimit), used = std::to_string(memoryInUse);
  VEKMsg::exception(-2, VEK_COMP_KERNEL, 8505, limit.c_str(), used.c_str());
  return -2;
}

short TreeKernelState::reportOutOfMemory() {
  return VEKMsg::exception(-2, VEK_COMP_KERNEL, outOfMemoryMessage);
}

short TreeKernelState::warnMemoryExceeded() {
  if (memoryWarningGiven || memoryInUse <= memoryLimit)
    return 0;
  const std::string limit = std::to_string(memoryLimit), used = std::to_string(memoryInUse);
  VEKMsg::exception(1, VEK_COMP_KERNEL, 8601, limit.c_str(), used.c_str());
  memoryWarningGiven = 1;
  return 1;
}

VEKString powerOptionWord(const VEKString& text, unsigned n, int& more) {
  const std::vector<VEKString> words = powerOptionWords(text);
  if (n == 0 || n > words.size()) {
    more = 0;
    return VEKString();
  }
  return words[n - 1];
}

short parsePowerOptions(const VEKString& options, TreeKernelGlobal& state) {
  const std::vector<VEKString> words = powerOptionWords(options);
  for (size_t i = 0; i < words.size(); ++i) {
    for (const PowerOption& option : powerOptions) {
      if (std::strcmp(words[i].c_str(), option.name) != 0)
        continue;
      if (option.takesValue) {
        ++i;
        option.apply(state, i < words.size() ? words[i] : VEKString());
      } else {
        option.apply(state, VEKString());
      }
      break;
    }
  }
  return 0;
}

short checkModeLetters(TreeKernelGlobal& state) {
  switch (state.pruningLetter) {
  case 'B': state.pruningMode = 2; break;
  case 'M': state.pruningMode = 1; break;
  case 'm': state.pruningMode = 0; break;
  default:
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8413, letterText(state.pruningLetter).c_str());
    return -2;
  }
  switch (state.measureLetter) {
  case 'g': state.splitMeasure = TREE_MEASURE_GINI; break;
  case 't': state.splitMeasure = TREE_MEASURE_TWOING; break;
  case 'm': state.splitMeasure = TREE_MEASURE_NONE; break;
  case 'n': state.splitMeasure = TREE_MEASURE_ABSOLUTE_DIFF; break;
  case 'r': state.splitMeasure = TREE_MEASURE_GAIN_RATIO; break;
  default:
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8414, letterText(state.measureLetter).c_str());
    return -2;
  }
  switch (state.subsetLetter) {
  case 'e': state.subsetSearchMode = TREE_SUBSET_EXHAUSTIVE; break;
  case 'g': state.subsetSearchMode = TREE_SUBSET_GREEDY; break;
  default:
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8415, letterText(state.subsetLetter).c_str());
    return -2;
  }
  if (state.settingsPending)
    state.costBasedPruning = 1;
  return 0;
}
