// The statistics result's PMML pieces: DerivedField with its normalisations, Partition with one
// PartitionFieldStats per field, the standalone BivariateStats document and the size hint of a
// result's PMML text.
#include "results/descr_stats_result.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/xml_ostream.h"
#include "results/pmml_array.h"

// Returns 1 without writing anything when there is no field to describe, and 0 once the element is
// complete.
short VEKDBasicDescrStatsResult::writeNormalizedField(VEKUXMLostream& out, const VEKDNormalizedField* field,
                                                      long) const {
  if (!field || !field->field)
    return 1;
  out.startElem("DerivedField");
  // A category value selects the discrete form, which stands for that one value. Without it the
  // field is continuous and described by its points.
  if (field->categoryValue) {
    out.startElem("NormDiscrete");
    out.writeAttr("field", field->field->getName());
    out.writeAttr("value", field->categoryValue);
    out.endElem("NormDiscrete");
  } else {
    out.startElem("NormContinuous");
    out.writeAttr("field", field->field->getName());
    // Entry i of both arrays forms one point, so both need pointCount entries. Inputs 10 and 60
    // with normalised values 0 and 1 give two LinearNorm elements, 10 to 0 and 60 to 1.
    for (long i = 0; i < field->pointCount; ++i) {
      out.startElem("LinearNorm");
      out.writeAttr("orig", field->inputValues.get(i));
      out.writeAttr("norm", field->normalizedValues.get(i));
      out.endElem("LinearNorm");
    }
    out.endElem("NormContinuous");
  }
  out.endElem("DerivedField");
  return 0;
}

void VEKDBasicDescrStatsResult::writePartition(VEKUXMLostream& out, const VEKDBasicPartition* partition) const {
  if (!partition)
    return;
  out.startElem("Partition");
  // A partition without a name is written with an empty name: the attribute is required.
  out.writeAttr("name", partition->getName() ? partition->getName() : "");
  out.writeAttr("size", partition->getFrequency());
  const VEKArray<VEKDiscreteStatistics*>* discrete = partition->getDiscreteStatistics();
  // Statistics and fields are matched by position, and the shorter of the two lists ends the loop.
  for (int32_t i = 0; discrete && ivCategoricalFields && i < discrete->count && i < ivCategoricalFields->count; ++i) {
    const VEKField& field = *ivCategoricalFields->items[i];
    const VEKDiscreteStatistics* s = discrete->items[i];
    // A gap is skipped without shifting the others, because the field is chosen by the same index.
    if (!s)
      continue;
    out.startElem("PartitionFieldStats");
    out.writeAttr("field", field.getName());
    long total = s->getTotalFrequency();
    long invalid = s->getOutOfRangeFrequency();
    // The last count is what remains of the total after the out-of-range records and the counted
    // values: 100 records with 2 out of range and a sum of 90 leave 8.
    writeCounts(out, total, invalid, total - invalid - s->getSumOfFrequencies());
    // Without frequencies an empty list is passed on, together with the field's own number of
    // values.
    VEKArray<long> none(0L, 2);
    vekWriteIntArrayXML(out, s->getFrequencies() ? s->getFrequencies() : &none, field.getNbValues());
    out.endElem("PartitionFieldStats");
  }
  const VEKArray<VEKContinuousStatistics*>* continuous = partition->getContinuousStatistics();
  for (int32_t i = 0; continuous && ivNumericFields && i < continuous->count && i < ivNumericFields->count; ++i) {
    const VEKNumericField& field = *ivNumericFields->items[i];
    const VEKContinuousStatistics* s = continuous->items[i];
    if (!s)
      continue;
    out.startElem("PartitionFieldStats");
    out.writeAttr("field", field.getName());
    writeNumericCounts(out, *s);
    writeNumericInfo(out, *s);
    const VEKContinuousStatistics* own = field.getContStatistics();
    // The bucket number is taken from the field's own statistics when there are any, so the arrays
    // of the partitions follow the field's buckets. Otherwise the partition's own number is used.
    writeBucketArrays(out, *s, own ? own->getNumberOfBuckets() : s->getNumberOfBuckets());
    out.endElem("PartitionFieldStats");
  }
  out.endElem("Partition");
}

