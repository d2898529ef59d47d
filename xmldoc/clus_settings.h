// The clustering settings of a settings document: "ClusSettings" with the maximum number of clusters
// and an optional "DemClusSettings" child with the similarity threshold of demographic clustering.
// Values are kept as given (no ranges, no defaults); both elements are always complete.
#pragma once

#include "xmldoc/element_template.h"

//! The "DemClusSettings" element.
class VEKXMLDemClusSettings : public VEKXMLElementT<VEKXMLDemClusSettings, VEK_XML_DEMCLUSSETTINGS> {
  VEKXML_STANDARD_MEMBERS(VEKXMLDemClusSettings)

  //! The declaration of the attribute.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("similarityThreshold", VEKXML_OPTIONAL, s.similarityThreshold...);
  }

  //! Attribute "similarityThreshold".
  VEKXML_REAL(SimilarityThreshold, similarityThreshold)

private:
  VEKXMLReal similarityThreshold;
};

//! The "ClusSettings" element.
class VEKXMLClusSettings : public VEKXMLElementT<VEKXMLClusSettings, VEK_XML_CLUSSETTINGS> {
  VEKXML_STANDARD_MEMBERS(VEKXMLClusSettings)

  //! The declaration of the attribute and the child, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("maxNumberOfClusters", VEKXML_OPTIONAL, s.maxNumberOfClusters...);
    v.child("DemClusSettings", VEKXML_OPTIONAL, s.demClusSettings...);
  }

  //! Attribute "maxNumberOfClusters".
  VEKXML_INT(MaxNumberOfClusters, maxNumberOfClusters)
  //! The "DemClusSettings" child.
  VEKXML_SINGLE(DemClusSettings, VEKXMLDemClusSettings, demClusSettings)

private:
  VEKXMLInt maxNumberOfClusters;
  VEKXMLSingle<VEKXMLDemClusSettings> demClusSettings{getContext(), this};
};
