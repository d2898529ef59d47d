// Result strings: every apply call hands back the results of scoring its row as a flat run of tagged
// values ("<ClassId>yes</ClassId><Confidence>0.75</Confidence>"), with no root element and no white
// space. The kernels fill a result record, the serialisers here write it, and the readers take one
// value back out for the SQL result functions. Doubles carry 16 significant digits in the C form.
#pragma once

#include <cstdint>
#include <map>
#include <string>

//! The result of a classification kernel; a value is written only when its flag is set.
struct VEKModelPredictedClass {
  char* classId = nullptr;  //!< NUL-terminated class text (owned by the kernel)
  int classIdSet = 0;
  double confidence = 0;
  int confidenceSet = 0;
};

//! The result of a clustering kernel.
struct VEKModelAssignedCluster {
  long clusterId1 = 0;
  int clusterId1Set = 0;
  double score1 = 0;
  int score1Set = 0;
  long clusterId2 = 0;
  int clusterId2Set = 0;
  double score2 = 0;
  int score2Set = 0;
  double confidence = 0;
  int confidenceSet = 0;
  double quality1 = 0;
  int quality1Set = 0;
  std::map<long, double> qualities;  //!< quality by cluster id, ascending
};

//! The result of a prediction.
struct VEKModelPredictedValue {
  double predictedValue = 0;
  int predictedValueSet = 0;
  double lowerQuantile = 0;
  int lowerQuantileSet = 0;
  double upperQuantile = 0;
  int upperQuantileSet = 0;
  long regionId = 0;
  int regionIdSet = 0;
};

//! The texts of the doubles that result strings carried lately, found by the doubles' bits: a kernel
//! that scores rows to a few values (a tree to its leaves' confidences) has each value's digits written
//! once instead of on every row. A text found is the one the value was written as, so every result
//! string stays exactly what it would be without it.
class VEKResultNumberTexts {
public:
  //! The 16-digit C text of v (valid until the next call); length gets its length.
  const char* text(double v, size_t& length);

private:
  struct Entry {
    uint64_t bits = 0;
    bool used = false;
    unsigned char length = 0;
    char text[40] = {};  // room for what the writer of a number may write
  };
  static constexpr size_t kEntries = 64;
  Entry entries_[kEntries];
};

// Writers: the Serialize forms allocate (new[]; the caller deletes), the Into forms write into buffer
// (null gives null). A null record gives an empty string.
//! Needs 81 bytes plus the length of classId when set.
char* vekModelPredictedClassSerialize(const VEKModelPredictedClass* record);
char* vekModelPredictedClassSerializeInto(const VEKModelPredictedClass* record, char* buffer);
//! Needs 299 bytes plus 63 per entry of qualities.
char* vekModelAssignedClusterSerialize(const VEKModelAssignedCluster* record);
char* vekModelAssignedClusterSerializeInto(const VEKModelAssignedCluster* record, char* buffer);
//! Needs 155 bytes.
char* vekModelPredictedValueSerialize(const VEKModelPredictedValue* record);
char* vekModelPredictedValueSerializeInto(const VEKModelPredictedValue* record, char* buffer);
//! The same texts in place of the content of out, whose room is reused (nothing allocated per row once
//! it is large enough).
void vekModelPredictedClassWrite(const VEKModelPredictedClass* record, std::string& out);
void vekModelAssignedClusterWrite(const VEKModelAssignedCluster* record, std::string& out);
//! The same, with the digits of values written before taken from texts.
void vekModelPredictedClassWrite(const VEKModelPredictedClass* record, std::string& out, VEKResultNumberTexts& texts);
void vekModelAssignedClusterWrite(const VEKModelAssignedCluster* record, std::string& out, VEKResultNumberTexts& texts);

// Readers. The text is read up to length characters or its first NUL; a length of kVEKTextToNul (any
// negative one) reads it up to its first NUL without measuring it first.
//! The length that reads a text up to its first NUL.
inline constexpr long kVEKTextToNul = -1;
//! The '<' of the first start tag whose whole name is tag, or null; count gets the start tag's length.
const char* vekXmlFindElem(const char* text, long length, const char* tag, long& count);
//! The content of that element and its length in count, or null (missing, or an empty element);
//! endTag (default tag) closes it by prefix.
const char* vekXmlFindContent(const char* text, long length, const char* tag, long& count,
                              const char* endTag = nullptr);
//! The content as a new string (new[] of content length + 1 when buffer is null), "" when missing.
char* vekModelGetResultElemStr(const char* tag, const char* text, long length, char* buffer = nullptr);
//! The content as a double; notFound 1 and 0 when missing or no C-format number.
double vekModelGetResultElemDouble(const char* tag, const char* text, long length, int& notFound,
                                   const char* endTag = nullptr);
//! The content as a long; notFound 1 and 0 when missing or no integer.
long vekModelGetResultElemInt(const char* tag, const char* text, long length, int& notFound);

// The bodies of the SQL result functions: a null (indicator -1) or missing value gives indicator -1.
//! Writes the content, cut to capacity bytes (never inside a UTF-8 character), and its NUL.
void vekModelGenericResultElemStr(const char* tag, const char* text, long length, char* value, long capacity,
                                  const short* inIndicator, short* outIndicator);
void vekModelGenericResultElemReal(const char* tag, const char* text, long length, float* value,
                                   const short* inIndicator, short* outIndicator);
void vekModelGenericResultElemDouble(const char* tag, const char* text, long length, double* value,
                                     const short* inIndicator, short* outIndicator, const char* endTag = nullptr);
void vekModelGenericResultElemInt(const char* tag, const char* text, long length, int32_t* value,
                                  const short* inIndicator, short* outIndicator);
