// The classification result: labels and confusion counts, the result text in version 2.0 (read
// also in the version 1.0 of earlier test results), the TreeModel document around the parts its
// classifier writes, and the import of a TreeModel document. Numbers are read and written in the C
// form through the stream's own locale, never the process's.
#include "results/classification_result.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <locale>
#include <memory>
#include <string>

#include "common/buffer.h"
#include "common/matrix.h"
#include "common/message.h"
#include "common/xml_ostream.h"
#include "results/clustering_result.h"
#include "results/model/dom_document.h"
#include "results/pmml_import.h"
#include "results/result_text.h"

namespace {

// writeResultsText puts this keyword and 2.0 after the result header, and readCurrentText refuses
// a text that lacks either.
const char* const kTextKeyword = "VEK-CLASSIFICATION-RESULTS";
// The first token of the version 1.0 text, spelt as earlier releases wrote it.
const char* const kOldTextKeyword = "VEK-CLASSIFCATION-TEST-RESULTS";

VEKDTreeModelReader& treeReader() {
  static VEKDTreeModelReader reader = nullptr;
  return reader;
}

// The text must not be null, since strlen reads it at once. The copy comes from new[] with one
// char more for the terminator, so its owner has to release it with delete[].
char* copyText(const char* text) {
  char* copy = new char[std::strlen(text) + 1];
  std::strcpy(copy, text);
  return copy;
}

// Frees the texts but leaves the array with its now dangling elements in place, so a caller has to
// drop or replace the array straight afterwards. A null array is accepted, and delete[] ignores a
// null element.
void freeTexts(VEKArray<char*>* texts) {
  for (int32_t i = 0; texts && i < texts->count; ++i)
    delete[] texts->items[i];
}

// The two searches bracket the text, so inner blanks survive: for a blank, "a b" and a tab, first
// is 1 and the last kept position 3, giving 3 - 1 + 1 = 3 characters. A text of blanks alone has
// no first position and yields the empty string.
std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// One line without its line end (a carriage return before the line feed is dropped too).
std::string wholeLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

// The load of a result text file builds classification results for the tree result types.
const bool registeredForLoad = VEKDBasicDescrStatsResult::registerResultFileClass<VEKDClassificationResult>(
    VEK_RT_TREE_CLASSIFICATION, VEK_RT_TREE_CLASSIFICATION_TEST + 1);

} // namespace

// ---- construction ------------------------------------------------------------------------------------

VEKDClassificationResult::VEKDClassificationResult() { ivResultType = VEK_RT_TREE_CLASSIFICATION; }

VEKDClassificationResult::VEKDClassificationResult(short& rc, const char* name, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, name, resultFile) {
  ivResultType = VEK_RT_TREE_CLASSIFICATION;
}

VEKDClassificationResult::VEKDClassificationResult(short& rc, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, resultFile) {
  ivResultType = VEK_RT_TREE_CLASSIFICATION;
  if (rc < 0)
    return;
  rc = readResultFile(resultFile, [this](std::istream& in) { return readResultsText(in); });
}

VEKDClassificationResult::VEKDClassificationResult(short& rc, const char* resultFile, std::ifstream& stream)
    : VEKDBasicDescrStatsResult(rc, resultFile, stream) {
  ivResultType = VEK_RT_TREE_CLASSIFICATION;
  if (rc >= 0)
    rc = readResultsText(stream);
}

VEKDClassificationResult::VEKDClassificationResult(short& rc, std::istream& in, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, in, resultFile) {
  ivResultType = VEK_RT_TREE_CLASSIFICATION;
  if (rc >= 0)
    rc = readResultsText(in);
}

// The unique_ptr members free the arrays but not what their elements point to, so label texts,
// count arrays and value names are deleted here while the arrays still exist.
VEKDClassificationResult::~VEKDClassificationResult() {
  freeTexts(labels.get());
  for (int32_t i = 0; predictions && i < predictions->count; ++i)
    delete predictions->items[i];
  freeTexts(valueNames.get());
}

short VEKDClassificationResult::raise(short severity, long number, const char* a1) {
  const char* name = getName() ? getName() : "";
  return a1 ? VEKMsg::exception(severity, VEK_COMP_DACC, number, a1, name)
            : VEKMsg::exception(severity, VEK_COMP_DACC, number, name);
}

void VEKDClassificationResult::setClassFieldName(const char* name) {
  if (name)
    classFieldName = name;
  else
    classFieldName.reset();
}

// ---- labels and counts ---------------------------------------------------------------------------------

