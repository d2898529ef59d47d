// The passes of the segmentation model: the statistics pre-passes, the time control that may sample
// the input and plans the number of passes, the assignment of one record, one pass, and the pass
// loop with its final pass. Every status update doubles as the check for a cancel request.
#include "kernels/demclus/segmentation_model.h"

#include <cmath>
#include <memory>
#include <string>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/lookaside_buffer.h"
#include "db/records/sample_filter.h"
#include "db/records/statistics_filter.h"
#include "kernels/demclus/model_trace.h"
#include "platform/orx/system_function.h"
#include "results/similarity_matrix.h"

namespace {

const double kDefaultCostPerFieldAndRecord = 1e-6;

std::string decimal(int64_t v) { return std::to_string(v); }

} // namespace

// ---- time estimates --------------------------------------------------------------------------------

VEKSTimeEstimate vekEstimateTime(const VEKSTimeInputs& in) {
  VEKSTimeEstimate out;
  out.c2 = in.c2;
  const double E = in.elapsed;
  double N = in.records;
  const double q = in.nF > 0 ? in.nA / in.nF : 0.0;
  auto perVisit = [&](double c2) {
    const double denominator = static_cast<double>(in.comparisons) * c2 * q + static_cast<double>(in.visits);
    return denominator != 0.0 ? E / denominator : 0.0;
  };
  switch (in.phase) {
  case VEK_PHASE_SETUP:
    out.statTime = in.nF * N * in.c1;
    out.trainTime = (in.nA * in.comparisonsPerRecord * in.c2 + in.nF) * N * in.c1;
    out.resultTime = out.trainTime;
    out.predicted = static_cast<int64_t>(2.0 * out.trainTime + out.statTime + E);
    break;
  case VEK_PHASE_STATISTICS: {
    const double r = static_cast<double>(in.readInPass);
    if (r > N)
      N = r;
    const double u = in.nF * in.c1;
    out.statTime = (N - r) * u;
    if (!in.statisticsComplete && in.nF > 0)
      out.statTime += N * u * in.nX / in.nF;
    out.trainTime = (1.0 + (in.nF > 0 ? in.comparisonsPerRecord * in.c2 * in.nA / in.nF : 0.0)) * N * u;
    out.resultTime = out.trainTime;
    out.predicted = static_cast<int64_t>(2.0 * out.trainTime + out.statTime + E);
    break;
  }
  case VEK_PHASE_SEGMENTATION: {
    // The cost of a comparison, relative to a record visit, from the time the passes took so far;
    // 64-bit counts, and the previous cost stays when nothing was counted.
    const double W = static_cast<double>(in.visits - static_cast<int64_t>(in.prePasses * N)) * in.nF +
                     static_cast<double>(in.comparisons) * in.nA;
    // Every pre-pass after the first reads the continuous fields only.
    const double statCost = (in.nF + (in.prePasses - 1) * in.nX) * N * in.c1;
    if (W > 0.0 && in.c1 > 0.0) {
      const double c2 = (E - statCost) / W / in.c1;
      if (c2 > 0.0)
        out.c2 = c2;
    }
    const double t = perVisit(out.c2);
    out.trainTime = t * (N - static_cast<double>(in.readInPass));
    out.resultTime = (static_cast<double>(in.segments) * out.c2 * q + 1.0) * N * t;
    out.predicted = static_cast<int64_t>(out.resultTime + out.trainTime + E);
    break;
  }
  case VEK_PHASE_FINAL_PASS:
    out.resultTime = perVisit(in.c2) * (N - static_cast<double>(in.readInPass));
    out.predicted = static_cast<int64_t>(out.resultTime + E);
    break;
  case VEK_PHASE_END:
    out.predicted = static_cast<int64_t>(E);
    break;
  default:
    out.known = 0;
  }
  return out;
}

int64_t vekExtraPasses(double allowed, int64_t predicted, double resultTime) {
  const double d = resultTime == 0.0 ? 1.0 : 1.2 * resultTime;
  return static_cast<int64_t>((allowed - static_cast<double>(predicted)) / d);
}

