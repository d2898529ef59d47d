// The headed model: the one object through which a model is stored and read. It holds a stored
// model (header and compressed PMML), the PMML text as compacted UTF-16BE and the header
// information of the PMML, and makes each of them lazily from whichever of the others it has.
// The PMML text as UTF-16BE stays the source of truth: the text in the call's code page is a
// derived copy, and no constructor changes the calling thread's default converter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "common/dm_base.h"
#include "common/string.h"
#include "common/mem_data.h"
#include "common/result_type.h"
#include "results/model/model_container.h"
#include "results/model/pmml_header_info.h"
#include "results/model/pmml_text_buffer.h"

class VEKORXDatabaseDescr;
class VEKXMLModelLocator;
class VEKDResult;
class VEKDClusteringResult;
class VEKDAssociationResult;
class VEKDPredictionResult;
class VEKDClassificationResult;

//! While one lives on a thread, the text of a model made there from a result is written under watch:
//! check is called after every piece of compressed text (a status check of the kernel that built the
//! result: it writes a progress row when one is due, and raises the kernel's cancel message when a
//! cancel stops the build). A negative answer stops the writing, and the model is not made: its
//! constructor's status is that answer, and nothing else is raised. A large model takes seconds to
//! write, which otherwise show no row and answer no cancel.
class VEKModelWriteWatch {
public:
  using Check = short (*)();
  explicit VEKModelWriteWatch(Check check) : previous(current) { current = check; }
  ~VEKModelWriteWatch() { current = previous; }
  VEKModelWriteWatch(const VEKModelWriteWatch&) = delete;
  VEKModelWriteWatch& operator=(const VEKModelWriteWatch&) = delete;
  //! The check of the thread (null: none).
  static Check check() { return current; }

private:
  Check previous;
  static inline thread_local Check current = nullptr;
};

