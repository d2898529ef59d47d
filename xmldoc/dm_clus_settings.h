// The value behind the clustering settings SQL type: mining settings whose "ClusSettings" child holds
// the maximum number of clusters and, in its "DemClusSettings" child, the similarity threshold of
// demographic clustering; the per-field settings are the common class's. Usage types travel in SQL as
// codes 1 (active) and 2 (supplementary), the two a clustering run reads. Removing a field's last
// setting removes its field usage entry, so that no entry is left naming a field and nothing else.
// Every member returns 0, a positive warning or -2 with its message on the status object.
#pragma once

#include "xmldoc/dm_mining_settings.h"

class VEKDMClusSettings : public VEKDMMiningSettings {
public:
  using VEKDMMiningSettings::VEKDMMiningSettings;

  //! True for the SQL usage-type codes 1 and 2.
  bool isValidUsageType(long code) const override;
  //! The document usage type of SQL code 1 (active) or 2 (supplementary); -1 for any other code.
  long usageTypeFromCode(long code) const override;
  //! The SQL code of the document usage types active (1) and supplementary (2); -1 for the others.
  long usageTypeToCode(long usageType) const override;

  //! Sets (or removes) the maximum number of clusters, 0 or more.
  short setMaxNOClus(long count, long nullIndicator);
  //! The maximum number of clusters.
  short getMaxNOClus(long& count, long& nullIndicator) const;
  //! Sets (or removes) the similarity threshold of demographic clustering, 0 to 1.
  short setSimThresh(double threshold, long nullIndicator);
  //! The similarity threshold.
  short getSimThresh(double& threshold, long& nullIndicator) const;

  // The per-field setters of the common class, followed by the removal of an entry left bare.
  short setFldOutlTreat(const VEKString& field, long code, long nullIndicator);
  short setFldUsageType(const VEKString& field, long code, long nullIndicator);
  short setFldWeight(const VEKString& field, double weight, long nullIndicator);
  short setFldSimScale(const VEKString& field, double scale, long nullIndicator);
  short setFldValWeight(const VEKString& field, const VEKString& weighting, long nullIndicator);
  short setFldSimMat(const VEKString& field, const VEKString& matrix, long nullIndicator);

private:
  VEKXMLClusSettings* readClus() const;
  VEKXMLDemClusSettings* readDemClus() const;
  short dropBareEntry(short status, const VEKString& field, long nullIndicator);
};