long vekSamplingPercent(int64_t predicted, double allowed, double minPercentData) {
  if (predicted <= 0 || static_cast<double>(predicted) <= allowed)
    return 0;
  double G = allowed / static_cast<double>(predicted) * 100.0;
  if (G < minPercentData)
    return 0;
  G *= 0.8;
  if (!(G > minPercentData))
    G = minPercentData;
  return static_cast<long>(G);
}

// ---- status updates --------------------------------------------------------------------------------

short VEKSSegmentationModel::cancelCheck(int answer) {
  // A stop for a row the call lost is no cancel: that row's message fails the call.
  if (!VEKMsg::instanceExists() || answer == VEK_CANCEL_REQUESTED)
    return VEKMsg::raiseStop(VEK_COMP_KERNEL, 3180);
  return 0;
}

short VEKSSegmentationModel::reportProgress(double fraction) {
  if (fraction < progress + 0.01)
    return statusPoll.due() ? cancelCheck(VEKMsg::pollStatus(fraction > 0 ? fraction : -1.0)) : 0;
  progress = fraction;
  // Each step of a percent goes into the status record; a row only when one is due, so that a fast
  // pass writes a few rows a second, not a hundred.
  return cancelCheck(VEKMsg::pollStatus(progress));
}

short VEKSSegmentationModel::failedRead(long state) {
  // A read ended for a cancel request: the run stops with its cancel message alone.
  if (state != VEK_END_OF_TABLE && VEKMsg::stopForCancelledRead(VEK_COMP_KERNEL, 3180) < 0)
    return -2;
  switch (state) {
  case VEK_END_OF_TABLE:
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 3101);
  case VEK_FAIL:
    // A source that failed with an error of its own (the database's SQLSTATE and text for a row it
    // could not compute) has named the cause: that message stays the run's last word.
    if (VEKMsg::getLastErrorType() < 0 && VEKMsg::getLastComponent() == VEK_COMP_DACC)
      return -2;
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 3102);
  case VEK_CLOSED:
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 3103);
  default:
    return 0;
  }
}

// ---- pre-passes and time ---------------------------------------------------------------------------

short VEKSSegmentationModel::doPrePass(int n) {
  prePassNumber = n;
  phase = VEK_PHASE_STATISTICS;
  iteration = n;
  progress = 0.0;
  if (!VEKMsg::instanceExists())
    return cancelCheck(VEK_CANCEL_REQUESTED);
  short status = cancelCheck(VEKMsg::getInstance().iupdateStatusPhase(phase, iteration, progress));
  if (status < 0)
    return status;
  readInPass = 0;
  mdlTrace(3, "MDL::doPrePass(", n, ") - begin");
  if (statisticsFilter->statisticsAvailable())
    statisticsComplete = 1;
  for (;;) {
    if (!input->getNextRecord()) {
      // A source that delivers nothing more while it calls itself fine has ended too.
      const VEK_State state = input->getState();
      if ((state == VEK_END_OF_TABLE || state == VEK_OK) && readInPass > 0)
        break;
      if (state != VEK_END_OF_TABLE && state != VEK_OK)
        input->close();
      return failedRead(state == VEK_OK ? VEK_END_OF_TABLE : state);
    }
    ++readInPass;
    ++recordVisits;
    const double fraction = numberOfRecords > 0 ? static_cast<double>(readInPass) / numberOfRecords : 0.0;
    // The statistics of one record may take long (many fields, buckets narrowed around far values):
    // every record asks, and the look for a cancel request is gated by time alone.
    if (fraction >= progress + 0.01)
      progress = fraction;
    if ((status = cancelCheck(VEKMsg::pollStatus(fraction > 0 ? fraction : -1.0))) < 0)
      return status;
  }
  if (!statisticsComplete && statisticsFilter->statisticsFinal() && histogramsComplete())
    statisticsComplete = 1;
  input->rewind();
  status = cancelCheck(VEKMsg::getInstance().iupdateStatusProgress(1.0));
  mdlTrace(3, "MDL::doPrePass(", n, ") - end rc=", status);
  return status;
}

