// VEKMiningParameters, the common part of every mining parameter object: it reads what all task
// documents share (task kind, training and validation data with their logical data specification,
// field bounds, execution-time settings, power options, field usage), opens the training data as a
// database record source and answers the kernels through getters. Subclasses call the protected
// readers and checks first and then do their own part; the class has no virtual operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/array.h"
#include "common/result_type.h"
#include "common/string.h"
#include "db/records/data_source_input.h"
#include "results/model/dom_document.h"

class VEKORXDatabaseDescrCS;
class VEKDSourceNameMapping;
class VEKDValueMapping;
class VEKDResult;

//! The kind of mining function a parameter object serves; 0 while not set.
enum VEK_MiningClass : int32_t {
  VEK_MC_NONE = 0,                //!< not set
  VEK_MC_ASSOCIATION_RULES = 8,   //!< association rules and sequential patterns
  VEK_MC_TREE_CLASSIFICATION = 11, //!< decision-tree classification
  VEK_MC_DEMOGRAPHIC_CLUSTERING = 12 //!< demographic clustering
};

//! Whether a task builds a model (0) or tests one (1).
enum VEK_UseMode : int32_t { VEK_UM_BUILD = 0, VEK_UM_TEST = 1 };

//! Raises a message of the parameter classes (component 1): the facility's status, or the severity
//! itself when the thread has no message facility.
short vekParamsRaise(short severity, long number, const char* a1 = nullptr, const char* a2 = nullptr,
                     const char* a3 = nullptr, const char* a4 = nullptr, const char* a5 = nullptr,
                     const char* a6 = nullptr);
//! Writes a trace line of component 1 when the level and the component are on.
void vekParamsTrace(int level, const std::string& text);
//! True when a trace line of component 1 at that level would be written.
bool vekParamsTraceOn(int level);
//! The C-form text of a real for a message argument (precision 15, at most 100 characters).
VEKString vekParamsRealText(double value);
//! The text schema "." table of a message (an unqualified table gives "." and the table).
VEKString vekParamsLocator(const VEKString& schema, const VEKString& table);
//! Reads a number attribute of node the way the document classes read it: true, with out set, when
//! the text is a finite number of out's kind; false, out unchanged, when the attribute is absent; any
//! other text (a blank one too) is ignored with warning 1185 naming the element, the attribute and
//! the text (false, out unchanged).
bool vekParamsReadNumber(VEKDOMDocument& document, DOM_Node node, const char* name, double& out);
//! The same for a whole number in the 32-bit range.
bool vekParamsReadNumber(VEKDOMDocument& document, DOM_Node node, const char* name, long& out);
//! Traces "<step> returned <rc>" at level 3 and gives rc back.
short vekParamsTraceStatus(const char* step, short rc);

class VEKMiningParameters {
public:
  //! The training record source (null until read).
  VEKDataSourceInput* getDataSourceInput() const { return ivTraining.get(); }
  //! The training record source under its other name.
  VEKDataSourceInput* getDataCursor() const { return ivTraining.get(); }
  //! The validation record source, or null.
  VEKDataSourceInput* getValidationDataSourceInput() const { return ivValidation.get(); }
  //! The "version" of the document ("7.2" when it has none); null before reading.
  const char* getVQVersion() const { return text(ivVersion); }
  //! Always null: no reading step names the settings.
  const char* getSettingsName() const { return nullptr; }
  //! The whole settings document as given to the constructor.
  const char* getMiningSettings() const { return text(ivMiningSettings); }
  //! The kind of mining function.
  VEK_MiningClass getMiningClassType() const { return ivMiningClass; }
  //! The kind of model the kernel produces.
  VEK_ResultType getResultType() const { return ivResultType; }
  //! The working directory of the power options, or null.
  const char* getWorkingDirectory() const { return text(ivWorkingDirectory); }
  //! The temporary directory (a second copy of the working directory), or null.
  const char* getTempDirectory() const { return text(ivTempDirectory); }
  //! The maximum number of numeric values (100 unless the power options set it).
  long getMaxNbOfNumericValues() const { return ivMaxNbOfNumericValues; }
  //! The power options text as the document gives it, or null.
  const char* getOptions() const { return text(ivOptions); }
  //! The names of all training fields in record-source order (owned here).
  const VEKArray<char*>* getStatisticsFields() const { return ivStatisticsFields; }
  //! One weight per training field index; unset indexes read as 1.0. Null after a check dropped it.
  const VEKArray<double>* getFieldWeights() const { return ivFieldWeights.get(); }
  //! The desired execution time; 0 means no limit.
  long getMaxExecTime() const { return ivMaxExecTime; }
  //! The minimum percentage of data (0 to 100).
  double getMinPercentData() const { return ivMinPercentData; }