class VEKHeadedModel : public VEKDMBase, public VEKModelContainer {
public:
  //! A model from the model value of the table row that locator names, read through db.
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, VEKORXDatabaseDescr* db, VEKXMLModelLocator* locator);
  //! A model from a file holding a stored model or PMML text in encoding (empty: detected).
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, const VEKString& fileName, const VEKString& encoding);
  //! The same, the encoding detected.
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, const VEKString& fileName);
  //! A model from a file (encoding empty: detected) that is only read: listed or written out as PMML,
  //! never made a stored model (toStore false). A plain PMML file is then bound by the size of text a
  //! model may take alone: the rule that a stored model's text be restorable from its compressed
  //! bytes is a stored model's, and none is made. With toStore true, as the constructors above.
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, const VEKString& fileName, const VEKString& encoding, bool toStore);
  //! A model from length bytes in memory, plain text in encoding (empty: "system"). copy 1 copies
  //! the bytes; any other value uses a stored model in place (the bytes must outlive the model).
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, const signed char* bytes, long length, const VEKString& encoding,
                 int copy);
  //! The same, the encoding of plain text detected.
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, const signed char* bytes, long length, int copy);
  // A model that a mining result writes (defined with the results, which may build headed models).
  //! The ClusteringModel of a clustering result, with its clusters and clustering model class.
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, VEKDClusteringResult* result);
  //! The AssociationModel of an association result, with its number of rules.
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, VEKDAssociationResult* result);
  //! The RBFModel of a prediction result.
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, VEKDPredictionResult* result);
  //! The TreeModel of a classification result, with its class field, error rate and cost rate.
  VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                 const VEKString& codepage, VEKDClassificationResult* result);
  ~VEKHeadedModel() override;
  VEKHeadedModel(const VEKHeadedModel&) = delete;
  VEKHeadedModel& operator=(const VEKHeadedModel&) = delete;

  // Queries: 0, or the negative status of a failed step. missing is 1 when the value is not there.
  short getName(VEKString& name, int& missing);
  short getType(VEK_ResultType& type);
  short getPMMLVersion(double& version);
  short getErrorRate(double& rate, int& missing);
  short getCostRate(double& rate, int& missing);
  //! A DataMining LogicalDataSpec document of the active data fields (kept for later calls).
  short getLogicalDataSpec(VEKString& xml);
  short getTargetField(VEKString& field, int& missing);
  short getNumberOfClusters(long& number, int& missing);
  //! The name of cluster clusterId, counted from 1.
  short getClusterName(long clusterId, VEKString& name, int& missing);
  short getClusteringModelType(VEKString& type, int& missing);
  short getNumberOfAssocRules(long& number, int& missing);
  short getTask(VEKString& task, int& missing);
  //! The data fields of the header information; rc gets the status of the scan.
  const std::vector<VEKPMMLFieldInfo>& getMiningFields(short& rc);

  // Buffers: flag 0, owned by the model, valid until the model changes or is destroyed.
  //! Header, stored PMML and trailing bytes as one block.
  short getHeadedModelInBuffer(VEKDMemData& out);
  //! The PMML text in the call's code page.
  short getPMMLInBuffer(VEKDMemData& out);
  //! The PMML text as UTF-16BE without byte-order mark.
  short getPMMLUTF16BEInBuffer(VEKDMemData& out);
  //! The same for a single parse: the document layer frees the text once it has parsed it (a later
  //! call inflates it again from the stored PMML). A model without stored PMML keeps its text.
  short getPMMLUTF16BEForOneParse(VEKDMemData& out);

  //! Bytes of the header, made when needed (-1, -2, -3 when that fails).
  long getHeaderLength();
  //! Bytes of the stored PMML, made when needed (-13 when that fails).
  long getStoredLength();
  //! Bytes of the PMML text in the call's code page (-11 when it cannot be had).
  long getPMMLLength();
  //! Header, stored PMML and trailing bytes; -1 when either length cannot be had.
  long getHeadedModelLength();

  // Writers: the length written, or a negative code.
  //! Writes the stored model into the row that locator names (replacing its model); a failed
  //! write keeps the row's old model and carries the database's message into the status.
  long copyHeadedModelIntoDb(VEKORXDatabaseDescr* db, VEKXMLModelLocator* locator);
  //! Writes the PMML text in the call's code page into the row that locator names.
  long copyPMMLIntoDb(VEKORXDatabaseDescr* db, VEKXMLModelLocator* locator);
  //! Writes the stored model; the file is replaced only once the whole model is written.
  long copyHeadedModelIntoFile(const VEKString& fileName);
  //! Writes the PMML text in the call's code page.
  long copyPMMLIntoFile(const VEKString& fileName);
  //! What the two file writers above return (with message 1801) when the new file, written in full
  //! beside the output, was no longer under its name when it was to be put in place: another user of
  //! the folder moved it and put something else there. The output is as it was.
  static constexpr long kNewFileTakenAway = -20;
  //! The same, when the new file was taken away only after that check: the rename put what the other
  //! user put under its name in the output's place, so the output is not the file written.
  static constexpr long kOutputNotTheFileWritten = -21;

  //! The header information is valid: scans the PMML text (inflating it first) when it is not.
  short ensureHeaderInfo();
  //! Makes the text in the call's code page (pivPMMLEncoded); the UTF-16BE text stays.
  short encodePMML();

protected:
  short ensureName() override;