// The filter calls its statistics final once a pass is done, but the histograms of fields that
// turned continuous during that pass are filled only in the next one.
int VEKSSegmentationModel::histogramsComplete() const {
  std::unique_ptr<VEKArray<VEKNumericField*>> fields(input->getContinuousFields(*statNames));
  for (long i = 0; fields && i < fields->count; ++i) {
    const VEKContinuousStatistics* s = fields->items[i]->getContStatistics();
    if (s != nullptr && s->getValidCount() > 0 && !s->isHistogramComplete())
      return 0;
  }
  return 1;
}

void VEKSSegmentationModel::getMachineFactor() {
  // The factor is read only when the call succeeded; otherwise the default cost stays.
  float factor = 0.0f;
  sqlfx_factor_request request{SQLFX_MACHINE_FACTOR, &factor};
  char ca[SQLFX_CA_SIZE];
  const int32_t rc = sqlfxsys(SQLFX_REQUEST_TYPE_SYSTEM, &request, ca);
  costPerFieldAndRecord = rc == 0 && factor > 0.0f ? 5.0 * static_cast<double>(factor)
                                                    : kDefaultCostPerFieldAndRecord;
}

short VEKSSegmentationModel::controlTime(int32_t* extraPasses) {
  if (extraPasses != nullptr)
    *extraPasses = 0;
  if (allowedTime == 0.0)
    return 0;
  if (phase == VEK_PHASE_SETUP)
    getMachineFactor();
  VEKSTimeInputs in;
  in.phase = phase;
  in.elapsed = timer.getElapsedTime();
  in.records = numberOfRecords != 0 ? numberOfRecords : static_cast<double>(input->getInputSize());
  in.comparisonsPerRecord =
      std::trunc(static_cast<double>(maxClusters > 0 ? maxClusters : 10) * std::sqrt(threshold));
  in.nA = activeNames->count;
  in.nF = activeNames->count + suppNames->count;
  in.nX = contFields.count + suppContFields.count;
  in.c1 = costPerFieldAndRecord;
  in.c2 = comparisonCost;
  in.visits = recordVisits;
  in.comparisons = comparisons;
  in.readInPass = readInPass;
  in.prePasses = prePassNumber;
  in.segments = static_cast<long>(segments.size());
  in.statisticsComplete = statisticsComplete;
  const VEKSTimeEstimate estimate = vekEstimateTime(in);
  if (!estimate.known)
    return -2;
  comparisonCost = estimate.c2;
  int64_t P = estimate.predicted;
  // By phase - 3050: set-up, pre-passes, passes, (none), end, (none), final pass.
  static const char* const kPhaseNames[] = {"STARTING after ", "STATISTICS after ", "SEGMENTATION after ", "",
                                            "FINISHED after ",  "",                  "WRITING_RESULT after "};
  mdlTrace(2, kPhaseNames[phase - VEK_PHASE_SETUP], in.elapsed, " sec");
  mdlTrace(4, "   + statTime = ", estimate.statTime);
  mdlTrace(4, "   + trainTime = ", estimate.trainTime);
  mdlTrace(4, "   + resultTime = ", estimate.resultTime);
  if (phase == VEK_PHASE_SETUP && static_cast<double>(P) > allowedTime) {
    const long G = vekSamplingPercent(P, allowedTime, settings.minPercentData);
    if (G > 0) {
      mdlTrace(2, "   => sampling to ", G, "%");
      sampleFilter = std::make_unique<VEKInSampleFilter>(input, 0);
      sampleFilter->setRandomSample(static_cast<float>(G));
      input = sampleFilter.get();
      P = P * G / 100;
    }
  }
  predictedTime = P;
  mdlTrace(2, "   => predicted time = ", P, " sec, allowed time = ", allowedTime, " sec");
  if (phase == VEK_PHASE_SEGMENTATION && extraPasses != nullptr) {
    const int64_t extra = vekExtraPasses(allowedTime, P, estimate.resultTime);
    *extraPasses = static_cast<int32_t>(extra < 0 ? extra : extra > INT32_MAX ? INT32_MAX : extra);
    if (*extraPasses != 0)
      mdlTrace(2, "   => extended predicted time = ",
               static_cast<int64_t>(2.0 * estimate.resultTime + estimate.trainTime + in.elapsed), " sec");
  }
  if (static_cast<double>(P) > allowedTime)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 3181, decimal(P).c_str(),
                             decimal(static_cast<int64_t>(allowedTime)).c_str(),
                             decimal(static_cast<int64_t>(in.elapsed)).c_str());
  return 0;
}

