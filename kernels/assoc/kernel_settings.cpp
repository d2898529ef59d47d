// Filling the kernel's parameter and option blocks: the settings first, then the power options, one
// table entry per option word (what it takes, what it checks, what it sets) and one parser for all.
#include "kernels/assoc/kernel_settings.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/component.h"
#include "common/message.h"
#include "common/number_text.h"
#include "common/trace.h"
#include "kernels/assoc/kernel_utils.h"
#include "params/assoc_parameters.h"

long VEKAStatusReporter::report(double progress) {
  if (!VEKMsg::instanceExists()) {
    cancelState = 1;
    return cancelState;
  }
  if (phase == rowPhase && iteration == rowIteration && progress < 1.0 &&
      sinceRow.getElapsedTime() < VEKMsg::kProgressRowSeconds)
    return poll(progress);
  rowPhase = phase;
  rowIteration = iteration;
  sinceRow.reset();
  keepCancel(VEKMsg::getInstance().iwriteStatus(phase, iteration, progress, 0, qualityValue, message, text));
  return cancelState;
}

long VEKAStatusReporter::poll(double progress) {
  keepCancel(VEKMsg::pollStatus(progress));
  return cancelState;
}

void VEKAStatusReporter::keepCancel(long state) {
  // The table's request is reset once it is read: a request found amid a stretch that cannot stop
  // at once must not be lost to the reports before the next stopping point.
  if (state == VEK_CANCEL_REQUESTED)
    cancelState = 1;
}