private:
  short construct(const VEKString* fileName, const signed char* bytes, long length, const VEKString* encoding,
                  int copy, bool systemWhenEmpty);
  short useEncoding(const VEKString& encoding, bool systemWhenEmpty);
  short readModelFromFile(const VEKString& fileName, char*& buffer, long& length);
  // Before a plain file of fileBytes is read whole: passes it once through the conversion,
  // compaction and deflate a stored model's text goes through, keeping only counts, and refuses it
  // (1826) when its text is beyond what a stored model can restore. 0 when the text is restorable
  // or the pass cannot tell exactly; the load then decides as for any text.
  short refuseUnrestorableFile(const VEKString& fileName, int64_t fileBytes);
  short readModelFromMemory(const signed char* bytes, long length, char*& buffer);
  short loadModel(const signed char* bytes, long& length, int owned);
  short convertPlainText(const uint8_t* bytes, size_t length);
  // The same for text in pieces (ASCII as UTF-8 is widened piece by piece, no copy).
  short convertPlainText(const std::vector<VEKTextSpan>& spans);
  // Keeps units of text (host order) from unit first of block (room for blockUnits units, more
  // than first + units) as the compacted UTF-16BE PMML text.
  short storePMML(std::unique_ptr<uint8_t[]> block, size_t blockUnits, size_t first, size_t units);
  // Keeps the first n compacted UTF-16BE units of block (room for blockUnits) as the PMML text, made
  // from a text of units units.
  short keepPMML(std::unique_ptr<uint8_t[]> block, size_t blockUnits, size_t n, size_t units);
  short savePMMLFromResult(VEKDResult* result);
  // 0 when a written text of length bytes may become the model's text (1802 or 1819 when it is too
  // long), and its conversion did not fail (1803).
  short checkWrittenText(size_t length, UErrorCode conversion);
  short parsePMMLHeader();
  short ensureText();
  short makeStoredForm();
  short typedGetter(bool applies, int& missing);
  short getTypeCode(int& type);
  short readLocator(VEKXMLModelLocator* locator, VEKString (&values)[4]);
  long writeRow(VEKORXDatabaseDescr* db, const VEKString (&values)[4], const uint8_t* bytes, long length,
                VEK_ResultType type);
  const uint8_t* contiguousModel();
  long writeFile(const VEKString& fileName, const uint8_t* const* parts, const size_t* sizes, int count);
  void freeBuffers();
  void takeHeaderNameAndType();

  bool fileToStore = true;                          // a plain file is read to be stored (refuseUnrestorableFile)
  UConverter* modelConverter = nullptr;             // encoding of the PMML text; closed by the model
  std::unique_ptr<VEKString> pivPMMLEncoded;        // the text in the call's code page
  std::unique_ptr<VEKString> logicalDataSpec;       // kept result of getLogicalDataSpec
  int headerInfoComplete = 0;
  int fromHeader = 0;
  bool bytesAsRead = false;                         // header, member and trailing bytes lie as read
  std::vector<uint8_t> joined;                      // a contiguous copy when they do not
  const uint8_t* plainBytes = nullptr;              // plain text during its first scan (borrowed)
  size_t plainLength = 0;
  long pendingLength = -1;                          // bytes of the UTF-16BE text handed to storePMML
  VEKPMMLHeaderInfo info;
  double errorRate = -1.0;
};

//! Compacts n UTF-16 units (host order) into out (room for n units): line breaks with the
//! indentation after them and the blanks before them become one space, or nothing before a
//! less-than sign (or one of its look-alikes); a lone carriage return stays. Returns the units written.
//! out may be in itself: no unit is written ahead of the one being read.
size_t vekCompactPMMLUnits(const char16_t* in, size_t n, char16_t* out);

//! The same compaction of ASCII text in pieces (as if they were one text), written as UTF-16BE
//! bytes into out (room for two bytes per byte of the pieces) in one pass. Returns the units written.
size_t vekCompactASCIIToUTF16BE(const std::vector<VEKTextSpan>& spans, uint8_t* out);

//! The encoding that the first bytes of a document fix whatever its declaration names: a byte-order
//! mark (UTF-8, UTF-16 of either order) or a "<" in UTF-16 of either order; null when they fix none.
const char* vekSensedEncoding(const uint8_t* bytes, size_t length);

//! The encoding named by the XML declaration of a document held in bytes (ASCII-compatible or
//! UTF-16 of either order, with or without byte-order mark); empty when it names none.
VEKString vekDeclaredEncoding(const uint8_t* bytes, size_t length);

//! Where the encoding named by the XML declaration at the start of text lies: [begin, end); false
//! when the text has no declaration or it names no encoding.
bool vekFindDeclaredEncoding(const std::string& text, size_t& begin, size_t& end);
