// VEKTreeClassifParameters: the parameter object of the tree build and test tasks. The constructor
// parses the settings (and, for a test, the model's PMML) and reads them; checkParameters adds the
// limits of tree growth (maximum depth, purity, minimum records per node) to the classification
// checks.
#pragma once

#include "params/classification_parameters.h"

//! The kind of tree; only 0 exists.
enum VEK_TreeType : int32_t { VEK_TT_BINARY = 0 };

class VEKTreeClassifParameters : public VEKClassificationParameters {
public:
  //! Reads settings (text in the thread's default code page) on the borrowed connection db; a test
  //! task gives the model's PMML and its language context (both null for a build). rc: 0, or
  //! negative after a message. checkParameters is not called here.
  VEKTreeClassifParameters(short& rc, const char* settings, const VEKORXDatabaseDescrCS* db,
                           VEKDMemData* model, const VEKLangContext* modelContext);
  //! Releases every level.
  ~VEKTreeClassifParameters();

  //! The classification checks, then the tree limits: 0 or -2 (a warning of the classification
  //! checks does not survive into the result).
  short checkParameters();

  //! Always 0.
  VEK_TreeType getTreeType() const { return ivTreeType; }
  //! Always 1.
  int getProdUnprunedTree() const { return ivProdUnprunedTree; }
  //! Always 1.
  int getProdDistributions() const { return ivProdDistributions; }
  //! "maxTreeDepth"; 0 means no limit.
  long getMaxTreeDepth() const { return ivMaxTreeDepth; }
  //! "maxPurity" in percent; 0 means no limit.
  double getPurity() const { return ivPurity; }
  //! "minRecords"; 0 means no limit.
  long getMinNbRecordsPerNode() const { return ivMinRecords; }

protected:
  short readParameterXML(VEKDOMDocument& settings, VEKDOMDocument& model);
  void reinitStaticVars();

private:
  void restoreTreeDefaults();

  VEK_TreeType ivTreeType = VEK_TT_BINARY;
  int ivProdUnprunedTree = 1;
  int ivProdDistributions = 1;
  long ivMaxTreeDepth = 0;
  double ivPurity = 100.0;
  long ivMinRecords = 0;
};
