// The task-document state machine both task kinds share: the text and the element tree of a
// "DataMining" document with a parse state (0 text not parsed, 1 tree current and text possibly stale,
// 2 text and tree agree), the first task element's TaskControl table names, and the model a run keeps.
// An element description (VEKMiningTaskElement, VEKClasTestTaskElement) names the task element, its
// default document, its missing-task message and the few ways the two kinds treat table names apart.
#pragma once

#include "engine/dm_task.h"
#include "xmldoc/data_mining.h"

class VEKORXDatabaseDescr;

//! The "MiningTask" element of the build tasks.
struct VEKMiningTaskElement {
  using Element = VEKXMLMiningTask;
  static constexpr const char* kDefaultDocument = kVEKDefaultMiningTaskDocument;
  static constexpr long kMissingMessage = 1258;
  static constexpr const char* kMissingTrace = "no mining task found";
  static constexpr const char* kNoControlTrace = "no task control found ";  //!< level 3; null: none
  //! Removing the error table from an absent TaskControl leaves it absent.
  static constexpr bool kUnsetKeepsAbsentControl = true;
  //! The table getters return the attribute's status (negative when not set) and leave nullFlag
  //! alone before the TaskControl is found.
  static constexpr bool kGetterReturnsStatus = true;
  static bool has(const VEKXMLDataMining& doc) { return doc.hasMiningTaskList(); }
  static Element& get(VEKXMLDataMining& doc, short& rc) { return doc.getMiningTask(0, rc); }
  static void add(VEKXMLDataMining& doc) { doc.addMiningTask(Element()); }
};

//! The "ClasTestTask" element of the classification test task.
struct VEKClasTestTaskElement {
  using Element = VEKXMLClasTestTask;
  static constexpr const char* kDefaultDocument = kVEKDefaultClasTestTaskDocument;
  static constexpr long kMissingMessage = 1281;
  static constexpr const char* kMissingTrace = "no mining classification test task found";
  static constexpr const char* kNoControlTrace = nullptr;
  static constexpr bool kUnsetKeepsAbsentControl = false;
  static constexpr bool kGetterReturnsStatus = false;
  static bool has(const VEKXMLDataMining& doc) { return doc.hasClasTestTaskList(); }
  static Element& get(VEKXMLDataMining& doc, short& rc) { return doc.getClasTestTask(0, rc); }
  static void add(VEKXMLDataMining& doc) { doc.addClasTestTask(Element()); }
};

template <class Kind>
class VEKDMTaskDocument : public VEKDMTask {
public:
  using Element = typename Kind::Element;

  //! Deletes the model (when there is one), the document and the texts.
  ~VEKDMTaskDocument() override;
  VEKDMTaskDocument(const VEKDMTaskDocument&) = delete;
  VEKDMTaskDocument& operator=(const VEKDMTaskDocument&) = delete;

  //! The model of the last run, or null (the task keeps it).
  VEKHeadedModel* getModel() override { return model; }
  //! The name the next run gives the model.
  void set(const VEKString& modelName) override { this->modelName = modelName; }

  //! The task text, rebuilt from the tree when stale (parsing first when not parsed).
  VEKString buildXml(short& rc);
  //! Parses the text; hands the TaskControl's table names to the status object. 0, or -2 with 1183,
  //! 1180 to 1182 or the kind's missing-task message; then whatever completeParsed returns.
  short parse();
  //! 0 when parsed, else 1111 and -2.
  short checkParsed() const;

  //! Sets (nullFlag below 0: removes) the TaskControl's error table.
  short setErrorTable(const VEKString& table, long nullFlag);
  //! Sets (nullFlag below 0: removes) the TaskControl's progress table.
  short setProgressTable(const VEKString& table, long nullFlag);
  //! The error table (nullFlag -1 when the attribute is not set; 1250 and -2 without a TaskControl).
  short getErrorTable(VEKString& table, long& nullFlag) const;
  //! The progress table, as getErrorTable.
  short getProgressTable(VEKString& table, long& nullFlag) const;

protected:
  //! The base part (rc), the text unparsed and the call's connection (not owned); an empty text
  //! stands for an empty "DataMining" document (parse state 1).
  VEKDMTaskDocument(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                    const VEKString& codePage, const VEKString& taskXml, const VEKCallId& callId,
                    const VEKORXDatabaseDescr* descriptor);

  //! The last step of a successful parse: 0 at this level.
  virtual short completeParsed(Element&) { return 0; }
  //! Resets the error state and parses when not parsed; marks the text stale. 0 or -2.
  short changePrologue();
  //! The first task element; rc -2 when the document has none.
  Element& firstTask(short& rc) const;
  //! The first task element, added when the document has none.
  Element& editFirstTask();

  //! The text of the task document.
  const VEKString& getTaskText() const { return taskText; }
  //! The name given through set.
  const VEKString& getModelName() const { return modelName; }
  //! The call's connection (null when made without one).
  const VEKORXDatabaseDescr* getDescriptor() const { return descriptor; }
  //! The parse state: 0, 1 or 2.
  int getParseState() const { return parseState; }

  VEKHeadedModel* model = nullptr;  //!< owned; stored by a run
  VEKString taskText;
  VEKString modelName;
  const VEKORXDatabaseDescr* descriptor = nullptr;
  mutable VEKXMLDataMining document;
  int parseState = 0;

private:
  short getTableName(bool error, VEKString& table, long& nullFlag) const;
};

extern template class VEKDMTaskDocument<VEKMiningTaskElement>;
extern template class VEKDMTaskDocument<VEKClasTestTaskElement>;
