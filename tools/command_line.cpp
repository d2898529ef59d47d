// The command lines of the three programs and the texts they print: usage, outcome and failure. Every
// text is a catalog message with the program's own wording as its default.
#include <cstdint>

#include "common/component.h"
#include "common/message.h"
#include "tools/database_tool.h"
#include "tools/tool_trace.h"

namespace {

// The largest number of megabytes whose byte count still fits the 32-bit length of a type.
constexpr long MAX_SIZE_MB = INT32_MAX / 1048576;

// The command-line words, upper-cased as the comparison sees them.
bool isOption(const char* arg, const char* upperOption) {
  VEKString word(arg);
  return word.toUpper(VEKString::getDefaultLocale()) == upperOption;
}

// A size option's value: a whole number of megabytes from 0 to MAX_SIZE_MB; false for anything else.
bool parseMegabytes(const char* arg, int32_t& megabytes) {
  int ok = 0;
  long value = VEKString(arg).asInteger(ok);
  if (!ok || value < 0 || value > MAX_SIZE_MB)
    return false;
  megabytes = static_cast<int32_t>(value);
  return true;
}

// The database alias: a name, never empty. (An empty name would ask the call-level interface for the
// connection of a routine call, which a console program never has.)
bool isDatabaseName(const char* arg) {
  for (const char* c = arg; *c != '\0'; ++c)
    if (*c != ' ' && *c != '\t')
      return true;
  return false;
}

} // namespace

short VEKDatabaseTool::parseEnableArgs(int argc, const char* const* argv) {
  if (argc < 2 || argc > 16 || !isDatabaseName(argv[1]))
    return -2;
  ivDatabaseName = argv[1];

  // The sizes given, in megabytes; 0 leaves a size as the mode makes it.
  int32_t clas = 0, clus = 0, reg = 0, rule = 0, applData = 0, structure = 0;
  struct SizeOption {
    const char* name;
    int32_t* megabytes;
  } const sizeOptions[] = {{"CLASMODELSIZE", &clas}, {"CLUSMODELSIZE", &clus}, {"REGMODELSIZE", &reg},
                           {"RULEMODELSIZE", &rule}, {"APPLDATASIZE", &applData}, {"STRUCTSIZE", &structure}};

  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    if (isOption(arg, "UNFENCED")) {
      ivFenced = 0;
    } else if (isOption(arg, "FENCED")) {
      ivFenced = 1;
    } else if (isOption(arg, "UNFENCEDL")) {
      ivFenced = 0;
      ivUnfencedWithLocator = 1;
    } else if (isOption(arg, "FENCEDL")) {
      ivFenced = 1;
      ivFencedWithLocator = 1;
    } else if (isOption(arg, "TABLES")) {
      ivTables = 1;
    } else {
      const SizeOption* size = nullptr;
      for (const SizeOption& option : sizeOptions)
        if (isOption(arg, option.name))
          size = &option;
      // A size option takes the next argument as its value, whatever that argument is.
      if (size == nullptr || i + 1 >= argc || !parseMegabytes(argv[i + 1], *size->megabytes))
        return -2;
      ++i;
    }
  }

  if (!ivFenced)
    ivClusModelSize = ivClasModelSize = ivRegModelSize = ivRuleModelSize = UNFENCED_MODEL_SIZE;
  const struct {
    int32_t megabytes;
    int32_t* bytes;
  } sizes[] = {{clas, &ivClasModelSize},        {clus, &ivClusModelSize},
               {reg, &ivRegModelSize},          {rule, &ivRuleModelSize},
               {applData, &ivApplDataSize},     {structure, &ivMiningDataSize},
               {structure, &ivLogicalDataSpecSize}, {structure, &ivClusSettingsSize},
               {structure, &ivClusBldTaskSize}};
  for (const auto& size : sizes)
    if (size.megabytes != 0)
      *size.bytes = size.megabytes * 1048576;

  traceOptions();
  return 0;
}

short VEKDatabaseTool::parseDisableArgs(int argc, const char* const* argv) {
  if (argc < 2 || argc > 3 || !isDatabaseName(argv[1]))
    return -2;
  ivDatabaseName = argv[1];
  if (argc == 3) {
    if (!isOption(argv[2], "TABLES"))
      return -2;
    ivTables = 1;
  }
  return 0;
}