  //! Replaces the text by its normal form: XML references turned back into characters once more,
  //! then trailing blanks removed. When dotPosition is given and the text holds a '.', the byte
  //! index of the first one is stored there.
  static void processSQLNameXML(VEKString& name, unsigned int* dotPosition = nullptr);
  //! Splits the normal form of tableName at its first '.' into schema and table (no dot: empty
  //! schema, the whole text as table); 0.
  static short processTableLocatorXML(const VEKString& tableName, VEKString& schema, VEKString& table);

protected:
  //! Defaults: nothing read, 100 numeric values, 100 percent of the data, no time limit.
  VEKMiningParameters();
  //! Releases everything through reinitStaticVars.
  ~VEKMiningParameters();
  VEKMiningParameters(const VEKMiningParameters&) = delete;
  VEKMiningParameters& operator=(const VEKMiningParameters&) = delete;

  //! Reads the common part of a parsed task document: 0, or -2 after a message.
  short readParameterXML(VEKDOMDocument& document);
  //! Checks the common values: 0 (warnings may have been raised), or -2 after a message.
  short checkParameters();
  //! Releases what this level owns and restores its defaults; safe to call repeatedly.
  void reinitStaticVars();
  //! What a constructor stores whatever its reading gave: a copy of the settings text (null reads
  //! as empty), the mining class and the result type; the result, when there is one, receives the
  //! same settings text.
  void setTaskKind(const char* settings, VEK_MiningClass kind, VEK_ResultType type, VEKDResult* result);
  //! Parses a settings text in the thread's default code page (null reads as empty), without
  //! validation: the parser's status.
  static short parseSettingsXML(const char* settings, VEKDOMDocument& document);
  //! Drops the field weights: warning `warning` when any was given (its status, else 0); the
  //! weights are null afterwards.
  short dropFieldWeights(long warning);
  //! Sets every numeric training field's outlier treatment to "as is": warning `warning` when one
  //! was changed (its status, else 0).
  short resetOutlierTreatments(long warning);
  //! Removes from the array every text equal to one at a lower index (freeing it), keeping order.
  static void removeDublicateStrings(VEKArray<char*>* array);
  //! Frees every text of the array and the array; null afterwards.
  static void reinit(VEKArray<char*>*& array);

  //! A new record source over the table of a "MiningData" element, whose fields are the columns
  //! that the "MiningField" elements of the logical data specification name, in their order and
  //! under their names; null after a message.
  VEKDataSourceInput* newMiningDataXML(VEKDOMDocument& document, DOM_Element miningData,
                                       DOM_Element logicalDataSpec);
  //! A new name mapping over the table a "NameMapping" element names (owned by the caller); null
  //! after a message.
  VEKDSourceNameMapping* newNameMappingXML(VEKDOMDocument& document, DOM_Element nameMapping);
  //! The record source, named by its "name", over two columns (attributes firstColumn and
  //! secondColumn, both read as categorical) of the table "tableName" of an element that describes
  //! a two-column table. complete is the caller's verdict on its other required attributes. Raises
  //! incomplete (the name) when an attribute is missing, unreadable (the name, schema.table and the
  //! two columns) when the columns cannot be read; null then. name, first and second receive the
  //! normal forms.
  std::unique_ptr<VEKDataSourceInput> openColumnPairXML(VEKDOMDocument& document, DOM_Element element,
                                                        const char* firstColumn, const char* secondColumn,
                                                        bool complete, long incomplete, long unreadable,
                                                        VEKString& name, VEKString& first, VEKString& second);
  //! A new value mapping from a matrix in the document or a category table (owned by the caller);
  //! null after a message (of this class, or of the record source or the mapping).
  VEKDValueMapping* newValueMappingXML(VEKDOMDocument& document, DOM_Element element);
  //! The first "MiningData" below the task whose "name" is wanted: 0 and the element, or -2 after
  //! 2620 (a candidate without name) or 2611 (none).
  short findMiningDataXML(VEKDOMDocument& document, DOM_Element task, const VEKString& wanted,
                          DOM_Element& found);
  //! Applies the bounds and name mappings of the "MiningField" elements to the source's fields.
  short applyMiningFieldsXML(VEKDOMDocument& document, VEKDataSourceInput* source,
                             DOM_NodeList miningFields);

