// The lists of installed SQL scripts that the enable and disable operations read, each ended by "EOL".
// The names are relative to the tool directory. The first entries of the scoring and modeling enable
// lists also mark whether scoring and modeling are installed.
#pragma once

#include "tools/database_tool.h"

extern const char* const vekSharedEnableScripts[];
extern const char* const vekScoringEnableScripts[];
extern const char* const vekModelingEnableScripts[];
extern const char* const vekSharedTableScripts[];
extern const char* const vekScoringTableScripts[];
extern const char* const vekModelingTableScripts[];
extern const char* const vekModelingDisableScripts[];
extern const char* const vekScoringDisableScripts[];
extern const char* const vekSharedDisableScripts[];
extern const char* const vekSharedTableDropScripts[];
extern const char* const vekScoringTableDropScripts[];
extern const char* const vekModelingTableDropScripts[];
