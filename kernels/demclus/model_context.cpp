// The bucket range of the model context (see model_context.h).
#include "kernels/demclus/model_context.h"

#include "fields/numeric_field.h"

void VEKSModelContext::setBucketRange(long f) {
  const VEKNumericField* field = getContinuousField(f);
  vekBucketRangeOf(field != nullptr, field ? field->getOutlierTreatment() : 0, firstBucket,
                   extraBuckets);
}