  //! Reads "powerOptions" of the settings; fields are the training fields.
  short readPowerOptionsXML(VEKDOMDocument& document, DOM_Node settings, VEKArray<VEKField*>* fields);
  //! Reads the "FieldUsageEntry" elements of the settings (outlier treatment, weight).
  short readFieldUsageXML(VEKDOMDocument& document, DOM_Node settings, VEKArray<VEKField*>* fields);
  //! Reads every "NameMapping" of the logical data specification: 0, or -2 after a message.
  short readNameMappingsXML(VEKDOMDocument& document, DOM_Element logicalDataSpec);
  //! The name mapping of that name, or null.
  const VEKDNameMapping* findNameMapping(const char* name) const;
  //! Destroys every name mapping (each with its record source).
  void releaseNameMappings() { ivNameMappings.clear(); }

  //! A value mapping with the name it is found by; shared so that a level holding one never needs
  //! the mapping's definition to release it.
  using NamedValueMapping = std::pair<std::string, std::shared_ptr<VEKDValueMapping>>;
  //! Builds the value mapping of every "CategoryMatrix" below the settings element (none when it is
  //! null), in document order: 0, or -2 after a message (2608 for a name met twice, or the
  //! reader's own).
  short collectCategoryMatricesXML(VEKDOMDocument& document, DOM_Node miningSettings,
                                   std::vector<NamedValueMapping>& out);
  //! What every public constructor records whatever the reading gave: a copy of the settings text
  //! (handed to the result too), the mining class and the result type (also the result's).
  template <class Result>
  void recordSettings(const char* settings, Result* result, VEK_MiningClass miningClass, VEK_ResultType type) {
    setTaskKind(settings, miningClass, type, result);
    if (result)
      result->setResultType(type);
  }

  static const char* text(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

  //! A name mapping with the name it is found by.
  struct NamedMapping {
    std::string name;
    std::unique_ptr<VEKDNameMapping> mapping;
  };

  std::unique_ptr<VEKDataSourceInput> ivTraining;
  std::optional<std::string> ivVersion;
  std::optional<std::string> ivMiningSettings;
  VEK_MiningClass ivMiningClass = VEK_MC_NONE;
  std::optional<std::string> ivWorkingDirectory;
  std::optional<std::string> ivTempDirectory;
  long ivMaxNbOfNumericValues = 100;
  std::optional<std::string> ivOptions;
  VEK_ResultType ivResultType = VEK_RT_NONE;
  VEKArray<char*>* ivStatisticsFields = nullptr;
  std::unique_ptr<VEKArray<double>> ivFieldWeights;
  std::unique_ptr<VEKDataSourceInput> ivValidation;
  long ivMaxExecTime = 0;
  double ivMinPercentData = 100.0;
  //! Borrowed: every record source of this object is opened on it.
  const VEKORXDatabaseDescrCS* ivDatabase = nullptr;
  //! Released by reinitStaticVars after the record sources whose fields point to them.
  std::vector<NamedMapping> ivNameMappings;
};