short VEKDatabaseTool::parseCheckArgs(int argc, const char* const* argv) {
  if (argc != 2 || !isDatabaseName(argv[1]))
    return -2;
  ivDatabaseName = argv[1];
  return 0;
}

void VEKDatabaseTool::traceOptions() const {
  if (!vekToolTraceActive(VEK_COMP_MODELING, VEKTRC_BASIC))
    return;
  const struct {
    const char* label;
    int32_t value;
  } flags[] = {{"ivFenced:", ivFenced},
               {"ivFencedWithLocator:", ivFencedWithLocator},
               {"ivUnfencedWithLocator:", ivUnfencedWithLocator},
               {"ivTables:", ivTables}};
  for (const auto& flag : flags)
    vekToolTrace(VEK_COMP_MODELING, VEKTRC_BASIC, VEKString(flag.label) + VEKString::fromInt(flag.value));
}

VEKString VEKDatabaseTool::message(long number, const char* defaultText, const char* a1, const char* a2) const {
  return VEKMsg::getMessage(number, defaultText, a1, a2);
}

VEKString VEKDatabaseTool::getEnableUsage() const {
  return message(8950, "Usage: vekdbsetup <dbname> [fenced|unfenced] [tables] [ClasModelSize <n>] "
                       "[RuleModelSize <n>] [ClusModelSize <n>] [RegModelSize <n>] [ApplDataSize <n>]");
}

VEKString VEKDatabaseTool::getDisableUsage() const {
  return message(8951, "Usage: vekdbremove <dbname> [tables]");
}

VEKString VEKDatabaseTool::getCheckUsage() const { return message(8952, "Usage: vekdbstatus <dbname>"); }

// The outcome messages of one program for a database enabled for both, for scoring only and for
// modeling only; {0} is the database name, {1} the mode name.
struct VEKEnabledTexts {
  struct Text {
    long number;
    const char* defaultText;
  } both, scoring, modeling;
};

namespace {

const VEKEnabledTexts enableTexts = {
    {8953, "Database \"{0}\" successfully enabled for VQ Modeling and VQ Scoring in \"{1}\" mode."},
    {8955, "Database \"{0}\" successfully enabled for VQ Scoring in \"{1}\" mode."},
    {8954, "Database \"{0}\" successfully enabled for VQ Modeling in \"{1}\" mode."}};

const VEKEnabledTexts checkTexts = {
    {8964, "Database \"{0}\" is enabled for VQ Modeling and VQ Scoring in \"{1}\" mode."},
    {8965, "Database \"{0}\" is enabled for VQ Scoring in \"{1}\" mode."},
    {8966, "Database \"{0}\" is enabled for VQ Modeling in \"{1}\" mode."}};

} // namespace

VEKString VEKDatabaseTool::enabledText(const VEKEnabledTexts& texts) const {
  const VEKEnabledTexts::Text* text = ivScoringEnabled && ivModelingEnabled ? &texts.both
                                   : ivScoringEnabled                    ? &texts.scoring
                                   : ivModelingEnabled                   ? &texts.modeling
                                                                         : nullptr;
  if (text == nullptr)
    return message(8959, "Database \"{0}\" is not enabled for either VQ Scoring or VQ Modeling.",
                   ivDatabaseName.c_str());
  return message(text->number, text->defaultText, ivDatabaseName.c_str(), getModeName().c_str());
}

VEKString VEKDatabaseTool::withWarningHint(const VEKString& outcome) const {
  if (!ivWarnings)
    return outcome;
  return outcome + "\n" + message(8956, "Check the preceding warning messages.");
}

VEKString VEKDatabaseTool::getEnableResult() const { return withWarningHint(enabledText(enableTexts)); }

VEKString VEKDatabaseTool::getDisableResult() const {
  return withWarningHint(message(8960, "Database \"{0}\" was successfully disabled.", ivDatabaseName.c_str()));
}

VEKString VEKDatabaseTool::getCheckResult() const { return enabledText(checkTexts); }

VEKString VEKDatabaseTool::failure(long number) {
  exception(-2, VEK_COMP_MODELING, number, ivDatabaseName.c_str());
  return getErrorMsg();
}

VEKString VEKDatabaseTool::getEnableFailure() { return failure(8963); }

VEKString VEKDatabaseTool::getDisableFailure() { return failure(8962); }