namespace {

short settingsRaise(long number, const char* text = nullptr) {
  VEKMsg::exception(-2, VEK_COMP_KERNEL, number, text);
  return -2;
}

// What an option word takes after itself.
enum class Takes { Nothing, Word, TwoWords, Integer, Real, InterestLevels };

// The value read for an option word.
struct OptionValue {
  const char* word = nullptr;
  long integer = 0;
  double real = 0.0;
};

struct Blocks {
  VEKAKernelParameters& parameters;
  VEKAKernelOptions& options;
};

// An option word: what it takes, an optional check made before its value is read, and what it
// does with the value. Checks and actions return 0, or the number of the message that rejects it.
struct OptionWord {
  const char* word;
  Takes takes;
  long (*apply)(Blocks&, const OptionValue&);
  long (*before)(const Blocks&) = nullptr;
};

long none(Blocks&, const OptionValue&) { return 0; }

std::unique_ptr<char[]> copyOf(const char* text) {
  return std::unique_ptr<char[]>(vekNewStr(text));
}

// value x factor as a long, truncated toward zero and held inside the range of a long.
long truncatedProduct(double value, double factor) {
  const double product = value * factor;
  if (!(product == product))
    return 0;
  if (product >= static_cast<double>(LONG_MAX))
    return LONG_MAX;
  if (product <= static_cast<double>(LONG_MIN))
    return LONG_MIN;
  return static_cast<long>(product);
}

const OptionWord optionWords[] = {
    {"-par", Takes::Word, none},
    {"-orx", Takes::TwoWords, none},
    {"-data", Takes::Word, none},
    {"-out", Takes::Word, none},
    {"-convert", Takes::Word, none},
    {"-names", Takes::Word, [](Blocks& b, const OptionValue&) -> long {
       b.options.nameMapping = 1;
       return 0;
     }},
    {"-tax", Takes::Word, [](Blocks& b, const OptionValue&) -> long {
       b.options.taxonomy = 1;
       return 0;
     }},
    {"-items", Takes::Word, [](Blocks& b, const OptionValue& v) -> long {
       b.options.itemsPath = copyOf(v.word);
       return 0;
     }},
    {"-space", Takes::Word, [](Blocks& b, const OptionValue& v) -> long {
       b.options.workDirectory = copyOf(v.word);
       return 0;
     }},
    {"-sup", Takes::Real, [](Blocks& b, const OptionValue& v) -> long {
       // -1 percent asks for automatic support.
       const double fraction = v.real * 0.01;
       if (fraction < 0.0 && fraction != -0.01)
         return 8036;
       b.parameters.minSupport = fraction;
       b.parameters.minSupportCount = -2;
       return 0;
     }},
    {"-supcnt", Takes::Integer, [](Blocks& b, const OptionValue& v) -> long {
       if (v.integer < 0 && v.integer != -1)
         return 8036;
       b.parameters.minSupportCount = v.integer;
       b.parameters.minSupport = -2.0;
       return 0;
     }},
    {"-conf", Takes::Real, [](Blocks& b, const OptionValue& v) -> long {
       double fraction = v.real * 0.01;
       if (fraction < 0.0 && fraction != -1.0 && fraction != -2.0)
         return 8037;
       b.parameters.minConfidence = fraction == 0.0 ? 0.25 : fraction;
       return 0;
     }},
    {"-conf_level", Takes::Real, [](Blocks& b, const OptionValue& v) -> long {
       const double fraction = v.real * 0.01;
       if (!(fraction > 0.0))
         return 8022;
       b.options.confidenceLevel = fraction;
       return 0;
     }},
    {"-pvalue", Takes::Real, [](Blocks& b, const OptionValue& v) -> long {
       if (v.real < 0.0)
         return 8020;
       b.options.pValue = v.real;
       return 0;
     }},
    {"-lift", Takes::Real, [](Blocks& b, const OptionValue& v) -> long {
       if (!(v.real > 0.0))
         return 8021;
       b.options.lift = v.real;
       return 0;
     }},
    {"-interest", Takes::Real, [](Blocks& b, const OptionValue& v) -> long {
       b.options.interest = v.real;
       return 0;
     }},
    {"-interests", Takes::InterestLevels, none},
    {"-cust", Takes::Nothing, [](Blocks& b, const OptionValue&) -> long {
       b.parameters.customerMode = 1;
       return 0;
     }},
    {"-seq", Takes::Nothing, [](Blocks& b, const OptionValue&) -> long {
       b.parameters.customerMode = 1;
       return 0;
     }},
    {"-maxseq", Takes::Nothing, [](Blocks& b, const OptionValue&) -> long {
       b.parameters.customerMode = 1;
       return 0;
     }},
    {"-exact", Takes::Nothing, [](Blocks& b, const OptionValue&) -> long {
       b.parameters.exactCount = 1;
       return 0;
     }},
    {"-neg", Takes::Nothing, [](Blocks& b, const OptionValue&) -> long {
       b.parameters.negativeBorder = 1;
       return 0;
     }},
    {"-noanc", Takes::Nothing, [](Blocks& b, const OptionValue&) -> long {
       b.parameters.noCommonAncestor = -1;
       return 0;
     }},
    {"-itemid", Takes::Nothing, [](Blocks& b, const OptionValue&) -> long {
       b.options.showItemIds = 1;
       return 0;
     }},
    {"-filter", Takes::Real, [](Blocks& b, const OptionValue& v) -> long {
       b.parameters.itemFilterRatio = v.real;
       return 0;
     }},
    {"-merge", Takes::Integer, [](Blocks& b, const OptionValue& v) -> long {
       b.parameters.mergeThreshold = v.integer;
       return 0;
     }},
    {"-maxpasses", Takes::Integer, [](Blocks& b, const OptionValue& v) -> long {
       b.parameters.maxPasses = v.integer;
       return 0;
     }},
    {"-buf", Takes::Real, [](Blocks& b, const OptionValue& v) -> long {
       b.parameters.memoryBudget = truncatedProduct(v.real, 1048576.0);
       return 0;
     }},
    {"-hashfilter", Takes::Integer, [](Blocks& b, const OptionValue& v) -> long {
       b.parameters.pairFilterSize = v.integer * 1000;
       if (b.parameters.pairFilterSize > 0)
         b.parameters.skipSecondPass = 1;
       return 0;
     }},
    {"-demo", Takes::Integer,
     [](Blocks& b, const OptionValue& v) -> long {
       b.options.demoLimit = v.integer;
       return 0;
     },
     // A limit once set stays: a second non-zero "-demo" is refused before its value is read.
     [](const Blocks& b) -> long { return b.options.demoLimit != 0 ? 8051 : 0; }},
    {"-dateFormat", Takes::Word, [](Blocks& b, const OptionValue& v) -> long {
       static const char* const formats[] = {"none", "simpleInteger", "yymmdd", "yyddd"};
       for (long f = 0; f < 4; ++f)
         if (std::strcmp(v.word, formats[f]) == 0) {
           b.options.dateFormat = f;
           return 0;
         }
       return 8094;
     }},
    // Gap and window options of sequences are checked, but take no effect on rules.
    {"-mingap", Takes::Integer, [](Blocks&, const OptionValue& v) -> long { return v.integer < 1 ? 8034 : 0; }},
    {"-maxgap", Takes::Integer, [](Blocks&, const OptionValue& v) -> long { return v.integer < 1 ? 8033 : 0; }},
    {"-slide", Takes::Integer, [](Blocks&, const OptionValue& v) -> long { return v.integer < 0 ? 8035 : 0; }},
    {"-freq", Takes::Integer, none},
    {"-timer", Takes::Integer, none},
    {"-time", Takes::Nothing, none},
    {"-stdout", Takes::Nothing, none},
    {"-lit", Takes::Nothing, none},
    {"-nogrp", Takes::Nothing, none},
    {"-prgrp", Takes::Nothing, none},
    {"-trace", Takes::Nothing, none},
    {"-stat", Takes::Nothing, none},
    {"-rulekind", Takes::Nothing, none},
    {"-multi", Takes::Nothing, none},
    {"-newResultFormat", Takes::Nothing, none},
    // Options that the settings reader takes from the same text: skipped here with their value.
    {"-VEK_MAX_DISCR_COUNT", Takes::Word, none},
    {"-VEK_WORKING_DIRECTORY", Takes::Word, none},
};

const OptionWord* findOptionWord(const char* word) {
  for (const OptionWord& option : optionWords)
    if (std::strcmp(option.word, word) == 0)
      return &option;
  return nullptr;
}

// A real option value: ok only for a finite number. NaN and the infinities parse as numbers, but
// as thresholds they would silently pass or fail every comparison.
double readReal(char* word, int& ok) {
  const double value = vekStringToRealC(word, ok);
  if (ok && !std::isfinite(value))
    ok = 0;
  return value;
}

// "-interests n v1 ... vn" starting at argv[i]; i moves past the values. A count or value that is
// no number (or is missing, or a negative count) is refused with the words read so far.
short readInterestLevels(VEKAKernelOptions& options, long argc, char** argv, long& i) {
  const char* countWord = i + 1 < argc ? argv[i + 1] : "";
  int ok = 0;
  const long n = i + 1 < argc ? vekStringToInteger(countWord, ok) : 0;
  std::string text = std::string(argv[i]) + " " + countWord;
  if (!ok || n < 0)
    return settingsRaise(8030, text.c_str());
  std::vector<double> levels;
  for (long k = 0; k < n; ++k) {
    const long at = i + 2 + k;
    char* word = at < argc ? argv[at] : nullptr;
    text += " ";
    if (word != nullptr)
      text += word;
    const double value = word != nullptr ? readReal(word, ok) : 0.0;
    if (word == nullptr || !ok)
      return settingsRaise(8030, text.c_str());
    levels.push_back(value);
  }
  options.interestLevels.reset(new double[n > 0 ? n : 1]);
  for (long k = 0; k < n; ++k)
    options.interestLevels[k] = levels[k];
  options.interestLevelCount = n;
  i += 2 + n;
  return 0;
}

// Reads the value of option argv[i] as it takes it; false after message 8030 with the option word,
// a blank and the value word (empty when missing).
bool readValue(const OptionWord& option, long argc, char** argv, long i, OptionValue& value) {
  const long words = option.takes == Takes::TwoWords ? 2 : 1;
  for (long k = 1; k <= words; ++k)
    if (i + k >= argc || argv[i + k] == nullptr) {
      const std::string text = std::string(option.word) + " " + (k > 1 ? argv[i + 1] : "");
      settingsRaise(8030, text.c_str());
      return false;
    }
  char* word = argv[i + 1];
  value.word = word;
  int ok = 1;
  if (option.takes == Takes::Integer)
    value.integer = vekStringToInteger(word, ok);
  else if (option.takes == Takes::Real)
    value.real = readReal(word, ok);
  if (!ok) {
    const std::string text = std::string(option.word) + " " + word;
    settingsRaise(8030, text.c_str());
    return false;
  }
  return true;
}

} // namespace

