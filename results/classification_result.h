// VEKDClassificationResult, the result of a tree classification build or test run: the class labels,
// the confusion counts of a test run (per actual class, the records predicted as each class), the
// error and cost rates, two lists carried through the text form, and the tree model it describes.
// The result lives below the tree kernel, so it holds the model through VEKDClassifierModel, the
// view of a classifier that the PMML writer and the stored model need; the tree kernel registers
// the reader that turns a TreeModel document into such a model.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "common/array.h"
#include "common/hash_table.h"
#include "results/descr_stats_result.h"

class VEKDOMDocument;

//! A classifier as its result sees it: the parts of the TreeModel document that the classifier
//! writes, and its error rate. Deleted through the virtual destructor.
class VEKDClassifierModel {
public:
  virtual ~VEKDClassifierModel() = default;
  //! True when the TreeModel is marked as a validation model (x-type).
  virtual bool isValidationModel() const = 0;
  //! The TreeModel's extension with the confusion and cost matrices (nothing when it has neither).
  virtual short writeExtensionXML(VEKUXMLostream& out) const = 0;
  //! The MiningSchema of the model's features.
  virtual short writeMiningSchemaXML(VEKUXMLostream& out) const = 0;
  //! The ModelStats of the tree's root (nothing without distributions).
  virtual short writeModelStatsXML(VEKUXMLostream& out) const = 0;
  //! The node tree from the root, with the id "1".
  virtual short writeNodesXML(VEKUXMLostream& out) const = 0;
  //! The error rate of the last classification pass in percent (100.0 before any).
  virtual double getErrorRate() const = 0;
};

//! Builds a classifier model from a parsed TreeModel document (the fields taken from it): 0 with
//! the model in out, or a negative status after a message.
using VEKDTreeModelReader = short (*)(const VEKDOMDocument& document, std::unique_ptr<VEKDClassifierModel>& out);

class VEKDClassificationResult : public VEKDBasicDescrStatsResult {
public:
  //! An empty result: no labels, no counts, no model, both rates 100.0.
  VEKDClassificationResult();
  //! A new result to be written to the named file (2024 into rc for no file name).
  VEKDClassificationResult(short& rc, const char* name, const char* resultFile);
  //! Reads the result text file, then its trailing text and data sample.
  VEKDClassificationResult(short& rc, const char* resultFile);
  //! Reads the result text from the file opened into the caller's stream.
  VEKDClassificationResult(short& rc, const char* resultFile, std::ifstream& stream);
  //! Reads the result text from an open stream.
  VEKDClassificationResult(short& rc, std::istream& in, const char* resultFile);
  ~VEKDClassificationResult() override;

  //! Sets the kind of result (tree classification model or test result).
  void setResultType(VEK_ResultType type) { ivResultType = type; }

  // ---- class field, labels, counts ---------------------------------------------------------------
  //! Replaces the class field name by a copy; null clears it.
  void setClassFieldName(const char* name);
  //! The class field name; null when none.
  const char* getClassFieldName() const { return classFieldName ? classFieldName->c_str() : nullptr; }
  //! All labels at once (copies): 0, 1 with warning 2042 when one was skipped, -2 with 2039 when
  //! labels exist already. A null array changes nothing.
  short setLabels(const VEKArray<char*>* labels);
  //! One label (a copy): 0, or 1 with warning 2042 for a null, empty or known label.
  short addLabel(const char* label);
  //! The labels in index order (null before any).
  const VEKArray<char*>* getLabels() const { return labels.get(); }
  //! Number of labels.
  long getNumberOfLabels() const { return labels ? labels->count : 0; }
  //! The index of a label, -1 when unknown.
  long getLabelIndex(const char* label) const;
  //! Replaces the counts of one actual class by a copy (null: none): 0, or -2 with 2041, 2046, 2040.
  short setPredictions(const char* label, const VEKArray<long>* counts);
  //! Counts one record: 0, or -2 with 2046 or 2047.
  short updatePrediction(long actual, long predicted);
  //! The counts of an actual class; null for no labels, an unknown label or nothing counted.
  const VEKArray<long>* getPredictions(const char* label) const;
  //! The counts of the actual class of that index (null as above).
  const VEKArray<long>* getPredictions(long index) const;
  //! The confusion count of actual class i and predicted class j (0 when not counted).
  long getConfusionCount(long i, long j) const;

  // ---- carried lists, rates, model -----------------------------------------------------------------
  //! The list of doubles carried through the text (may be null).
  const VEKArray<double>* getValues() const { return values.get(); }
  //! The list of texts carried through the text (may be null).
  const VEKArray<char*>* getValueNames() const { return valueNames.get(); }
  //! Replaces the lists by copies (null: none).
  void setValues(const VEKArray<double>* v);
  void setValueNames(const VEKArray<char*>* names);
  double getErrorRate() const { return errorRate; }
  void setErrorRate(double rate) { errorRate = rate; }
  double getCostRate() const { return costRate; }
  void setCostRate(double rate) { costRate = rate; }
  //! The model the result describes (may be null).
  const VEKDClassifierModel* getClassifier() const { return classifier.get(); }
  VEKDClassifierModel* getClassifier() { return classifier.get(); }
  //! Takes the model over; a model held before is deleted.
  void setClassifier(std::unique_ptr<VEKDClassifierModel> model) { classifier = std::move(model); }
  //! Hands the classifier over (null when there is none); the result keeps everything else.
  std::unique_ptr<VEKDClassifierModel> takeClassifier() { return std::move(classifier); }

  // ---- text form -----------------------------------------------------------------------------------
  //! Reads the text (version 2.0, or 1.0 of a test result): 0 or a negative status.
  short readResultsText(std::istream& in);
  //! Writes the version 2.0 text: 0, or -2 with 2023.
  short writeResultsText(std::ostream& out);
  //! Writes the result file, with the trailing text and data sample when withTrailer.
  short saveResultsText(bool withTrailer);

  // ---- PMML -------------------------------------------------------------------------------------
  //! The TreeModel document of the result: 0 or the first negative status.
  short saveResultsXML(VEKUXMLostream& out);
  //! saveResultsXML.
  short writeResultXML(VEKUXMLostream& out) override { return saveResultsXML(out); }
  //! Reads the sections of a TreeModel document into the statistics part and, when the tree kernel
  //! registered its reader, the tree into a new model: 0, or a negative status.
  short loadResults(VEKDMemData data, const VEKLangContext* context) override;

  //! Makes loadResults read trees with the reader (null: no reader).
  static void registerTreeReader(VEKDTreeModelReader reader);
  //! The registered reader, or null.
  static VEKDTreeModelReader getTreeReader();

private:
  short raise(short severity, long number, const char* a1 = nullptr);
  void createLabelStore(long slots, long capacity);
  short readCurrentText(std::istream& in);
  short readOldText(std::istream& in);
  short readLabelsAndCounts(std::istream& in, long n);
  void readValueLists(std::istream& in);

  std::unique_ptr<VEKHashTable> labelTable;
  std::optional<std::string> classFieldName;
  //! Label i is the text of index i of the table (owned texts).
  std::unique_ptr<VEKArray<char*>> labels;
  //! Element i: counts of actual class i by predicted class (owned, may be null).
  std::unique_ptr<VEKArray<VEKArray<long>*>> predictions;
  std::unique_ptr<VEKArray<double>> values;
  std::unique_ptr<VEKArray<char*>> valueNames;
  std::unique_ptr<VEKDClassifierModel> classifier;
  double errorRate = 100.0;
  double costRate = 100.0;
};