// ---- records and segments --------------------------------------------------------------------------

VEKSSegment* VEKSSegmentationModel::newSegment(short& rc) {
  rc = 0;
  return new VEKSSegment(rc, &contFields, &discFields, &catFields, &suppContFields, &suppDiscFields,
                         &suppCatFields, contUnits.get(), discUnits.get(), this);
}

void VEKSSegmentationModel::addRecordTo(VEKSSegment* segment) {
  segment->addRecord(&contFields, &discFields, &catFields, &suppContFields, &suppDiscFields,
                     &suppCatFields);
}

// Re-assignment mode: from the first segmentation pass on the records come through a look-aside
// buffer over the input that spools the model's fields, so later passes replay them, and keeps each
// record's stored segment beside it in its updatable spool.
short VEKSSegmentationModel::startLookasideBuffer() {
  if (lookaside)
    return 0;
  recordState = std::make_unique<VEKNumericField>("SEGMENT", 8, VEK_FT_NUMERIC);
  recordState->setValue(-1.0);
  lookaside = std::make_unique<VEKLookasideBuffer>(input, settings.spoolDirectory);
  VEKArray<VEKNumericField*> numeric(nullptr, 2);
  for (const VEKArray<VEKNumericField*>* kind : {&contFields, &discFields, &suppContFields, &suppDiscFields})
    numeric.append(kind);
  VEKArray<VEKCategoricalField*> categorical(nullptr, 2);
  categorical.append(&catFields);
  categorical.append(&suppCatFields);
  VEKArray<VEKNumericField*> state(nullptr, 2);
  state.add(recordState.get());
  short rc = lookaside->setInputBufferFields(&numeric, &categorical);
  if (rc >= 0)
    rc = lookaside->setUpdatableBufferFields(&state, nullptr);
  if (rc < 0)
    return rc;
  if (rc == 1 && (rc = lookaside->open()) < 0) // the input's size was not known: the spools are made now
    return rc;
  spooledInput = input;
  input = lookaside.get();
  return 0;
}

short VEKSSegmentationModel::storeRecordSegment(double segment) {
  recordState->setValue(segment);
  return lookaside->writeRecordToUpdatableBuffer();
}

short VEKSSegmentationModel::createFirstSegment() {
  short rc = 0;
  if (modeWord == 2 && (rc = startLookasideBuffer()) < 0)
    return rc;
  rc = input->rewind();
  if (rc < 0)
    return rc;
  if (!input->getNextRecord() && (rc = failedRead(input->getState())) < 0)
    return rc;
  VEKSSegment* segment = newSegment(rc);
  if (rc < 0) {
    delete segment;
    return rc;
  }
  if (segments.empty()) {
    segments.push_back(segment);
  } else {
    delete segments[0];
    segments[0] = segment;
  }
  addRecordTo(segment);
  if (modeWord == 2)
    return storeRecordSegment(0.0);
  return 0;
}