long vekATokenizeOptions(char* text, char**& argv) {
  long size = 64;
  argv = new char*[size]();
  long argc = 1;
  char* position = nullptr;
  for (char* word = text != nullptr ? strtok_r(text, " \t\n", &position) : nullptr;;
       word = strtok_r(nullptr, " \t\n", &position)) {
    if (argc >= size) {
      char** larger = new char*[2 * size]();
      std::memcpy(larger, argv, size * sizeof(char*));
      delete[] argv;
      argv = larger;
      size *= 2;
    }
    argv[argc] = word;
    if (word == nullptr)
      return argc;
    ++argc;
  }
}

short vekAParseKernelOptions(VEKAKernelParameters& parameters, VEKAKernelOptions& options, long argc,
                             char** argv) {
  Blocks blocks{parameters, options};
  long i = 1;
  while (i < argc) {
    const OptionWord* option = findOptionWord(argv[i]);
    if (option == nullptr)
      return settingsRaise(8030, argv[i]);
    if (option->before != nullptr) {
      const long refused = option->before(blocks);
      if (refused != 0)
        return settingsRaise(refused);
    }
    if (option->takes == Takes::InterestLevels) {
      if (readInterestLevels(options, argc, argv, i) < 0)
        return -2;
      continue;
    }
    OptionValue value;
    if (option->takes != Takes::Nothing && !readValue(*option, argc, argv, i, value))
      return -2;
    const long refused = option->apply(blocks, value);
    if (refused != 0)
      return settingsRaise(refused);
    i += option->takes == Takes::Nothing ? 1 : option->takes == Takes::TwoWords ? 3 : 2;
  }
  return 0;
}

