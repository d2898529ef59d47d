// The PMML header scanner: the SAX2 event handler that reads in one pass, without a document tree,
// what a stored model's header cannot hold into one VEKPMMLHeaderInfo record. It ignores elements it
// does not know, never stops the parse itself and keeps no text but the record's. Element names are
// compared as written (a prefixed name does not match); Extension content is skipped, except a
// confusion matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <string>

#include <unicode/ucnv.h>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "common/locale.h"
#include "common/string.h"
#include "results/model/pmml_header_info.h"

class VEKPMMLHeaderScanner : public xercesc::DefaultHandler {
public:
  //! Builds the scanner and starts the call's trace with converter and locale: rc 0, or -2 with
  //! message 1815 when memory runs out (the scanner must then not be used). converter is borrowed
  //! and turns every text of the document into a VEKString (null: the default converter).
  VEKPMMLHeaderScanner(short& rc, UConverter* converter, VEKLocale* locale);
  ~VEKPMMLHeaderScanner() override;
  VEKPMMLHeaderScanner(const VEKPMMLHeaderScanner&) = delete;
  VEKPMMLHeaderScanner& operator=(const VEKPMMLHeaderScanner&) = delete;

  //! Character data of a confusion-matrix Array or of MiningBuildTask.
  void characters(const XMLCh* chars, const XMLSize_t length) override;
  //! Decides the type of a neural network.
  void endDocument() override;
  //! Closes the element that is open.
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
  //! Resets the record and every flag, so that one scanner can serve several parses.
  void startDocument() override;
  //! Reads the element if it is one the record needs.
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attrs) override;
  //! Traces the parser's warning.
  void warning(const xercesc::SAXParseException& e) override;
  //! Traces the parser's error.
  void error(const xercesc::SAXParseException& e) override;
  //! Traces the parser's fatal error and sets the status to -1.
  void fatalError(const xercesc::SAXParseException& e) override;

  //! The record the parse fills; the owner copies it with VEKPMMLHeaderInfo::assign.
  VEKPMMLHeaderInfo info;
  //! Why the parser gave up ("line L, column C: message"), empty while it has not.
  VEKString failure;
  //! Keeps the first reason the parser gave for stopping.
  void noteFailure(const XMLCh* message, XMLFileLoc line, XMLFileLoc column);

private:
  //! One start-tag rule: the element name, what it does, and whether it is a model element.
  struct Rule {
    const XMLCh* name;
    void (VEKPMMLHeaderScanner::*start)(const xercesc::Attributes& attrs);
    bool model;
  };
  static const Rule kRules[];

  VEKString text(const XMLCh* units) const;
  VEKString text(const XMLCh* units, size_t n) const;
  void raise(long number, const char* argument = nullptr);
  void readModelName(const xercesc::Attributes& attrs);
  void readNumberOfRules(const xercesc::Attributes& attrs);
  void onPMML(const xercesc::Attributes& attrs);
  void onDataField(const xercesc::Attributes& attrs);
  void onValue(const xercesc::Attributes& attrs);
  void onMiningField(const xercesc::Attributes& attrs);
  void onAssociationModel(const xercesc::Attributes& attrs);
  void onClusteringModel(const xercesc::Attributes& attrs);
  void onRegressionModel(const xercesc::Attributes& attrs);
  void onTreeModel(const xercesc::Attributes& attrs);
  void onNeuralNetwork(const xercesc::Attributes& attrs);
  void onRBFModel(const xercesc::Attributes& attrs);
  void onMiningBuildTask(const xercesc::Attributes& attrs);
  void onCluster(const xercesc::Attributes& attrs);
  void onConfusionMatrix(const xercesc::Attributes& attrs);
  void onAssocInputStats(const xercesc::Attributes& attrs);
  void onArray(const xercesc::Attributes& attrs);
  void onNumericPredictor(const xercesc::Attributes& attrs);
  void onPredictorTerm(const xercesc::Attributes& attrs);
  void endRegressionModel();
  int32_t integerAttribute(const xercesc::Attributes& attrs, const XMLCh* name, int& ok) const;
  void readConfusionCells();
  void diagnostic(const char* kind, const xercesc::SAXParseException& e);

  UConverter* converter;
  int32_t extensionDepth = 0;
  bool neuralNetworkSeen = false;
  bool insideConfusionMatrix = false;
  bool insideConfusionArray = false;
  bool insideMiningBuildTask = false;
  bool insideContinuousDataField = false;
  bool dataFieldHasValues = false;
  bool categoricalPredicted = false;
  bool numericPredicted = false;
  bool rootSeen = false;
  bool foreignRoot = false; // the root element is no PMML element: the document is not read
  // A RegressionModel of PMML 3.0 or later that leaves its target or its type to its content: the
  // target is its predicted MiningField, the type follows from its function and its predictors.
  bool insideRegressionModel = false;
  bool regressionTargetPending = false;
  bool regressionTypePending = false;
  bool regressionClassification = false;
  bool regressionPolynomial = false;
  std::unique_ptr<VEKPMMLFieldInfo> pendingField; // a DataField of optype "continuous" still open
  // The position of the first DataField of each name: a MiningField finds its DataField without a
  // scan of the dictionary (a scan per field made the scan of a wide model quadratic).
  std::unordered_map<std::string, size_t> dataFieldIndex;
  //! Appends a DataField to the header information and to the index.
  void addDataField(const VEKPMMLFieldInfo& field);
  std::u16string arrayText;                       // text of the open confusion Array
  std::u16string taskText;                        // text of the open MiningBuildTask
  std::u16string pmmlNamespace;                   // namespace of the document element
  //! The name an element is known by: its local name when it lies in the namespace of the
  //! document element (other tools write "p:PMML" with a prefix bound to it), else its qualified name.
  const XMLCh* elementName(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname);
};
