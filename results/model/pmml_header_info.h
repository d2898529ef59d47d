// The header information of a PMML document: what a stored model's binary header cannot hold (name,
// kind, PMML version, data fields with kind and usage, target, confusion matrix, clusters, rules,
// task, cost rate). The PMML header scanner fills one record in a single pass; the headed model keeps
// a copy beside its header. Every field has a not-found value, which init() and reset() restore.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/string.h"

//! PMML version of a record that found none: the smallest positive normalised double.
constexpr double VEK_PMML_VERSION_NOT_FOUND = 2.2250738585072014e-308;

//! Field kinds of a data field.
enum VEKPMMLFieldKind : int32_t {
  VEK_PMML_FIELD_CATEGORICAL = 0,
  VEK_PMML_FIELD_CONTINUOUS = 1,
  VEK_PMML_FIELD_DISCRETE_NUMERIC = 2, //!< numeric with a table of discrete values
  VEK_PMML_FIELD_OTHER = 3             //!< any other optype, none included
};

//! One DataField of the document.
struct VEKPMMLFieldInfo {
  //! `name` of the DataField; empty when absent.
  VEKString name;
  //! `displayName` of the DataField; empty when absent.
  VEKString displayName;
  //! 1 when the DataField had a `displayName` attribute.
  int32_t displayNameFlag = 0;
  //! A VEKPMMLFieldKind.
  int32_t fieldKind = VEK_PMML_FIELD_CATEGORICAL;
  //! 0 active, -1 supplementary, -2 predicted; 0 for a field that no MiningField names.
  int32_t usage = 0;
};

//! The record. Owned texts are null while not found; a null cluster name stands for a Cluster
//! without `name`.
class VEKPMMLHeaderInfo {
public:
  //! A record holding every not-found value.
  VEKPMMLHeaderInfo() { init(); }
  VEKPMMLHeaderInfo(const VEKPMMLHeaderInfo&) = delete;
  VEKPMMLHeaderInfo& operator=(const VEKPMMLHeaderInfo&) = delete;

  //! Sets every field to its not-found value.
  void init();
  //! Frees every owned text, empties the arrays and restores every not-found value (status 0).
  void reset();
  //! Frees the owned texts and the storage of the arrays.
  void release();
  //! Deep copy into a record that has just been reset, in field order; when memory runs out, the
  //! status becomes -3 and the fields not yet copied keep their not-found values.
  void assign(const VEKPMMLHeaderInfo& from);

  //! `modelName` of the first model element that has one.
  std::unique_ptr<VEKString> modelName;
  //! One entry per DataField, in document order.
  std::vector<VEKPMMLFieldInfo> dataFields;
  //! `version` of the PMML element.
  double pmmlVersion;
  //! The kind of model, a VEK_ResultType code; 0 when no model element read sets one.
  int32_t modelType;
  //! Name of the predicted field.
  std::unique_ptr<VEKString> targetField;
  //! Cells of the confusion matrix, row after row.
  std::vector<int32_t> confusionCells;
  //! Cells per row of the confusion matrix; -1 when not found.
  int32_t confusionSize;
  //! `numberOfClusters` of a ClusteringModel; -1 when not found or not an integer.
  int32_t numberOfClusters;
  //! One entry per Cluster element.
  std::vector<std::unique_ptr<VEKString>> clusterNames;
  //! `modelClass` of a ClusteringModel.
  std::unique_ptr<VEKString> clusteringModelClass;
  //! `numberOfRules` of an AssociationModel or AssocInputStats; -1 when not found.
  int32_t numberOfRules;
  //! The text of the MiningBuildTask element.
  std::unique_ptr<VEKString> task;
  //! 0 no problem, -1 the parser reported a fatal error, -2 the scanner raised an error, -3 a copy
  //! by assign() ran out of memory.
  int32_t status;
  //! `x-costRate` of a TreeModel; -1.0 when not found or not a number.
  double costRate;
};