void VEKDClassificationResult::createLabelStore(long slots, long capacity) {
  // The three parts are created together because a label's table index addresses both labels and
  // predictions. Both arrays default to null, which for predictions means that nothing was counted
  // for that class.
  labelTable = std::make_unique<VEKHashTable>(slots, 0.6);
  labels = std::make_unique<VEKArray<char*>>(nullptr, capacity);
  predictions = std::make_unique<VEKArray<VEKArray<long>*>>(nullptr, capacity);
}

short VEKDClassificationResult::setLabels(const VEKArray<char*>* given) {
  if (labels)
    return raise(-2, 2039);
  if (!given)
    return 0;
  const long n = given->count;
  createLabelStore(2 * n > 0 ? 2 * n : 1, n);
  bool skipped = false;
  for (int32_t i = 0; i < given->count; ++i) {
    const char* label = given->items[i];
    if (!label || !*label || labelTable->lookup(label) >= 0) {
      skipped = true;
      continue;
    }
    // The unique_ptr frees the copy should convert or setAt throw; it lets go once the array holds
    // the pointer, which prevents a double delete.
    std::unique_ptr<char[]> copy(copyText(label));
    labels->setAt(labelTable->convert(label), copy.get());
    copy.release(); // the label store owns it now
  }
  return skipped ? raise(1, 2042) : 0;
}

short VEKDClassificationResult::addLabel(const char* label) {
  if (!label || !*label)
    return raise(1, 2042);
  if (!labels)
    createLabelStore(100, 50);
  if (labelTable->lookup(label) >= 0)
    return raise(1, 2042);
  labels->setAt(labelTable->convert(label), copyText(label));
  return 0;
}

long VEKDClassificationResult::getLabelIndex(const char* label) const {
  return labelTable && label ? labelTable->lookup(label) : -1;
}

short VEKDClassificationResult::setPredictions(const char* label, const VEKArray<long>* counts) {
  if (!label || !*label)
    return raise(-2, 2041);
  if (!labels)
    return raise(-2, 2046);
  const long index = labelTable->lookup(label);
  if (index < 0)
    return raise(-2, 2040, label);
  // The copy is made before setAt, and the element that setAt hands back, the counts held until
  // now, is deleted, so replacing a row neither leaks nor shares the caller's array.
  delete predictions->setAt(index, counts ? new VEKArray<long>(*counts) : nullptr);
  return 0;
}

short VEKDClassificationResult::updatePrediction(long actual, long predicted) {
  if (!labels)
    return raise(-2, 2046);
  const long n = labels->count;
  if (actual >= n)
    return raise(-2, 2047, std::to_string(actual).c_str());
  if (predicted >= n)
    return raise(-2, 2047, std::to_string(predicted).c_str());
  // A negative index, as getLabelIndex gives for an unknown label, drops the record without a
  // message. The upper bounds are tested first: with 3 labels, actual -1 and predicted 1 return 0,
  // but actual -1 and predicted 3 raise 2047.
  if (actual < 0 || predicted < 0)
    return 0;
  // A row comes into being with the first record of its class and may stay shorter than the label
  // count: with 3 labels, a first record predicted as 1 gives the row 0, 1.
  VEKArray<long>* counts = predictions->get(actual);
  if (!counts) {
    counts = new VEKArray<long>(0, n);
    predictions->setAt(actual, counts);
  }
  // Setting an index beyond the count grows the array with zeros first.
  counts->setAt(predicted, counts->get(predicted) + 1);
  return 0;
}

const VEKArray<long>* VEKDClassificationResult::getPredictions(const char* label) const {
  return getPredictions(getLabelIndex(label));
}

const VEKArray<long>* VEKDClassificationResult::getPredictions(long index) const {
  return predictions && index >= 0 ? predictions->get(index) : nullptr;
}

long VEKDClassificationResult::getConfusionCount(long i, long j) const {
  const VEKArray<long>* counts = getPredictions(i);
  return counts ? counts->get(j) : 0;
}

void VEKDClassificationResult::setValues(const VEKArray<double>* v) {
  values.reset(v ? new VEKArray<double>(*v) : nullptr);
}

void VEKDClassificationResult::setValueNames(const VEKArray<char*>* names) {
  freeTexts(valueNames.get());
  valueNames.reset();
  if (!names)
    return;
  valueNames = std::make_unique<VEKArray<char*>>(nullptr, names->count);
  for (int32_t i = 0; i < names->count; ++i)
    valueNames->add(copyText(names->items[i] ? names->items[i] : ""));
}