// Returns -2 when the file cannot be opened or written, and otherwise the status of the document.
// An existing file is emptied on opening, so an error later on does not bring back its old
// content.
short VEKDBasicDescrStatsResult::saveModelXML(const char* file) {
  std::ofstream stream;
  // A null or empty file name leaves the stream closed, which the next test turns into -2.
  if (file && *file)
    stream.open(file, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!stream.is_open())
    return -2;
  short rc;
  {
    VEKUXMLostream out(stream);
    rc = writePMMLDocument(out, {"8.1", 1, 1, 0}, [this, &stream](VEKUXMLostream& o) -> short {
      o.startElem("BivariateStats");
      o.writeAttr("modelName", getName() ? getName() : "");
      // Pushes the start of the document out to the file, so that a stream that cannot be written
      // is noticed before the schema and the statistics are produced.
      o.flushPendingStuff(0);
      if (!stream)
        return -2;
      // A negative status skips the statistics, but the element is still closed so that the
      // nesting stays balanced.
      short status = writeMiningSchema(o);
      if (status >= 0)
        status = writeModelStats(o);
      o.endElem("BivariateStats");
      return status;
    });
    out.flushPendingStuff(0);
  }
  // The XML stream has gone out of scope by now. Closing the file before the test makes a failure
  // of the last buffered write count as well.
  stream.close();
  if (!stream)
    return -2;
  return rc;
}

// Adds up a width for each part of the text without writing it. The result is a hint for sizing
// and not an exact length.
long VEKDBasicDescrStatsResult::estimateResultsSize() const {
  long p = getPartitionCount();
  long ic = ivCategoricalIndicators ? ivCategoricalIndicators->count : 0;
  long in = ivNumericIndicators ? ivNumericIndicators->count : 0;
  long largest = 0;
  for (int32_t i = 0; ivCategoricalFields && i < ivCategoricalFields->count; ++i)
    if (const VEKDiscreteStatistics* s = ivCategoricalFields->items[i]->getDiscrStatistics())
      largest = std::max(largest, s->getTotalFrequency());
  for (int32_t i = 0; ivNumericFields && i < ivNumericFields->count; ++i)
    if (const VEKContinuousStatistics* s = ivNumericFields->items[i]->getContStatistics())
      largest = std::max(largest, s->getTotalFrequency());
  // The widest count sets the width for all of them: a largest total of 12345 has 5 digits and,
  // with a separator, gives t = 6.
  long t = static_cast<long>(std::to_string(largest).size()) + 1;
  long size = (getName() ? static_cast<long>(std::strlen(getName())) : 0) + 1 + 14 * (p + ic + in + 3);
  for (long i = 0; i < p; ++i) {
    const char* name = ivPartitions->items[i]->getName();
    size += (name ? static_cast<long>(std::strlen(name)) : 0) + 1;
  }
  // One count for the whole data and one per partition: 3 partitions with t = 6 add 24.
  size += (p + 1) * t;
  // Measures the texts, each with its line end, and frees them along with their array. The array
  // must not be used afterwards.
  auto textsLength = [](VEKArray<char*>* texts) {
    long length = 0;
    for (int32_t i = 0; texts && i < texts->count; ++i) {
      length += (texts->items[i] ? static_cast<long>(std::strlen(texts->items[i])) : 0) + 1;
      delete[] texts->items[i];
    }
    delete texts;
    return length;
  };
  for (int32_t i = 0; ivCategoricalFields && i < ivCategoricalFields->count; ++i) {
    VEKField& field = *ivCategoricalFields->items[i];
    VEKArray<char*>* values = field.getAllValues();
    // The number of values is taken before textsLength deletes the array.
    long v = values ? values->count : 0;
    // The last term allows v + 1 counts for the whole data and for each partition: 4 values, 3
    // partitions and t = 6 add 5 * 4 * 6 = 120.
    size += static_cast<long>(std::strlen(field.getName())) + 31 + textsLength(values) +
            textsLength(field.getAllDescriptionsOnly()) + (v + 1) * (p + 1) * t;
  }
  for (int32_t i = 0; ivNumericFields && i < ivNumericFields->count; ++i) {
    const VEKNumericField& field = *ivNumericFields->items[i];
    long k = field.getContStatistics() ? field.getContStatistics()->getNumberOfBuckets() : 0;
    // The k + 2 covers the buckets and the two outer ones. With k = 3, t = 6 and 3 partitions that
    // term is 5 * 34 * 4 = 680.
    size += static_cast<long>(std::strlen(field.getName())) + 3 + (k + 2) * (t + 28) * (p + 1) + 56 * p + 98;
  }
  return size;
}
