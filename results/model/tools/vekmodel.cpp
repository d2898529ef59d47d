// vekmodel: how a user looks into a model. Reads a stored-model file or a plain PMML file (in the
// encoding given, else the one the document declares, else UTF-8) through the headed model and
// prints what the scoring functions would learn from it, or converts between the two forms.
// Usage: vekmodel info FILE [ENCODING] | vekmodel convert IN.pmml OUT | vekmodel pmml IN OUT.pmml
// A model kept in a table row is named, as input or output, by row:DB/TABLE/MODELCOL/IDCOL/ID.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/message.h"
#include "common/result_type.h"
#include "common/string.h"
#include "db/database_descr_cs.h"
#include "platform/orx/program_end.h"
#include "results/model/dom_document.h"
#include "results/model/headed_model.h"
#include "xmldoc/model_locator.h"

namespace {

const char* const usageText = "usage: vekmodel info FILE [ENCODING]\n"
                              "       vekmodel convert IN.pmml OUT\n"
                              "       vekmodel pmml IN OUT.pmml\n"
                              "FILE, IN and OUT may name a table row: row:DB/TABLE/MODELCOL/IDCOL/ID\n";

int usage() {
  std::cerr << usageText;
  return 2;
}

std::string str(const VEKString& s) { return std::string(s.c_str(), s.length()); }

// The model's message when memory for it could not be had, and the one of the database layer (memory
// the database, or the call reading from it, could not have).
constexpr long kOutOfMemory = 1802;
constexpr long kCallOutOfMemory = 1003;
// The message the classification imports refuse a document with that holds no model they take: a
// document without a model element of a kind the system knows is refused with it here too.
constexpr long kNoModel = 8902;

std::string real(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// The model's message on standard error, and exit code 2. Memory that ran out is the cause whatever
// was being done (the file or row named is not at fault): its message alone is the line.
// id 0: no message.
int fail(long id, const std::string& message, const std::string& what) {
  if (id == kOutOfMemory || id == kCallOutOfMemory) {
    std::cerr << "vekmodel: " << message << "\n";
    return 2;
  }
  std::cerr << "vekmodel: " << what << "\n";
  if (id != 0)
    std::cerr << message << "\n";
  return 2;
}

int fail(VEKHeadedModel* model, const std::string& what) {
  const long id = model != nullptr ? model->getErrorMsgId() : 0;
  return fail(id, id != 0 ? str(model->getErrorMsg()) : std::string(), what);
}

// One line "label: value", or "label: (none)" when the getter finds nothing; a failed getter
// prints its message instead.
void line(VEKHeadedModel& m, const char* label, short rc, int missing, const std::string& value) {
  std::cout << label << ": ";
  if (rc < 0)
    std::cout << "(error) " << str(m.getErrorMsg());
  else
    std::cout << (missing ? std::string("(none)") : value);
  std::cout << "\n";
}

// The element children of a node with that name.
std::vector<DOM_Node> childElements(DOM_Node node, const char16_t* name) {
  std::vector<DOM_Node> out;
  for (DOM_Node c = node ? node->getFirstChild() : nullptr; c; c = c->getNextSibling())
    if (c->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && std::u16string(c->getNodeName()) == name)
      out.push_back(c);
  return out;
}

// What a tree model holds: its class field's classes and the nodes and leaves of its tree (the
// nodes of pruned subtrees, kept inside extensions, are not part of it).
bool treeSummary(VEKHeadedModel& m) {
  VEKDMemData text;
  VEKLangContext context;
  context.isUTF16BE = 1;
  VEKDOMDocument doc;
  if (m.getPMMLUTF16BEInBuffer(text) < 0 || VEKDOMDocument::parseDocumentReadOnly(text, &context, doc) < 0) {
    std::cout << "tree: (error) " << str(m.getErrorMsg()) << "\n";
    return false;
  }
  DOM_Node root = doc.getDocumentElement();
  std::vector<DOM_Node> models = childElements(root, u"TreeModel");
  if (models.empty()) {
    std::cout << "tree: (none)\n";
    return true;
  }
  std::u16string classField;
  for (DOM_Node schema : childElements(models[0], u"MiningSchema"))
    for (DOM_Node f : childElements(schema, u"MiningField"))
      if (std::u16string(static_cast<DOM_Element>(f)->getAttribute(u"usageType")) == u"predicted")
        classField = static_cast<DOM_Element>(f)->getAttribute(u"name");
  long classes = 0;
  for (DOM_Node dictionary : childElements(root, u"DataDictionary"))
    for (DOM_Node f : childElements(dictionary, u"DataField"))
      if (!classField.empty() && std::u16string(static_cast<DOM_Element>(f)->getAttribute(u"name")) == classField)
        classes = static_cast<long>(childElements(f, u"Value").size());
  long nodes = 0, leaves = 0;
  std::vector<DOM_Node> pending = childElements(models[0], u"Node");
  while (!pending.empty()) {
    DOM_Node node = pending.back();
    pending.pop_back();
    std::vector<DOM_Node> children = childElements(node, u"Node");
    ++nodes;
    leaves += children.empty();
    pending.insert(pending.end(), children.begin(), children.end());
  }
  std::cout << "class field: " << str(doc.DOMStringToVEKString(classField.c_str())) << "\n";
  std::cout << "classes: " << classes << "\n";
  std::cout << "nodes: " << nodes << "\n";
  std::cout << "leaves: " << leaves << "\n";
  return true;
}

int info(VEKHeadedModel& m) {
  VEK_ResultType type = VEK_RT_NONE;
  int missing = 0;
  short rc = m.getType(type);
  // A document that holds no model the system knows is no model to list: its message, and failure.
  if (rc < 0)
    return fail(&m, "cannot read the model");
  // The code as stored, and beside it the kind's name for a reader who does not know the codes.
  const char* kind = vekResultTypeName(type);
  line(m, "type", rc, 0, std::to_string(static_cast<int>(type)) + (kind ? std::string(" (") + kind + ")" : ""));
  VEKString text;
  rc = m.getName(text, missing);
  line(m, "name", rc, missing, str(text));
  double version = 0;
  rc = m.getPMMLVersion(version);
  // The version needs the document read: a stored model whose PMML does not parse fails here, and
  // the listing is then no account of the model.
  bool readable = rc >= 0;
  // The message of the first failure to read it, told at the end as the cause.
  long causeId = readable ? 0 : m.getErrorMsgId();
  std::string cause = readable ? std::string() : str(m.getErrorMsg());
  line(m, "PMML version", rc, version == VEK_PMML_VERSION_NOT_FOUND,
       real(version));
  rc = m.getTargetField(text, missing);
  line(m, "target", rc, missing, str(text));
  double rate = 0;
  rc = m.getErrorRate(rate, missing);
  line(m, "error rate", rc, missing, real(rate));
  long clusters = 0;
  rc = m.getNumberOfClusters(clusters, missing);
  line(m, "clusters", rc, missing, std::to_string(clusters));
  for (long id = 1; rc >= 0 && !missing && id <= clusters; ++id) {
    int nameMissing = 0;
    short nrc = m.getClusterName(id, text, nameMissing);
    line(m, ("cluster " + std::to_string(id)).c_str(), nrc, nameMissing, str(text));
  }
  rc = m.getClusteringModelType(text, missing);
  line(m, "clustering model type", rc < 0 && missing ? 0 : rc, missing, str(text));
  long rules = 0;
  rc = m.getNumberOfAssocRules(rules, missing);
  line(m, "rules", rc, missing, std::to_string(rules));
  rc = m.getLogicalDataSpec(text);
  line(m, "logical data specification", rc, 0, str(text));
  if (type >= VEK_RT_TREE_CLASSIFICATION && type <= VEK_RT_TREE_CLASSIFICATION + 2 && !treeSummary(m) && readable) {
    readable = false;
    causeId = m.getErrorMsgId();
    cause = str(m.getErrorMsg());
  }
  return readable ? 0 : fail(causeId, cause, "the PMML of the model cannot be read");
}

// True when the document read holds no model (a PMML document without a model element of a kind the
// system knows, as the imports find it), or its header cannot be read: the cause is the model's
// message. A stored model or PMML file made of it would be of use to no one.
bool holdsNoModel(VEKHeadedModel& m) {
  VEK_ResultType type = VEK_RT_NONE;
  if (m.getType(type) < 0)
    return true;
  if (type == VEK_RT_NONE)
    m.exception(-2, VEK_COMP_SCORING, kNoModel);
  return type == VEK_RT_NONE;
}

// A table row named by "row:DB/TABLE/MODELCOL/IDCOL/ID": its database and locator.
struct Row {
  std::unique_ptr<VEKORXDatabaseDescrCS> db;
  VEKXMLModelLocator locator;
};

bool isRowAddress(const std::string& name) { return name.rfind("row:", 0) == 0; }

// The five parts of "row:DB/TABLE/MODELCOL/IDCOL/ID"; false unless each of them is named.
bool rowParts(const std::string& name, std::string (&parts)[5]) {
  if (!isRowAddress(name))
    return false;
  size_t at = 4;
  for (int i = 0; i < 5; ++i) {
    size_t slash = i < 4 ? name.find('/', at) : name.size();
    if (slash == std::string::npos || slash == at)
      return false;
    parts[i] = name.substr(at, slash - at);
    at = slash + 1;
  }
  return true;
}

// Fills row when name addresses a table row; false for a file name.
bool parseRow(const std::string& name, Row& row) {
  std::string parts[5];
  if (!rowParts(name, parts))
    return false;
  short rc = 0;
  row.db.reset(new VEKORXDatabaseDescrCS(rc, 0, VEKString(parts[0].c_str())));
  row.locator.setTableName(parts[1].c_str());
  row.locator.setModelCol(parts[2].c_str());
  row.locator.setIdCol(parts[3].c_str());
  row.locator.setId(parts[4].c_str());
  return rc >= 0;
}

int run(int argc, char** argv) {
  // Asked for, the usage is the answer: on standard output, with success.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usageText;
    return 0;
  }
  if (argc < 3)
    return usage();
  // The program has no option but --help: a word written as one is refused, never read as a file.
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-')
      return usage();
  // A row address that leaves a part out names no row: a wrong command line, never a file of that name.
  for (int i = 2; i < argc; ++i) {
    std::string parts[5];
    if (isRowAddress(argv[i]) && !rowParts(argv[i], parts))
      return usage();
  }
  const std::string command = argv[1];
  if (!((command == "info" && argc <= 4) || ((command == "convert" || command == "pmml") && argc == 4)))
    return usage();
  // An output file is written anew and renamed into place, replacing only a regular file: a link, a
  // pipe, a device or a directory of that name is left as it is, and nothing is done.
  struct stat existing;
  if (command != "info" && !isRowAddress(argv[3]) && ::lstat(argv[3], &existing) == 0 &&
      !S_ISREG(existing.st_mode)) {
    std::cerr << "vekmodel: " << argv[3] << " exists and is not a regular file (a link, a pipe, a device or a "
              << "directory): it is not replaced\n";
    return 2;
  }
  VEKMsg::init(VEK_CALLTYPE_CONSOLE, "vekmodel", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
               &VEKString::getDefaultConverter(), nullptr);
  VEKMsg::resetMessage();

  short rc = 0;
  VEKString file(argv[2]);
  std::unique_ptr<VEKHeadedModel> model;
  Row in, out;
  if (parseRow(argv[2], in))
    model.reset(new VEKHeadedModel(rc, VEK_CALLTYPE_CONSOLE, "vekmodel", VEKString::getDefaultLocale(), "",
                                   in.db.get(), &in.locator));
  else if (command != "convert")
    // Listed or written out as PMML, never stored: a plain file is bound by the size of text alone.
    model.reset(new VEKHeadedModel(rc, VEK_CALLTYPE_CONSOLE, "vekmodel", VEKString::getDefaultLocale(), "",
                                   file, VEKString(argc == 4 && command == "info" ? argv[3] : ""), false));
  else
    model.reset(new VEKHeadedModel(rc, VEK_CALLTYPE_CONSOLE, "vekmodel", VEKString::getDefaultLocale(), "",
                                   file));
  int exitCode = 0;
  if (rc < 0) {
    exitCode = fail(model.get(), "cannot load " + std::string(argv[2]));
  } else if (command == "info") {
    exitCode = info(*model);
  } else if (holdsNoModel(*model)) {
    exitCode = fail(model.get(), std::string(argv[2]) + " holds no model: nothing is written");
  } else {
    VEKString target(argv[3]);
    bool row = parseRow(argv[3], out);
    long written = command == "convert" ? (row ? model->copyHeadedModelIntoDb(out.db.get(), &out.locator)
                                               : model->copyHeadedModelIntoFile(target))
                                        : (row ? model->copyPMMLIntoDb(out.db.get(), &out.locator)
                                               : model->copyPMMLIntoFile(target));
    if (written == VEKHeadedModel::kNewFileTakenAway)
      exitCode = fail(model.get(), "cannot write " + std::string(argv[3]) +
                                       ": the new file written beside it was moved away and something else put under "
                                       "its name before it could take the output's place; the output is left as it was");
    else if (written == VEKHeadedModel::kOutputNotTheFileWritten)
      exitCode = fail(model.get(), "cannot write " + std::string(argv[3]) +
                                       ": the new file written beside it was moved away and something else put under "
                                       "its name, which the rename put in the output's place: " +
                                       std::string(argv[3]) + " is not the model written");
    else if (written < 0)
      exitCode = fail(model.get(), "cannot write " + std::string(argv[3]));
    else
      std::cout << written << " bytes written to " << argv[3] << "\n";
  }
  model.reset();
  VEKMsg::exit();
  return exitCode;
}

// A failure nothing reports otherwise (memory that runs out) ends with its line and exit code 2 too.
constexpr orx::ProgramEnd kEnd{"vekmodel: cannot go on: there is not enough memory\n", "vekmodel: cannot go on: ",
                               2};

// Before the start-up of the libraries' static objects, so that a failure there ends as kEnd says.
__attribute__((constructor(101))) void handleTermination() { orx::endProgramOnTerminate(kEnd); }

} // namespace

int main(int argc, char** argv) { return orx::runProgram(kEnd, run, argc, argv); }
