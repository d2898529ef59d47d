// VEKDTreeClassifier, the decision-tree model as the system holds it: the features (the inputs and
// the class, with their category tables and ranges), the tree of VEKDTreeNodeCl nodes, the flags of
// the inputs the tree tests, and the link to the run's settings. It builds its features from the
// settings of a run, creates the default cost matrices and the test result, computes the error rate,
// prints the tree text file, and reads and writes itself as a PMML TreeModel (the reader and the
// writer are in tree_pmml_read.cpp and tree_pmml_write.cpp). For its result it is the model that
// writes the TreeModel's extension, mining schema, statistics and nodes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "kernels/tree/tree_global.h"
#include "kernels/tree/tree_node_cl.h"
#include "kernels/tree/tree_predicate.h"
#include "results/classification_result.h"

class VEKDTreeClassifier : public VEKDClassifierModel {
public:
  //! Longest feature name kept (longer names are cut).
  static constexpr size_t maxFeatureNameLength = 1998;

  //! An empty model of the run (the global is not owned).
  explicit VEKDTreeClassifier(VEKDTreeGlobal* global);
  //! Deletes the features, the name list, the flags and the tree.
  ~VEKDTreeClassifier() override;
  VEKDTreeClassifier(const VEKDTreeClassifier&) = delete;
  VEKDTreeClassifier& operator=(const VEKDTreeClassifier&) = delete;

  //! Opens the run's record source and builds the features from the settings: 0, the source's
  //! negative status, or -2 with 8450.
  short readSettings();
  //! The features of the global's field list.
  short buildFeatures();
  //! Fills the active flags from the tree: 0.
  short markActiveFields();
  //! Creates the global's test result with the class labels: 0.
  short createTestResult();
  //! Stores the test result's error rate in the global: 0.
  short calculateErrorRate() const;
  //! Hands the record source's field lists to the run's result: the result's status.
  short initializeResult();
  //! Makes every node's counts of the current run the model's counts (record count their sum), as
  //! a model read from a document and not run since states them.
  void takeModelCounts();
  //! Writes the tree text file.
  void printClassificationTree(int argc, char** argv, const char* title, std::ostream& out) const;
  //! The command line of the tree text file (the sixth argument masked).
  static void printCommandLine(int argc, char** argv, std::ostream& out);

  // ---- PMML (tree_pmml_read.cpp, tree_pmml_write.cpp) -------------------------------------------
  //! Reads the model from a TreeModel document; readFields nonzero takes the features from it.
  short readTreeXML(const VEKDOMDocument& doc, int& hasScoreDistributions, int readFields);
  //! The category table of a categorical feature (types 1 and 2), else null.
  VEKDTreeHashTable* getCategoryTable(int index) const;
  short writeExtensionXML(VEKUXMLostream& out) const override;
  short writeMiningSchemaXML(VEKUXMLostream& out) const override;
  short writeModelStatsXML(VEKUXMLostream& out) const override;
  short writeNodesXML(VEKUXMLostream& out) const override;
  bool isValidationModel() const override;
  double getErrorRate() const override { return global ? global->errorRate : 100.0; }

  //! Makes the classification result read trees with this class (done at start-up as well).
  static void registerWithResult();

  // ---- members ----------------------------------------------------------------------------------
  //! 1 when the model was read from a document not written by the system.
  int32_t foreignPMML = 0;
  //! PMML version code of the document read (1: PMML 1.1, 2: any other).
  int32_t pmmlVersion = 0;
  //! The features: inputs at 0 to n - 1, the class at n (owned with the features).
  VEKDTreeFeatureArray* features = nullptr;
  //! One flag per input plus one: 1 when the tree tests that input.
  char* activeFields = nullptr;
  //! The feature names of a model read from a foreign document (owned).
  FeatureDOMList* featureNames = nullptr;
  int32_t numberOfClasses = 0;
  int32_t numberOfInputFeatures = 0;
  //! The tree (owned).
  VEKDTreeNodeCl* root = nullptr;
  //! The run's settings (not owned, unless the classifier was made by the result's reader).
  VEKDTreeGlobal* global;

  //! A global the classifier owns (a model made for a result outside any run), and the document
  //! whose predicate elements its foreign tree keeps.
  std::unique_ptr<VEKDTreeGlobal> ownGlobal;
  VEKDOMDocument keptDocument;

protected:
  //! New default cost matrices for the current number of classes.
  short readCostMatrix();

private:
  void deleteFeatures();
  //! Appends feature to the features, which own it from then on: 0, or -2 (the feature freed) when
  //! the array cannot grow.
  short appendFeature(std::unique_ptr<VEKDTreeFeature> feature);
  short checkPMMLOrigin(const VEKDOMDocument& doc);
  short checkPMMLVersion(const VEKDOMDocument& doc);
  short readFieldsXML(const VEKDOMDocument& doc);
  short readPredicateValuesXML(const VEKDOMDocument& doc);
  short readCategoryValuesXML(const VEKDOMDocument& doc);
  short readFieldRangesXML(const VEKDOMDocument& doc);
  short readClassValuesXML(const VEKDOMDocument& doc);
  short readCostMatrixXML(const VEKDOMDocument& doc);
  short writeConfusionMatrixXML(VEKUXMLostream& out) const;
  short writeCostMatrixXML(VEKUXMLostream& out) const;
};

//! The index of the first feature of that name (exact), -1 when none.
int vekFindFeatureIndex(const VEKDTreeFeatureArray& features, const IString& name);
