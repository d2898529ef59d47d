// The value behind the classification settings SQL type: mining settings whose "ClasSettings" child
// holds the cost rate, the cost matrix and the tree growth limits, with one field of usage type
// "target". Every member returns 0, a positive warning or -2 with its message on the status object;
// a changing member parses on demand and leaves the document as it was when it fails. Getters report
// null flag -1 when the property is absent and 0 otherwise. Ranges are checked at once where the
// engine would refuse a value when a build starts (purity 0 to 100, no negative depth or record count).
#pragma once

#include "xmldoc/dm_mining_settings.h"

class VEKDMClasSettings : public VEKDMMiningSettings {
public:
  using VEKDMMiningSettings::VEKDMMiningSettings;

  //! Makes a categorical field of the data specification the target field (a negative flag: none).
  short setTarget(const VEKString& field, long nullIndicator);
  //! The target field's name.
  short getTarget(VEKString& field, long& nullIndicator) const;
  //! Sets (or removes) the cost rate; any finite value.
  short setCostRate(double rate, long nullIndicator);
  //! The cost rate.
  short getCostRate(double& rate, long& nullIndicator) const;
  //! Sets (or removes) the maximum purity, 0 to 100.
  short setMaxPurity(double purity, long nullIndicator);
  //! The maximum purity.
  short getMaxPurity(double& purity, long& nullIndicator) const;
  //! Sets (or removes) the maximum tree depth, 0 or more.
  short setMaxTreeDepth(long depth, long nullIndicator);
  //! The maximum tree depth.
  short getMaxTreeDepth(long& depth, long& nullIndicator) const;
  //! Sets (or removes) the minimum number of records per node, 0 or more.
  short setMinRecords(long records, long nullIndicator);
  //! The minimum number of records per node.
  short getMinRecords(long& records, long& nullIndicator) const;
  //! Makes the cost matrix a category matrix over a table with these columns; with all four flags
  //! negative removes the cost matrix, with only some of them negative refuses (1239).
  short setCostMat(const VEKString& table, const VEKString& actualCol, const VEKString& predictedCol,
                   const VEKString& weightCol, long tableNull, long actualNull, long predictedNull, long weightNull);
  //! The table of the cost matrix.
  short getCostMatTab(VEKString& value, long& nullIndicator) const;
  //! The column of the actual values of the cost matrix.
  short getCostMatAV(VEKString& value, long& nullIndicator) const;
  //! The column of the predicted values of the cost matrix.
  short getCostMatPV(VEKString& value, long& nullIndicator) const;
  //! The column of the costs of the cost matrix.
  short getCostMatWGT(VEKString& value, long& nullIndicator) const;

private:
  VEKXMLClasSettings* readClas() const;
  VEKXMLTreeClasSettings* readTree() const;
  VEKXMLCategoryMatrix* costMatrix(long& position) const;
  short getCostColumn(int which, VEKString& value, long& nullIndicator) const;
};
