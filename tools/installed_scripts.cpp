// The installed script lists (see installed_scripts.h).
#include "tools/installed_scripts.h"

// Null-free tables of script names that readScripts walks front to back until an entry equals
// "EOL"; a list without that entry would be read past its end.
const char* const vekSharedEnableScripts[] = {"veksettingsmshr.orx.pre", "veksettingslogs.orx.pre",
                                              "veksettingsmshd.orx.pre", "EOL"};
// When neither scoring nor modeling is installed, enableDatabase names the first entry in its
// message 8961.
const char* const vekScoringEnableScripts[] = {"veksettingsmsco.orx.pre", "veksettingsmscd.orx.pre", "EOL"};
const char* const vekModelingEnableScripts[] = {
    "veksettingsdat.orx.pre",  "veksettingssclu.orx.pre", "veksettingsscla.orx.pre", "veksettingssrul.orx.pre",
    "veksettingstclu.orx.pre", "veksettingstcla.orx.pre", "veksettingstrul.orx.pre", "veksettingsttst.orx.pre",
    "veksettingsrcla.orx.pre", "veksettingsmmod.orx.pre", "veksettingslogm.orx.pre", "veksettingscstp.orx.pre",
    "EOL"};
// The table lists are read only with ivTables set, and their statements run after those of the
// enable lists.
const char* const vekSharedTableScripts[] = {"veksettingstbsh.orx.pre", "EOL"};
const char* const vekScoringTableScripts[] = {"veksettingstbsc.orx.pre", "EOL"};
const char* const vekModelingTableScripts[] = {"veksettingstbmo.orx.pre", "EOL"};
// Runs before the scoring and shared disable lists, the reverse of the enable order.
const char* const vekModelingDisableScripts[] = {"veksettingsdstp.orx.pre", "veksettingsdrmo.orx.pre", "EOL"};
const char* const vekScoringDisableScripts[] = {"veksettingsdrsc.orx.pre", "EOL"};
const char* const vekSharedDisableScripts[] = {"veksettingsdrsh.orx.pre", "EOL"};
// The table drops run before refuseTypesInUse queries the catalog, so a table dropped here no
// longer blocks the disable.
const char* const vekSharedTableDropScripts[] = {"veksettingsdtsh.orx.pre", "EOL"};
const char* const vekScoringTableDropScripts[] = {"veksettingsdtsc.orx.pre", "EOL"};
const char* const vekModelingTableDropScripts[] = {"veksettingsdtmo.orx.pre", "EOL"};
