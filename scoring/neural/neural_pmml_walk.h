// The steps that the PMML readers of models over VEKNeuralInput objects share (the neural network and
// the centre-based clustering readers): element and attribute access on the parsed document, trace
// lines and messages of a stop, the two-value fields of this system's own "2.0" models, the mining
// schema's treatments and the version dispatch of a load.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/mem_data.h"
#include "common/string.h"
#include "results/model/dom_document.h"
#include "results/model/lang_context.h"
#include "scoring/neural/neural_network.h"
#include "scoring/neural/neural_trace.h"

//! text as a message shows it: quoted when it is empty or blank, so that the message shows it at all.
std::string vekNeuralShownText(const std::string& text);

//! Element and attribute access on one parsed document; every lookup gives null or false when absent.
class VEKNeuralPMMLWalk {
public:
  //! modelKind names the kind of model read in the messages of a missing element or attribute.
  VEKNeuralPMMLWalk(VEKDOMDocument& document, const char* modelKind) : doc(document), kind(modelKind) {}

  //! The first element of the document with the tag, or null.
  DOM_Node anywhere(const char16_t* tag) const;
  //! The first child element of node with the name, or null (also for a null node).
  DOM_Node child(DOM_Node node, const char* name) const;
  //! The next sibling element of node with the name, or null.
  DOM_Node next(DOM_Node node, const char* name) const;
  //! The attribute's text into out: false when absent.
  bool text(DOM_Node node, const char* name, VEKString& out) const;
  //! The attribute as a finite double into out, present set when it is there: 0, or for a text
  //! that is no decimal number or a number that is not finite, message 2537 with the text and name
  //! and its status (out untouched and present false then, and when the attribute is absent).
  short number(DOM_Node node, const char* name, double& out, bool& present) const;
  //! A number's text (an attribute's or an Array entry's) as a finite double into out by the rule of
  //! number: 0, or message 2537 with the text and name and its status (out untouched then).
  static short numberOfText(const std::string& text, const char* name, double& out);

  //! A trace line of level 2 made of the streamed parts.
  template <class... Parts> static void progress(const Parts&... parts) {
    if (!vekNeuralTraceActive(2))
      return;
    std::ostringstream text;
    (text << ... << parts);
    vekNeuralTrace(2, text);
  }
  //! The reason of a stop at trace level 1 (none when empty), then the message (severity -2, kernel
  //! component); its status.
  static short fail(const std::string& reason, long number, const char* a1 = nullptr, const char* a2 = nullptr);
  //! A required element or attribute is absent: message 4470 naming it and the kind of model.
  short absent(const char* reason, const char* name) const;
  //! 0 for a finite number; for a NaN or an infinity given as a number the model computes with (a
  //! weight, a bias, a centre), which would make every row's result meaningless, message 2537 with
  //! the value and name, and its status.
  static short refuseNonFinite(double value, const char* name);

  //! Reads the first Application element (none: nothing): its name is required (noNameText the reason
  //! of a stop without it); a name beginning with "Zel" sets compatibilityMode to 1. A version "1.1"
  //! document (version20 false) of the maker's scoring product that holds a check section is refused
  //! with 4488 (checkSectionText the reason). 0, or the status of the message raised.
  short readApplication(bool version20, const char* noNameText, const char* checkSectionText,
                        int& compatibilityMode) const;

  //! The reasons of a stop while reading the LinearNorm points of a normalisation.
  struct LinearNormTexts {
    const char* noPoint;
    const char* noOrig;
    const char* noNorm;
    const char* refused;
  };
  //! Adds a point to n for each LinearNorm child of norm (at least one): 0, or the status of the
  //! message raised (4470 for a missing element or attribute, 4471 for a point n refuses).
  short readLinearNorms(DOM_Node norm, VEKNeuralNormalization& n, const LinearNormTexts& texts) const;

protected:
  VEKDOMDocument& doc;
  const char* kind;
};

//! The kinds of model the readers over VEKNeuralInput objects read, as their messages name them.
inline constexpr const char* kVEKNeuralNetworkKind = "neural network";
inline constexpr const char* kVEKCentreClusteringKind = "clustering";

//! The normalisations of a network's inputs in document order, with the last one of each field name
//! at hand: every category of a field looks for it, and a scan per category made wide models
//! quadratic to open.
class VEKNeuralNormalizations {
public:
  //! Appends a normalisation (its field name is not changed afterwards).
  void push_back(VEKNeuralNormalization n);
  size_t size() const { return norms.size(); }
  VEKNeuralNormalization& operator[](size_t i) { return norms[i]; }
  //! The position of the last normalisation of that field name, or -1.
  long lastOf(const VEKString& field) const;
  void clear();

private:
  std::vector<VEKNeuralNormalization> norms;
  std::unordered_map<std::string, size_t> last;
};

//! Adds value as a category of the last normalisation of field in norms, or appends a new one of field
//! with this one category: all categories of one field make one input, in document order.
void vekNeuralAddCategory(VEKNeuralNormalizations& norms, const VEKString& field, const VEKString& value);

//! The categorical fields of one or two values of a data dictionary, each with its values in order.
struct VEKNeuralTwoValueFields {
  std::vector<VEKString> names;
  std::vector<std::vector<VEKString>> values;
  //! Appends a field with its values (the first of a name is the one found).
  void add(const VEKString& name, std::vector<VEKString> fieldValues);
  //! The values of the field name, or null when it is not one of them.
  const std::vector<VEKString>* find(const VEKString& name) const;

private:
  // Position in names of the first field of each name: every input looks its field up.
  std::unordered_map<std::string, size_t> index;
};
//! Reads the first DataDictionary's categorical fields of at most two values into fields: 0, or the
//! status of the message of a missing element or attribute.
short vekNeuralReadTwoValueFields(const VEKNeuralPMMLWalk& walk, VEKNeuralTwoValueFields& fields);

//! Gives each input named by a MiningField of the model's MiningSchema its outlier treatment, bounds
//! and (with readReplacements) missing-value replacement: 0, or the status of the message raised.
//! progressText starts the section's trace; noNameText is the reason of a MiningField without name.
short vekNeuralReadMiningSchema(const VEKNeuralPMMLWalk& walk, DOM_Node model, std::vector<VEKNeuralInput>& inputs,
                                bool readReplacements, const char* progressText, const char* noNameText);

//! Parses pmml, clears the model and reads the document by its PMML version ("1.1" or "2.0") with
//! read (its second argument true for "2.0"): 0, or -2 with a message raised. modelKind as for the walk.
short vekNeuralReadVersioned(const VEKDMemData& pmml, const VEKLangContext* context, const char* modelKind,
                             const std::function<void()>& clear,
                             const std::function<short(VEKDOMDocument&, bool)>& read);