short vekAReadKernelSettings(VEKAKernelParameters& parameters, VEKAKernelOptions& options,
                             const VEKAssocSeqPatParameters& assocParameters) {
  VEKAKernelSettings settings;
  settings.minSupport = assocParameters.getMinSupport();
  settings.minConfidence = assocParameters.getMinConfidence();
  settings.maxRuleSize = assocParameters.getMaxRuleSize();
  settings.taxonomyPresent = assocParameters.taxonomyPresent();
  settings.nameMappingsPresent = assocParameters.nameMappingsPresent();
  settings.itemConstraints = assocParameters.getItemConstraints();
  settings.options = assocParameters.getOptions();
  return vekAReadKernelSettings(parameters, options, settings);
}

namespace {

// A percentage as a fraction. Zero asks for the automatic or default value, so a positive percentage
// too small for its hundredth to be a double stays positive (the smallest double): it asks for the
// least there is, not for the automatic value.
double fractionOf(double percentage) {
  const double fraction = percentage * 0.01;
  return fraction == 0.0 && percentage > 0.0 ? std::numeric_limits<double>::denorm_min() : fraction;
}

} // namespace

short vekAReadKernelSettings(VEKAKernelParameters& parameters, VEKAKernelOptions& options,
                             const VEKAKernelSettings& settings) {
  char number[64];
  parameters.minSupportCount = -2;
  parameters.minSupport = fractionOf(settings.minSupport);
  if (parameters.minSupport < 0.0 || parameters.minSupport > 1.0) {
    std::snprintf(number, sizeof number, "%g", parameters.minSupport);
    return settingsRaise(8028, number);
  }
  vekATraceLine("Minimum support (between 0 and 1) = %g", parameters.minSupport);

  parameters.minConfidence = fractionOf(settings.minConfidence);
  if (parameters.minConfidence == 0.0)
    parameters.minConfidence = 0.25;
  if (parameters.minConfidence < 0.0 || parameters.minConfidence > 1.0) {
    std::snprintf(number, sizeof number, "%g", parameters.minConfidence);
    return settingsRaise(8029, number);
  }
  vekATraceLine("Minimum confidence (between 0 and 1) = %g", parameters.minConfidence);

  if (settings.maxRuleSize < 1) {
    vekATraceLine("MaxItemsetLength **not** set");
  } else {
    parameters.maxItemsetLength = settings.maxRuleSize;
    parameters.maxPasses = settings.maxRuleSize;
    vekATraceLine("MaxItemsetLength = %ld", settings.maxRuleSize);
  }

  options.taxonomy = settings.taxonomyPresent ? 1 : 0;
  vekATraceLine(options.taxonomy ? "Taxonomy present" : "Taxonomy **not** present");
  options.nameMapping = settings.nameMappingsPresent ? 1 : 0;
  vekATraceLine(options.nameMapping ? "Name mapping present" : "Name mapping **not** present");
  options.itemConstraints = settings.itemConstraints;
  options.constraintsPresent = settings.itemConstraints != nullptr ? 1 : 0;
  vekATraceLine(options.constraintsPresent ? "Item constraints present"
                                          : "Item constraint **not** present");

  if (settings.options == nullptr) {
    vekATraceLine("No power options present");
    return 0;
  }
  std::unique_ptr<char[]> copy = copyOf(settings.options);
  vekAKernelTrace((std::string("Power options present: ") + copy.get()).c_str(), VEKTRC_BASIC);
  char** argv = nullptr;
  const long argc = vekATokenizeOptions(copy.get(), argv);
  std::unique_ptr<char*[]> vector(argv);
  return vekAParseKernelOptions(parameters, options, argc, argv) < 0 ? -2 : 0;
}