// ---- text form -----------------------------------------------------------------------------------------

short VEKDClassificationResult::writeResultsText(std::ostream& out) {
  const char* file = getResultFile() ? getResultFile() : "";
  if (!out.good())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2023, file);
  // A text holding a line end would shift every line after it.
  if (classFieldName && classFieldName->find('\n') != std::string::npos)
    return reportLineBreak(classFieldName->c_str());
  for (const VEKArray<char*>* texts : {labels.get(), valueNames.get()})
    for (int32_t i = 0; texts && i < texts->count; ++i)
      if (texts->items[i] && std::strchr(texts->items[i], '\n'))
        return reportLineBreak(texts->items[i]);

  vek_matrix::ClassicLocaleScope classic(out);
  PrecisionScope precision(out, 16);
  writeResultHeader(out);
  out << kTextKeyword << " 2.0\n";
  short rc = writeFieldStatistics(out, 0.0);
  if (rc < 0)
    return rc;
  if (classFieldName)
    out << "1 " << *classFieldName << '\n';
  else
    out << "0\n";
  const long n = getNumberOfLabels();
  out << n << '\n';
  for (long i = 0; i < n; ++i)
    out << (labels->items[i] ? labels->items[i] : "") << '\n';
  for (long i = 0; i < n; ++i) {
    const VEKArray<long>* counts = getPredictions(i);
    if (!counts) {
      out << "0\n";
      continue;
    }
    out << counts->count << ' ';
    for (int32_t j = 0; j < counts->count; ++j)
      out << counts->items[j] << ' ';
    out << '\n';
  }
  // Both lists begin with their length even when absent, because readValueLists asks for the two
  // numbers regardless; leaving one out would make it take the next content for a length.
  out << (valueNames ? valueNames->count : 0) << '\n';
  for (int32_t i = 0; valueNames && i < valueNames->count; ++i)
    out << valueNames->items[i] << '\n';
  out << (values ? values->count : 0) << '\n';
  for (int32_t i = 0; values && i < values->count; ++i)
    out << values->items[i] << '\n';
  // Stream errors stay set, so this one test at the end catches a failed write further up.
  if (!out.good())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2023, file);
  return 0;
}

short VEKDClassificationResult::saveResultsText(bool withTrailer) {
  const char* file = getResultFile();
  if (!file || !*file)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2024);
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  // With the fail state set, writeResultsText finds the stream not good and reports 2023, so a
  // file that cannot be opened needs no message of its own.
  if (!io.is_open())
    io.setstate(std::ios::failbit);
  short rc = writeResultsText(io);
  if (rc >= 0 && withTrailer) {
    writeTrailingText(io);
    writeDataSample(io);
    if (!io.good())
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2023, file);
  }
  io.close();
  return rc;
}

short VEKDClassificationResult::readResultsText(std::istream& in) {
  const char* file = getResultFile() ? getResultFile() : "";
  if (!in.good())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2038, file);
  vek_matrix::ClassicLocaleScope classic(in);
  VEKBuffer::clearAuxBuffer();
  // A 1.0 text opens with its keyword, a 2.0 text with the result header, so the first token
  // settles which reader runs. Both leave stream errors to the test below, which asks for fail and
  // not for eof, since a last number that touches the end of the text is still a full one.
  short rc = VEKBuffer::checkOptionalToken(in, kOldTextKeyword) ? readOldText(in) : readCurrentText(in);
  if (rc < 0)
    return rc;
  // A text that ends early has lost what the reads after that point should have given.
  if (in.fail())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2038, file);
  return 0;
}

short VEKDClassificationResult::readCurrentText(std::istream& in) {
  short rc = readResultHeader(in);
  if (rc < 0)
    return rc;
  VEKBuffer::clearAuxBuffer();
  if (!VEKBuffer::checkToken(in, kTextKeyword, -2) || !VEKBuffer::checkToken(in, "2.0", -2))
    return -2;
  double value = 0.0;
  VEKArray<char*>* names = nullptr;
  ContinuousArrays* continuous = nullptr;
  DiscreteArrays* discrete = nullptr;
  long fieldCount = 0;
  rc = readFieldStatistics(in, 2, value, names, continuous, discrete, fieldCount);
  // Released before rc is tested, so that a failed read gives its arrays back too.
  freeReadArrays(fieldCount, names, continuous, discrete);
  if (rc < 0)
    return rc;
  long hasName = 0;
  in >> hasName;
  if (hasName >= 1) {
    in.get();
    std::string name = trimmed(wholeLine(in));
    setClassFieldName(name.c_str());
  }
  long n = 0;
  in >> n;
  // A failed read leaves n at 0, so the label part is skipped and readResultsText reports the
  // stream's fail state at the end.
  if (n > 0 && (rc = readLabelsAndCounts(in, n)) < 0)
    return rc;
  readValueLists(in);
  return 0;
}

