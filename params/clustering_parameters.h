// The parameter classes of a clustering task, each level on top of the one before:
// VEKClusPredParameters splits the input fields into active and supplementary ones,
// VEKClusteringParameters adds the maximum number of clusters, per-field similarity scales and
// similarity matrices and the result the kernel fills, and VEKDemoClusteringParameters (the object
// the clustering task creates) adds the similarity threshold and per-field value weighting.
#pragma once

#include <memory>
#include <vector>

#include "params/mining_parameters.h"
#include "results/clustering_result.h"

class VEKDValueMapping;

class VEKClusPredParameters : public VEKMiningParameters {
public:
  //! Always build: no setting changes it.
  VEK_UseMode getUseMode() const { return ivUseMode; }
  //! The names of the fields that are not supplementary, in input order; null until read.
  const VEKArray<char*>* getActiveFields() const { return ivActiveFields; }
  //! The names of the supplementary fields in the order the settings give them; null until read.
  const VEKArray<char*>* getSupplementaryFields() const { return ivSupplementaryFields; }
  //! Parallel to the active fields: 1 where the settings made the field active, 0 where it is
  //! active by default.
  const VEKArray<int>* getActiveFieldsSetByUser() const { return ivActiveSetByUser.get(); }

protected:
  VEKClusPredParameters();
  //! Releases this level, then the common part.
  ~VEKClusPredParameters();

  //! Reads the common part, then the usage of the fields: 0, or -2 after a message.
  short readParameterXML(VEKDOMDocument& document);
  //! The common checks, then the weights and outlier treatments of supplementary fields (which
  //! are reset with a warning): 0, 1 after a warning, or -2.
  short checkParameters();
  //! Releases what this level owns and restores its defaults, then does the same for the base.
  void reinitStaticVars();

  //! The position among the statistics fields of the field named name, searched from position
  //! from onwards; -1 when it is not there.
  long statisticsPosition(const char* name, long from) const;

private:
  void releaseClusPredPart();

  VEK_UseMode ivUseMode = VEK_UM_BUILD;
  VEKArray<char*>* ivActiveFields = nullptr;
  VEKArray<char*>* ivSupplementaryFields = nullptr;
  std::unique_ptr<VEKArray<int>> ivActiveSetByUser;
};

class VEKClusteringParameters : public VEKClusPredParameters {
public:
  //! The result the kernel fills (owned here), or null.
  VEKDClusteringResult* getResult() const { return ivResult.get(); }
  //! "maxNumberOfClusters"; 0 when the settings give none.
  long getMaxNumberOfClusters() const { return ivMaxClusters; }
  //! The same value under the kernel's name.
  long getMaxNumberOfSegments() const { return ivMaxClusters; }
  //! Empty once read: no setting fills it.
  const VEKArray<long>* getWidthUnits() const { return ivWidthUnits.get(); }
  //! Per input field (all fields, supplementary ones included): its similarity scale, -1.0 where
  //! none is given.
  const VEKArray<double>* getDistanceUnits() const { return ivDistanceUnits.get(); }
  //! Per input field: the similarity matrix it uses, null where none. One matrix may serve several
  //! fields; all belong to this object.
  VEKArray<VEKDValueMapping*>* getSimMatrixVmps() const { return ivSimMatrixVmps.get(); }

protected:
  VEKClusteringParameters();
  //! Releases this level, then the lower ones.
  ~VEKClusteringParameters();

  //! Reads the lower levels, then "ClusSettings", the category matrices and the similarity
  //! settings of the fields: 0, or -2 after a message.
  short readParameterXML(VEKDOMDocument& document);
  //! The lower checks, then the maximum number of clusters, and similarity scales and matrices of
  //! fields that cannot use them (reset or dropped with a warning): 0, 1 after a warning, or -2.
  short checkParameters();
  //! Releases what this level owns and restores its defaults, then does the same for the lower ones.
  void reinitStaticVars();

private:
  void releaseClusteringPart();
  //! Clears the matrix entry of a field; the matrix itself goes when no field uses it any more.
  void dropSimilarityMatrix(long position);

  std::unique_ptr<VEKDClusteringResult> ivResult;
  long ivMaxClusters = 0;
  std::unique_ptr<VEKArray<long>> ivWidthUnits;
  std::unique_ptr<VEKArray<double>> ivDistanceUnits;
  std::unique_ptr<VEKArray<VEKDValueMapping*>> ivSimMatrixVmps;
  //! Owns every matrix that an entry of ivSimMatrixVmps points to, each once.
  std::vector<std::shared_ptr<VEKDValueMapping>> ivSimMatrices;
};

class VEKDemoClusteringParameters : public VEKClusteringParameters {
public:
  //! Reads settings (text in the thread's default code page) on the borrowed connection db. rc: 0,
  //! or negative after a message. checkParameters is not called here.
  VEKDemoClusteringParameters(short& rc, const char* settings, const VEKORXDatabaseDescrCS* db);
  //! Releases every level.
  ~VEKDemoClusteringParameters();

  //! The lower checks, then the value weighting of supplementary fields (reset with a warning) and
  //! the similarity threshold: 0, 1 after a warning, or -2.
  short checkParameters();

  //! Per input field: its value weighting kind (VEK_WeightingType), 0 where none; null when the
  //! settings weight no field.
  const VEKArray<long>* getWeightingFlags() const { return ivWeightingFlags.get(); }
  //! Null: no setting fills it.
  VEKArray<char*>* getSimilarityFunctions() const { return ivSimilarityFunctions; }
  //! "similarityThreshold", from 0 to 1; 0.5 when the settings give none.
  double getSimilarityThreshold() const { return ivSimilarityThreshold; }
  //! 1 when a field's weighting flag is that weighting kind, else 0.
  int weightingType(VEK_WeightingType kind, long flag) const { return flag == kind ? 1 : 0; }

protected:
  short readParameterXML(VEKDOMDocument& document);
  void reinitStaticVars();

private:
  void releaseDemoPart();

  std::unique_ptr<VEKArray<long>> ivWeightingFlags;
  VEKArray<char*>* ivSimilarityFunctions = nullptr;
  double ivSimilarityThreshold = 0.5;
};