short VEKSSegmentationModel::processOneRecord(int32_t, int32_t type, int32_t* notAssigned) {
  Segments& pass = useMode != 0 ? segments : *passSegments;
  int32_t unassigned = 0;
  // Type 4 is type 1, except that re-assignment mode leaves the record's stored segment alone.
  const bool keepStoredSegment = type == 4;
  if (type == 4)
    type = 1;
  const bool reassign = modeWord == 2 && lookaside != nullptr;
  const bool tracked = reassign && !keepStoredSegment && (type == 1 || type == 2);
  // The stored segment: replayed with the record from pass 2 on; the first pass writes it first.
  double stored = -1.0;
  if (reassign && passCounter <= 1)
    recordState->setValue(-1.0);
  else if (reassign && !recordState->getCurrentValue(stored))
    stored = -1.0;
  if (tracked && passCounter == 1 && type == 2 && stored >= 0.0) {
    if (notAssigned != nullptr)
      *notAssigned = 0;
    return 0;
  }
  const bool current = usesCurrentVariant();
  const bool skipEmpty = reassign && useMode == 0;
  bestSegment = secondSegment = -1;
  bestScore = secondScore = 0.0;
  bool compared = false;
  const long n = static_cast<long>(segments.size());
  // A stored model being applied compares the record with all its segments at once.
  const bool together = applyScorer && useMode != 0 && applyScorer->isComplete() &&
                        applyScorer->forCurrentVariant() == current && applyScorer->segmentCount() == n;
  const int anyTogether = together && applyScorer->scoreRecord() ? 1 : 0;
  for (long i = 0; i < n; ++i) {
    double score = 0.0, similarity = 0.0;
    int any = 0;
    VEKSSegment* s = segments[i];
    // Records that left keep their segment's position, so an emptied segment stays in the array.
    if (skipEmpty && s->getRecordCount() == 0)
      continue;
    if (together) {
      score = applyScorer->score(i);
      similarity = applyScorer->similarity(i);
      any = anyTogether;
    } else if (current) {
      s->recordSimilarity81(&contFields, &discFields, &catFields, score, similarity, any);
    } else {
      s->recordSimilarity(&contFields, &discFields, &catFields, score, similarity, any);
    }
    ++comparisons;
    if (!any) {
      bestSegment = secondSegment = -1;
      bestScore = secondScore = 0.0;
      if (passCounter == 1 && ++recordsWithoutValues <= 10)
        VEKMsg::exception(1, VEK_COMP_KERNEL, 3135);
      if (notAssigned != nullptr)
        *notAssigned = 0;
      if (reassign && passCounter > 0 && !keepStoredSegment) {
        const short rc = lookaside->writeRecordToUpdatableBuffer();
        if (rc < 0)
          return rc;
      }
      return 1;
    }
    if (!compared || score >= bestScore) {
      secondSegment = !compared ? -1 : bestSegment;
      secondScore = !compared ? 0.0 : bestScore;
      bestSegment = i;
      bestScore = score;
    } else if (secondSegment < 0 || score > secondScore) {
      secondSegment = i;
      secondScore = score;
    }
    compared = true;
  }
  short status = 0;
  if (type == 1 || type == 2) {
    if (!(bestScore > 0.0) && n < maxClusters) {
      if (type == 1) {
        mdlTrace(4, "MDL::processOneRecord - create new segment ", n, " after reading record ", readInPass);
        VEKSSegment* fresh = newSegment(status);
        if (status < 0) {
          delete fresh;
          return status;
        }
        pass.push_back(fresh);
        if (&pass != &segments) {
          VEKSSegment* twin = newSegment(status);
          if (status < 0) {
            delete twin;
            return status;
          }
          segments.push_back(twin);
        }
        bestSegment = static_cast<long>(pass.size()) - 1;
      } else {
        unassigned = 1;
      }
    }
    bool add = true;
    bool store = false;
    if (tracked) {
      const long from = static_cast<long>(stored);
      const long to = unassigned || bestSegment < 0 ? -2 : bestSegment;
      if (passCounter > 1 && from == to) {
        add = false; // it stays where it is
      } else {
        store = true;
        if (passCounter > 1 && from >= 0 && from < static_cast<long>(pass.size())) {
          if ((status = pass[from]->removeRecord(&contFields, &discFields, &catFields, &suppContFields,
                                                 &suppDiscFields, &suppCatFields)) < 0)
            return status;
          if (from < leftCounts->count)
            ++leftCounts->items[from];
        }
        if (to >= 0 && to < joinedCounts->count)
          ++joinedCounts->items[to];
        recordState->setValue(static_cast<double>(to));
      }
    }
    if (add && useMode == 0 && !unassigned && bestSegment >= 0) {
      addRecordTo(pass[bestSegment]);
      if (&pass != &segments && !finalPass)
        addRecordTo(segments[bestSegment]);
    }
    if (store && (status = lookaside->writeRecordToUpdatableBuffer()) < 0)
      return status;
  }
  if (notAssigned != nullptr)
    *notAssigned = unassigned;
  ++recordVisits;
  return status;
}