short VEKDClassificationResult::readOldText(std::istream& in) {
  if (!VEKBuffer::checkToken(in, "1.0", -2))
    return -2;
  setApplicationVersion(1.0);
  wholeLine(in);
  updateName(wholeLine(in).c_str());
  long n = 0;
  in >> n;
  // A negative number in the place of the label count announces a class field name; the true count
  // comes after it. So -1 risk followed by 3 gives the name risk and three label lines.
  if (in && n < 0) {
    in.get();
    std::string name = trimmed(wholeLine(in));
    setClassFieldName(name.c_str());
    in >> n;
  }
  short rc = 0;
  if (n > 0 && (rc = readLabelsAndCounts(in, n)) < 0)
    return rc;
  readValueLists(in);
  long withClustering = 0;
  in >> withClustering;
  // The flag 1 announces a whole clustering text. It is read into a temporary result whose fields
  // are then taken over, because this reader reads no field statistics from the 1.0 text itself.
  if (in && withClustering == 1) {
    short crc = 0;
    VEKDClusteringResult clustering(crc, getName(), getResultFile() ? getResultFile() : "");
    if (crc >= 0)
      crc = clustering.readResultsText(in);
    if (crc < 0)
      return crc;
    takeFieldsFrom(clustering);
  }
  return 0;
}

short VEKDClassificationResult::readLabelsAndCounts(std::istream& in, long n) {
  if (labels)
    return raise(-2, 2039);
  // The count of a text is no size to trust: the arrays grow with what is actually read.
  const long capacity = n > 64 ? 64 : n;
  createLabelStore(2 * capacity, capacity);
  // Number reading stops before the line end; without dropping the rest of the count's line, the
  // first label read would be an empty line.
  in.ignore(100, '\n');
  // Entry i holds the table index of label line i, or -1 for a line that got none, so that the
  // counts lines, which come after the last label, find their class by position: for a, a, b the
  // second entry is -1.
  std::vector<long> slots;
  for (long i = 0; i < n && in; ++i) {
    std::string label = wholeLine(in);
    long index = -1;
    // A repeated or empty label gets no slot of its own; its counts line is read and dropped.
    if (!label.empty() && labelTable->lookup(label.c_str()) < 0) {
      index = labelTable->convert(label.c_str());
      labels->setAt(index, copyText(label.c_str()));
    }
    slots.push_back(index);
  }
  for (long slot : slots) {
    long m = 0;
    in >> m;
    if (!in)
      break;
    // A length below 1 leaves counts null, and the loop after it then makes no pass, so the null
    // pointer is not used.
    VEKArray<long>* counts = m >= 1 ? new VEKArray<long>(0, m > 64 ? 64 : m) : nullptr;
    for (long j = 0; j < m && in; ++j) {
      long c = 0;
      in >> c;
      if (in)
        counts->add(c);
    }
    if (slot >= 0)
      delete predictions->setAt(slot, counts);
    else
      delete counts;
  }
  return 0;
}

void VEKDClassificationResult::readValueLists(std::istream& in) {
  long t = 0;
  in >> t;
  if (in && t >= 1) {
    freeTexts(valueNames.get());
    valueNames = std::make_unique<VEKArray<char*>>(nullptr, t > 64 ? 64 : t);
    // The loop counts names, not lines: the rest of the count's line and blank lines are skipped
    // without raising i. It ends with the text even when fewer than t names came.
    for (long i = 0; i < t && in;) {
      std::string name = trimmed(wholeLine(in));
      if (name.empty())
        continue;
      valueNames->add(copyText(name.c_str()));
      ++i;
    }
  }
  long d = 0;
  in >> d;
  if (in && d > 0) {
    values = std::make_unique<VEKArray<double>>(0.0, d > 64 ? 64 : d);
    for (long i = 0; i < d; ++i) {
      double v = 0.0;
      if (!(in >> v))
        break;
      values->add(v);
    }
  }
}

// ---- PMML ------------------------------------------------------------------------------------------------

