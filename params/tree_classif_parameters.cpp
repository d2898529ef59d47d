// The parameter object of the tree build and test tasks: parsing of the settings and model
// documents, the tree growth limits of "TreeClasSettings" and their checks (2669 to 2671).
#include "params/tree_classif_parameters.h"

#include "common/new_handler.h"

// Builds the parameter object in one pass and leaves range checking to a later checkParameters
// call. The constructor resets every level, parses the model document if there is one, then the
// settings, and hands both to readParameterXML, which lets the classification level read first and
// then picks up the tree limits. A negative status from parsing skips the reading, and the final
// status goes back through rc. The limits live in plain members that start at their defaults, so
// whatever the settings leave out passes the later checks.
VEKTreeClassifParameters::VEKTreeClassifParameters(short& rc, const char* settings,
                                                   const VEKORXDatabaseDescrCS* db, VEKDMemData* model,
                                                   const VEKLangContext* modelContext) {
  vekParamsTrace(2, "Entering VEKTreeClassifParameters ctor with XML settings");
  vekParamsTrace(4, settings ? settings : "");
  reinitStaticVars();
  ivDatabase = db;
  short status = 0;
  try {
    VEKDOMDocument settingsDocument;
    VEKDOMDocument modelDocument;
    if (model) {
      short parsed = VEKDOMDocument::parseDocumentReadOnly(*model, modelContext, modelDocument);
      vekParamsTrace(3, "VEKTreeClassifParameters ctor: parse input model returned " + std::to_string(parsed));
    }
    status = parseSettingsXML(settings, settingsDocument);
    if (status >= 0) {
      status = vekParamsTraceStatus("VEKTreeClassifParameters::readParameterXML",
                                    readParameterXML(settingsDocument, modelDocument));
    }
    // This runs after a failed parse or read too, since it stands outside the status test. It must
    // follow the reading, because the use mode decides which record type is passed.
    recordSettings(settings, getResult(), VEK_MC_TREE_CLASSIFICATION,
                   getUseMode() == VEK_UM_TEST ? VEK_RT_TREE_CLASSIFICATION_TEST : VEK_RT_TREE_CLASSIFICATION);
  } catch (VEKMemoryException&) {
    // The assignment at the end is skipped by the rethrow, so rc is set here. This class's
    // destructor does not run for an object whose constructor throws, so the reset is needed here
    // as well.
    rc = -2;
    reinitStaticVars();
    throw;
  }
  vekParamsTrace(2, "Leaving VEKTreeClassifParameters ctor with rc=" + std::to_string(status));
  rc = status;
}

VEKTreeClassifParameters::~VEKTreeClassifParameters() { reinitStaticVars(); }

void VEKTreeClassifParameters::restoreTreeDefaults() {
  ivTreeType = VEK_TT_BINARY;
  ivProdUnprunedTree = 1;
  ivProdDistributions = 1;
  ivMaxTreeDepth = 0;
  ivPurity = 100.0;
  ivMinRecords = 0;
}

// The base reset cannot reach the private tree fields, so they are restored separately.
void VEKTreeClassifParameters::reinitStaticVars() {
  VEKClassificationParameters::reinitStaticVars();
  restoreTreeDefaults();
}

short VEKTreeClassifParameters::readParameterXML(VEKDOMDocument& settings, VEKDOMDocument& model) {
  short rc = vekParamsTraceStatus("VEKClassificationParameters::readParameterXML",
                                  VEKClassificationParameters::readParameterXML(settings, model));
  if (rc < 0)
    return rc;
  // A test task ends here, so its tree limits keep the defaults 0, 100.0 and 0.
  if (getUseMode() == VEK_UM_TEST)
    return 0;
  DOM_Node task = nullptr, miningSettings = nullptr, clasSettings = nullptr, tree = nullptr;
  settings.getFirstElementChild(settings.getUniqueElementByTagName("DataMining"), task);
  // A missing element at any of the three levels is no error: the defaults stand.
  if (settings.getFirstElementChildWithName(task, "MiningSettings", miningSettings) != 0 ||
      settings.getFirstElementChildWithName(miningSettings, "ClasSettings", clasSettings) != 0 ||
      settings.getFirstElementChildWithName(clasSettings, "TreeClasSettings", tree) != 0)
    return 0;
  // Values are stored unchecked: a maxTreeDepth of -3 is accepted here and refused by
  // checkParameters with 2669.
  vekParamsReadNumber(settings, tree, "maxTreeDepth", ivMaxTreeDepth);
  vekParamsReadNumber(settings, tree, "maxPurity", ivPurity);
  vekParamsReadNumber(settings, tree, "minRecords", ivMinRecords);
  return 0;
}

short VEKTreeClassifParameters::checkParameters() {
  short rc = vekParamsTraceStatus("VEKClassificationParameters::checkParameters",
                                  VEKClassificationParameters::checkParameters());
  if (rc < 0)
    return rc;
  // The first limit out of range ends the check: depth -1 with purity 120 reports only 2669.
  if (ivMaxTreeDepth < 0)
    return vekParamsRaise(-2, 2669, VEKString::fromInt(ivMaxTreeDepth).c_str());
  if (!(ivPurity >= 0.0 && ivPurity <= 100.0)) { // NaN fails as well
    int ok = 0;
    return vekParamsRaise(-2, 2670, VEKString::fromRealC(ivPurity, ok, 15, 100).c_str());
  }
  if (ivMinRecords < 0)
    return vekParamsRaise(-2, 2671, VEKString::fromInt(ivMinRecords).c_str());
  vekParamsTrace(2, "Leaving VEKTreeClassifParameters::checkParameters with rc=0");
  return 0;
}