void VEKSSegmentationModel::prepareSegmentsOfPass() {
  for (VEKSSegment* s : segments)
    s->startPass();
  if (useMode == 0 && modeWord == 3 && passCounter > 1) {
    short rc = 0;
    freshSegments.clear();
    freshSegments.reserve(segments.size() < 2 ? 2 : segments.size());
    for (size_t i = 0; i < segments.size(); ++i)
      freshSegments.push_back(newSegment(rc));
    passSegments = &freshSegments;
  } else {
    passSegments = &segments;
  }
}

void VEKSSegmentationModel::swapPassSegments() {
  if (passSegments == &segments)
    return;
  for (VEKSSegment* s : segments)
    delete s;
  segments.swap(freshSegments);
  freshSegments.clear();
  passSegments = &segments;
}

void VEKSSegmentationModel::dropEmptySegments() {
  size_t kept = 0;
  for (VEKSSegment* s : segments) {
    if (s->getRecordCount() == 0)
      delete s;
    else
      segments[kept++] = s;
  }
  const bool dropped = kept < segments.size();
  segments.resize(kept);
  if (dropped)
    droppedSegments = 1;
}

short VEKSSegmentationModel::doPass(int32_t) {
  mdlTrace(3, "MDL::doPass - begin of pass ", passCounter);
  readInPass = passCounter == 1 ? 1 : 0;
  progress = 0.0;
  short status = 0;
  while (status >= 0) {
    ++readInPass;
    int32_t notAssigned = 0;
    status = processOneRecord(0, 1, &notAssigned);
    if (status < 0)
      return status;
    const double fraction = numberOfRecords > 0 ? static_cast<double>(readInPass) / numberOfRecords : 0.0;
    short rc = reportProgress(fraction);
    if (rc < 0)
      return rc;
    if (!input->getNextRecord()) {
      const VEK_State state = input->getState();
      if (state == VEK_FAIL || state == VEK_CLOSED)
        status = failedRead(state);
      break; // the end of the data (a source that delivers nothing more ends the pass too)
    }
  }
  // The rows after the pass (its quality and message) show it done: the percent steps may stop
  // short of the end by their rounding.
  if (status >= 0)
    status = cancelCheck(VEKMsg::pollStatus(1.0));
  mdlTrace(3, "MDL::doPass - end of pass ", passCounter);
  return status;
}