short VEKDClassificationResult::saveResultsXML(VEKUXMLostream& out) {
  const bool tree = ivResultType == VEK_RT_TREE_CLASSIFICATION || ivResultType == VEK_RT_TREE_CLASSIFICATION_TEST;
  // A tree result says everything about its tree through its model: without one there is no
  // TreeModel to write.
  if (tree && !classifier)
    return -2;
  const PMMLFrame frame{"8.1", 0, 1, 1};
  return writePMMLDocument(out, frame, [&](VEKUXMLostream& o) -> short {
    if (tree) {
      o.startElem("TreeModel");
      o.writeAttr("modelName", getName() ? getName() : "");
      o.writeAttr("functionName", "classification");
      o.writeAttr("splitCharacteristic", "binarySplit");
      if (classifier->isValidationModel())
        o.writeAttr("x-type", "validation");
      o.writeAttr("x-costRate", costRate);
      if (short rc = classifier->writeExtensionXML(o); rc < 0)
        return rc;
      // The attribute calls above return no status that is looked at here, so a write error of
      // theirs is picked up from the stream before the larger sections follow.
      if (o.getStatus() < 0)
        return -2;
      // The first negative status keeps the later sections and the end tag from being written.
      short rc = classifier->writeMiningSchemaXML(o);
      if (rc >= 0)
        rc = classifier->writeModelStatsXML(o);
      if (rc >= 0)
        rc = classifier->writeNodesXML(o);
      if (rc < 0)
        return rc;
      o.endElem("TreeModel");
      return 0;
    }
    if (ivResultType == 6)
      return 0;
    short rc = writeMiningSchema(o);
    return rc < 0 ? rc : writeModelStats(o);
  });
}

void VEKDClassificationResult::registerTreeReader(VEKDTreeModelReader reader) { treeReader() = reader; }

VEKDTreeModelReader VEKDClassificationResult::getTreeReader() { return treeReader(); }

short VEKDClassificationResult::loadResults(VEKDMemData data, const VEKLangContext* context) {
  VEKDOMDocument document;
  short parsed = VEKDOMDocument::parseDocumentReadOnly(data, context, document);
  if (parsed < 0)
    return parsed;
  // The old content goes after the document has parsed, so an unreadable one leaves this result
  // unchanged; a failure further down leaves it partly replaced.
  resetForPMML();
  vekPMMLUseLocalNames(document);
  VEKPMMLStatus step;
  short& status = step.status;
  DOM_Node dictionary = document.getUniqueElementByTagName("DataDictionary");
  if (!dictionary)
    return vekReportMissingElement(-2, nullptr, "DataDictionary");
  if (!step(readDataDictionaryXML(document, dictionary)))
    return status;
  DOM_Node model = nullptr;
  document.getNextElementSibling(dictionary, model);
  if (!model)
    return vekReportMissingElement(-2, nullptr, "TreeModel");
  VEKString name;
  updateName(document.getAttributeValue(model, "modelName", name) == 0 ? name.c_str() : nullptr);
  DOM_Node schema = vekPMMLChild(document, model, "MiningSchema");
  if (!schema)
    return vekReportMissingElement(-2, nullptr, "MiningSchema");
  if (!step(readMiningSchemaXML(document, schema)))
    return status;
  // With the tree reader the statistics are optional: a tree whose nodes kept no distributions
  // is written without them, and must load again.
  VEKDTreeModelReader reader = treeReader();
  DOM_Node stats = vekPMMLChild(document, model, "ModelStats");
  if (!stats && !reader)
    return vekReportMissingElement(-2, nullptr, "ModelStats");
  if (!stats)
    vekReportMissingElement(1, nullptr, "ModelStats");
  else if (!step(readModelStatsXML(document, stats)))
    return status;
  if (!vekPMMLChild(document, model, "Node"))
    return vekReportMissingElement(-2, nullptr, "Node");
  // The nodes are the tree kernel's to read; a program without it cannot hold the tree.
  if (!reader)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 8671);
  // The new model stays in this local until the remaining steps are done: when the reader fails,
  // the classifier held before is still in place.
  std::unique_ptr<VEKDClassifierModel> tree;
  short rc = reader(document, tree);
  if (rc < 0)
    return rc;
  // Without a predicted field the class field name keeps its former value, and the cost rate below
  // does the same when its attribute is missing.
  if (const VEKField* predicted = findFieldByIndicator(VEK_USAGE_PREDICTED))
    setClassFieldName(predicted->getName());
  // The cost rate belongs to the model, so that writing it again states the same rate.
  double rate = 0.0;
  if (document.getAttributeValue(model, "x-costRate", rate) == 0)
    costRate = rate;
  classifier = std::move(tree);
  return 0;
}
