// VEKAssocSeqPatParameters, the parameter object of the association-rule build: the transaction
// (group) and item fields, the training data ordered by transaction, the item field's taxonomy as
// paths over child/parent tables with the name mappings of each hierarchy level, the rule settings
// (support, confidence, rule length), the item constraints and the result the kernel fills.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "db/records/taxonomy.h"
#include "params/mining_parameters.h"
#include "results/association_result.h"

class VEKAssocSeqPatParameters : public VEKMiningParameters {
public:
  //! Reads settings (text in the thread's default code page) on the borrowed connection db. rc: 0,
  //! or negative after a message. checkParameters is not called here.
  VEKAssocSeqPatParameters(short& rc, const char* settings, const VEKORXDatabaseDescrCS* db);
  //! Releases every level.
  ~VEKAssocSeqPatParameters();

  //! The common checks, then support, confidence and rule length: negative after an error, 1 when
  //! field weights or outlier treatments were dropped with a warning, else 0.
  short checkParameters();

  //! Always 0: the parameters describe association rules.
  int seqPattern() const { return ivSeqPattern; }
  //! The name mappings of the item values, one per hierarchy level that has one (not owned by the
  //! list: they are the settings' name mappings); null until read.
  const VEKArray<const VEKDNameMapping*>* getNameMappings() const { return ivNameMappingList.get(); }
  //! Parallel to getNameMappings: the taxonomy level each mapping describes (0: the item itself).
  const VEKArray<long>* getNmpHierarchyLevels() const { return ivNmpLevels.get(); }
  //! One path per "CategoryMap" of the item field's taxonomy, in document order; null without one.
  const VEKArray<VEKDTaxonomyPath*>* getTaxonomyPaths() const { return ivTaxonomyPaths.get(); }
  //! The name of the training column that identifies a transaction, or null.
  const char* getTransactionIdField() const { return text(ivTransactionField); }
  //! The name of the training column that holds the item, or null.
  const char* getItemIdField() const { return text(ivItemField); }
  //! "minSupport" in percent (0 when not given).
  double getMinSupport() const { return ivMinSupport; }
  //! "minConfidence" in percent (0 when not given).
  double getMinConfidence() const { return ivMinConfidence; }
  //! "maxRuleLength" (0 when not given).
  long getMaxRuleSize() const { return ivMaxRuleSize; }
  //! The item constraints of the rule settings, or null.
  VEKDItemConstraints* getItemConstraints() const { return ivItemConstraints.get(); }
  //! The result the kernel fills (owned here), or null.
  VEKDAssociationResult* getResult() const { return ivResult.get(); }
  //! 1 when at least one taxonomy path was read, else 0.
  int taxonomyPresent() const { return ivTaxonomyPaths && ivTaxonomyPaths->getCount() > 0 ? 1 : 0; }
  //! 1 when at least one name mapping describes item values, else 0.
  int nameMappingsPresent() const { return ivNameMappingList && ivNameMappingList->getCount() > 0 ? 1 : 0; }

protected:
  //! Reads the common part, then the association part: 0, or negative after a message.
  short readParameterXML(VEKDOMDocument& document);
  //! Releases what this level owns and restores its defaults, then does the same for the base.
  void reinitStaticVars();
  //! A new path over the child/parent table of a "CategoryMap" at taxonomy level level (the child
  //! column's level; the parent's is one more); null after a message.
  VEKDTaxonomyPath* newTaxonomyPathXML(VEKDOMDocument& document, DOM_Element& categoryMap, long level);

private:
  //! Deletes a taxonomy path list with its paths.
  struct PathListDeleter {
    void operator()(VEKArray<VEKDTaxonomyPath*>* paths) const;
  };

  //! The "group" and "item" fields of the field usage entries.
  short readFieldUsagesXML(VEKDOMDocument& document, DOM_Node miningSettings, const VEKArray<VEKField*>& inputs,
                           VEKField*& item, VEKField*& group);
  //! The taxonomy paths of the item field's taxonomy, when its mining field names one.
  short readTaxonomyXML(VEKDOMDocument& document, DOM_Node task, const VEKField& item);
  //! "RuleSettings" with its "ItemConstraints".
  short readRuleSettingsXML(VEKDOMDocument& document, DOM_Node miningSettings);
  //! Appends a name mapping at a hierarchy level.
  void addNameMapping(const VEKDNameMapping* mapping, long level);
  void releaseAssociationPart();

  int ivSeqPattern = 0;
  std::unique_ptr<VEKArray<const VEKDNameMapping*>> ivNameMappingList;
  std::unique_ptr<VEKArray<long>> ivNmpLevels;
  std::unique_ptr<VEKArray<VEKDTaxonomyPath*>, PathListDeleter> ivTaxonomyPaths;
  std::optional<std::string> ivTransactionField;
  std::optional<std::string> ivItemField;
  double ivMinSupport = 0.0;
  double ivMinConfidence = 0.0;
  long ivMaxRuleSize = 0;
  std::unique_ptr<VEKDItemConstraints> ivItemConstraints;
  std::unique_ptr<VEKDAssociationResult> ivResult;
};