short VEKSSegmentationModel::doSegmentation() {
  mdlTrace(3, "MDL::doSegmentation - begin");
  passCounter = 0;
  short status = 0;
  VEKMsg* msg = VEKMsg::instanceExists() ? &VEKMsg::getInstance() : nullptr;
  auto check = [&](auto update) -> short { return msg == nullptr ? cancelCheck(1) : cancelCheck(update(*msg)); };
  if (useMode == 0) {
    phase = VEK_PHASE_SEGMENTATION;
    iteration = 1;
    progress = 0.0;
    if ((status = check([&](VEKMsg& m) { return m.iupdateStatusPhase(phase, iteration, progress); })) < 0)
      return status;
    iteration = 0;
    for (;;) {
      ++passCounter;
      ++iteration;
      if ((status = check([&](VEKMsg& m) { return m.iupdateStatusIteration(iteration, progress); })) < 0)
        return status;
      if (passCounter > 1 && (status = input->rewind()) < 0)
        return status;
      if (!input->getNextRecord()) {
        const VEK_State state = input->getState();
        if (state == VEK_END_OF_TABLE && passCounter == 1)
          break;
        if (state == VEK_END_OF_TABLE || state == VEK_FAIL || state == VEK_CLOSED) {
          input->close();
          return failedRead(state);
        }
        break;
      }
      prepareSegmentsOfPass();
      if ((status = doPass(0)) < 0)
        return status;
      int32_t extra = 0;
      if ((status = controlTime(&extra)) < 0)
        return status;
      if (extra == 0 && passCounter < numberOfPasses)
        numberOfPasses = passCounter;
      else if (extra > 0)
        ++numberOfPasses;
      calcMinPercOfMovedRecords();
      swapPassSegments();
      if (passCounter >= 2 && modeWord == 3) {
        droppedSegments = 0;
        dropEmptySegments();
        if (droppedSegments &&
            (status = check([&](VEKMsg& m) { return m.iupdateStatusMessage(3072); })) < 0)
          return status;
      }
      computeSegmentSimilarities();
      computeQuality(qualitySim, qualityTotal, lastQuality);
      if ((status = check([&](VEKMsg& m) { return m.iupdateStatusQuality(VEK_QUALITY_MEASURE, lastQuality); })) < 0)
        return status;
      for (size_t i = 0; i < segments.size(); ++i)
        VEKMsg::trace(VEK_COMP_KERNEL, 1, 3020, decimal(passCounter).c_str(), decimal(static_cast<int64_t>(i)).c_str(),
                      std::to_string(segments[i]->getQuality()).c_str());
      VEKMsg::trace(VEK_COMP_KERNEL, 1, 3021, decimal(passCounter).c_str(), std::to_string(lastQuality).c_str());
      char quality[64];
      std::snprintf(quality, sizeof quality, "%.3f", lastQuality);
      if ((status = check([&](VEKMsg& m) {
             return m.iupdateStatusMessage(3071, decimal(passCounter).c_str(),
                                           decimal(static_cast<int64_t>(segments.size())).c_str(), quality);
           })) < 0)
        return status;
      if (!(passCounter < numberOfPasses && !fewRecordsMoved()))
        break;
    }
  }
  // The final pass: every record once more, no new segments, threshold 0.5.
  mdlTrace(3, "MDL::doSegmentation - after ", passCounter, " passes.");
  if (useMode == 0) {
    initResultFields();
    createResultClusters(2);
  }
  ++passCounter;
  finalPass = 1;
  threshold = 0.5;
  phase = VEK_PHASE_FINAL_PASS;
  iteration = 1;
  progress = 0.0;
  if ((status = check([&](VEKMsg& m) { return m.iupdateStatusPhase(phase, iteration, progress); })) < 0)
    return status;
  maxClusters = static_cast<long>(segments.size());
  if (input->rewind() >= 0 && !input->getNextRecord()) {
    const VEK_State state = input->getState();
    if (state == VEK_END_OF_TABLE || state == VEK_FAIL || state == VEK_CLOSED) {
      input->close();
      return failedRead(state);
    }
  }
  prepareSegmentsOfPass();
  if ((status = doPass(0)) < 0)
    return status;
  controlTime(nullptr);
  swapPassSegments();
  if (useMode == 0) {
    computeSegmentSimilarities();
    computeQuality(qualitySim, qualityTotal, lastQuality);
    if ((status = check([&](VEKMsg& m) { return m.iupdateStatusQuality(VEK_QUALITY_MEASURE, lastQuality); })) < 0)
      return status;
    traceFieldQualities();
  }
  if (recordsWithoutValues > 10)
    VEKMsg::exception(1, VEK_COMP_KERNEL, 3184, decimal(recordsWithoutValues).c_str());
  // In re-assignment mode the buffer's spools stay (they hold every record's final segment) until
  // the model goes; only the input below them is closed.
  (spooledInput != nullptr ? spooledInput : input)->close();
  phase = VEK_PHASE_END;
  if (msg != nullptr)
    msg->iupdateStatusPhase(phase, iteration, 1.0);
  status = 0;
  if (useMode == 0)
    status = createResultClusters(1);
  controlTime(nullptr);
  mdlTrace(3, "MDL::doSegmentation - end with rc=", status);
  return status;
}
