// The tree kernel's entry points; see tree_entry.h.
#include "kernels/tree/tree_entry.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "common/mem_data.h"
#include "kernels/tree/sprint_classifier.h"
#include "kernels/tree/tree_progress.h"
#include "kernels/tree/tree_teardown.h"
#include "params/tree_classif_parameters.h"
#include "results/model/headed_model.h"
#include "results/model/lang_context.h"

namespace {

// The UTF-16BE text of a block as 16-bit units; an odd last byte counts as a unit of its own.
std::u16string unitsOf(const VEKDMemData& block) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data);
  const long n = block.data ? block.length : 0;
  std::u16string units;
  units.reserve(static_cast<size_t>((n + 1) / 2));
  for (long i = 0; i < n; i += 2)
    units.push_back(static_cast<char16_t>((bytes[i] << 8) | (i + 1 < n ? bytes[i + 1] : 0)));
  return units;
}

std::string bytesOf(const std::u16string& units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  return bytes;
}

// Where the TreeModel element of a text starts: its name followed by a blank, a line end, '>' or
// '/' (TreeModel always carries attributes, so a search for the bare tag would never find it).
size_t findTreeModelStart(const std::u16string& text) {
  const std::u16string tag = u"<TreeModel";
  for (size_t at = text.find(tag); at != std::u16string::npos; at = text.find(tag, at + 1)) {
    const size_t next = at + tag.size();
    if (next < text.size()) {
      const char16_t c = text[next];
      if (c == u' ' || c == u'>' || c == u'/' || c == u'\t' || c == u'\r' || c == u'\n')
        return at;
    }
  }
  return std::u16string::npos;
}

// Readies a run's global for the teardown beside the call: the pool goes whole, the parameters and
// the record source are not its own, and what it may share with the call's objects (texts whose
// counts are not atomic, the test result with its labels) goes now, on the call's thread.
void detachForTeardown(TreeKernelGlobal& global) {
  global.poolDiscarded = true;
  global.parameters = nullptr;
  global.dataInput = nullptr;
  global.confidenceClassLabel = VEKString();
  global.classColumnTitle = VEKString();
  global.spaceDirectory = VEKString();
  global.secondText = VEKString();
  global.setTestResult(nullptr);
}

// One build or test run: the global, the view of the parameters it reads them through, and the
// classifier. Handing the classifier to the result hands the global with it: the classifier's
// nodes report to the global until they are deleted, which is when the result goes.
struct TreeRun {
  explicit TreeRun(VEKTreeClassifParameters& parameters)
      : global(std::make_unique<TreeKernelGlobal>()), view(parameters) {
    global->parameters = &view;
  }
  std::unique_ptr<TreeKernelGlobal> global;
  VEKDTreeParameterAdapter<VEKTreeClassifParameters> view;
  std::unique_ptr<SPRINTClassifier> classifier;

  // Runs step while the status is not negative, after its trace line.
  template <class Step>
  void step(short& rc, const char* trace, Step&& run) {
    if (rc < 0)
      return;
    vekTreeTrace(trace);
    rc = run();
  }

  // The classifier, its global and the rates go to the result; then the headed model of the
  // result, or null with a negative status.
  VEKHeadedModel* handOver(short& rc, VEKTreeClassifParameters& parameters, VEKCallType callType) {
    VEKDClassificationResult* result = parameters.getResult();
    if (!result) {
      rc = -2;
      return nullptr;
    }
    vekTreeTrace("setTreeClassifier called");
    result->setClassFieldName(parameters.getClassField());
    result->setErrorRate(global->errorRate);
    result->setCostRate(global->costRate);
    global->parameters = nullptr;
    global->dataInput = nullptr;
    classifier->ownGlobal = std::move(global);
    result->setClassifier(std::move(classifier));
    vekTreeTrace("VEKHeadedModel ctor called");
    UErrorCode error = U_ZERO_ERROR;
    const char* converter = ucnv_getName(&VEKString::getDefaultConverter(), &error);
    auto* model = new VEKHeadedModel(rc, callType, VEKString(result->getName() ? result->getName() : ""),
                                     VEKString::getDefaultLocale(), VEKString(U_SUCCESS(error) ? converter : ""),
                                     result);
    if (rc < 0) {
      delete model;
      return nullptr;
    }
    return model;
  }

  // A cancelled run's tree, lists and pool are deleted beside the call, which returns at once: the
  // call needs none of it, and deleting a deep tree takes a second and more.
  void tearDownLater() {
    if (!classifier || !global)
      return;
    detachForTeardown(*global);
    classifier->ownGlobal = std::move(global);
    vekTreeTearDownLater(std::move(classifier));
  }
};

short runTest(VEKTreeClassifParameters* parameters, VEKHeadedModel*& testModel, VEKCallType callType,
              VEKHeadedModel* input, bool validation) {
  testModel = nullptr;
  vekTreeTrace("vekTreeClassTest begin");
  if (!parameters || !input) {
    vekTreeTrace("vekTreeClassTest end");
    return -2;
  }
  TreeRun run(*parameters);
  // A test inside a build classifies the validation data, not the training data again.
  run.global->validation = validation ? 1 : 0;
  short rc = 0;
  run.step(rc, "modelingInit(pTreeSettings, GlobalObj) called", [&] { return modelingInit(*parameters, *run.global); });
  if (rc >= 0)
    run.classifier = std::make_unique<SPRINTClassifier>(rc, run.global.get());
  if (rc >= 0)
    run.classifier->errorWeights = parameters->getErrorWeightVmp();
  run.step(rc, "classifier->initialize() called", [&] { return run.classifier->initialize(); });
  VEKDMemData text;
  UConverter* converter = nullptr;
  run.step(rc, "getPMMLUTF16BEInBuffer called", [&] {
    short got = input->getPMMLUTF16BEInBuffer(text);
    converter = input->getConverter();
    return got < 0 ? got : converter ? got : short(-2);
  });
  VEKDOMDocument document;
  run.step(rc, "parseDocument called", [&] {
    VEKLangContext context;
    context.converter = converter;
    context.isUTF16BE = 1;
    return VEKDOMDocument::parseDocumentReadOnly(text, &context, document);
  });
  run.step(rc, "readTreeXML called", [&] {
    int hasScoreDistributions = 1;
    return run.classifier->readTreeXML(document, hasScoreDistributions, 0);
  });
  if (rc >= 0)
    run.classifier->normalizeCostMatrix();
  run.step(rc, "prepareTree4Classify called", [&] { return run.classifier->prepareTree4Classify(); });
  if (rc >= 0) {
    run.classifier->checkDistributionSize(run.global->distributions, run.global->distributionSizeThreshold);
    rc = run.classifier->computeDistributions();
  }
  run.step(rc, "classifyData called", [&] { return run.classifier->classifyData(1); });
  // The validation run of a build fills the build's result, whose fields the build has handed over
  // already (the same fields: the validation data have the training data's columns).
  if (!validation)
    run.step(rc, "initializeResult called", [&] { return run.classifier->initializeResult(); });
  if (rc >= 0)
    testModel = run.handOver(rc, *parameters, callType);
  vekTreeTrace("vekTreeClassTest end");
  return rc;
}

} // namespace

short modelingInit(VEKTreeClassifParameters& parameters, TreeKernelGlobal& global) {
  if (vekTreeStatusAnswer(VEKMsg::writeStatus(0, 0, 0.0, 0, 0.0, 0)) < 0)
    return -2;
  global.costRate = parameters.getCostRate();
  if (std::getenv("VEK_TREE_SKIP_CATEG_KEY_FIELDS"))
    global.skipCategoricalKeyFields = 1;
  applyParameterDefaults(parameters, global);
  const char* options = parameters.getOptions();
  short rc = parsePowerOptions(VEKString(options ? options : ""), global);
  if (rc >= 0)
    rc = checkModeLetters(global);
  return rc;
}

short vekTreeClassBuild(VEKTreeClassifParameters* parameters, VEKHeadedModel*& model, VEKCallType callType) {
  model = nullptr;
  vekTreeTrace("vekTreeClassBuild begin");
  if (!parameters) {
    vekTreeTrace("vekTreeClassBuild end");
    return -2;
  }
  TreeRun run(*parameters);
  const bool test = parameters->getValidationDataSourceInput() != nullptr;
  short rc = 0;
  run.step(rc, "modelingInit called", [&] { return modelingInit(*parameters, *run.global); });
  if (rc >= 0)
    run.classifier = std::make_unique<SPRINTClassifier>(rc, run.global.get());
  if (rc >= 0)
    run.classifier->errorWeights = parameters->getErrorWeightVmp();
  run.step(rc, "initialize called", [&] { return run.classifier->initialize(); });
  run.step(rc, "build called", [&] { return run.classifier->build(); });
  run.step(rc, "pruneTree called", [&] { return run.classifier->pruneTree(); });
  if (rc >= 0) {
    run.classifier->checkDistributionSize(run.global->distributions, run.global->distributionSizeThreshold);
    rc = run.classifier->computeDistributions();
  }
  run.step(rc, "classifyData called", [&] { return run.classifier->classifyData(0); });
  run.step(rc, "initializeResult called", [&] { return run.classifier->initializeResult(); });
  if (rc >= 0) {
    // Writing a large tree's text takes seconds: it shows rows and stops for a cancel too.
    VEKModelWriteWatch watch([] { return vekTreePoll(-1.0); });
    model = run.handOver(rc, *parameters, callType);
  }
  if (rc >= 0 && test) {
    vekTreeTrace("vekTreeClassTest called");
    VEKHeadedModel* testModel = nullptr;
    rc = runTest(parameters, testModel, callType, model, true);
    if (rc < 0) {
      delete model;
      model = nullptr;
    } else {
      vekTreeTrace("vekTreeClassCombineTrainingAndTest called");
      rc = vekTreeClassCombineTrainingAndTest(testModel, model);
      if (rc < 0) {
        delete model;
        model = nullptr;
      }
    }
    delete testModel;
  }
  // A read ended for a cancel request (a rewind, say) fails without a word of its own.
  if (rc < 0)
    VEKMsg::stopForCancelledRead(VEK_COMP_KERNEL, 8667);
  if (rc < 0 && vekTreeCancelled())
    run.tearDownLater();
  vekTreeTrace("vekTreeClassBuild end");
  return rc;
}

void vekTreeReleaseResultTree(VEKDClassificationResult* result) {
  if (!result)
    return;
  std::unique_ptr<VEKDClassifierModel> tree = result->takeClassifier();
  auto* classifier = dynamic_cast<VEKDTreeClassifier*>(tree.get());
  auto* global = classifier ? dynamic_cast<TreeKernelGlobal*>(classifier->ownGlobal.get()) : nullptr;
  // The count of the pruning is of the grown tree, before anything was pruned: a bound of the nodes.
  if (global && global->nodeCount >= vekTreeTeardownNodes()) {
    detachForTeardown(*global);
    vekTreeTearDownLater(std::move(tree));
  }
}

short vekTreeClassTest(VEKTreeClassifParameters* parameters, VEKHeadedModel*& testModel, VEKCallType callType,
                       VEKHeadedModel* input) {
  return runTest(parameters, testModel, callType, input, false);
}

short vekTreeClassCombineTrainingAndTest(VEKHeadedModel* test, VEKHeadedModel*& training) {
  vekTreeTrace("vekTreeClassCombineTrainingAndTest begin");
  if (!test || !training) {
    vekTreeTrace("vekTreeClassCombineTrainingAndTest end (1)");
    return -2;
  }
  VEKDMemData testBlock;
  short rc = test->getPMMLUTF16BEInBuffer(testBlock);
  if (rc < 0)
    return rc;
  const std::u16string testText = unitsOf(testBlock);
  VEKDMemData trainingBlock;
  rc = training->getPMMLUTF16BEInBuffer(trainingBlock);
  if (rc < 0) {
    vekTreeTrace("vekTreeClassCombineTrainingAndTest end (1)");
    return rc;
  }
  std::u16string combined = unitsOf(trainingBlock);

  // Only the test TreeModel itself moves over, up to and including its end tag: the rest of the
  // test document (its PMML end tag above all) would leave the combined document ill-formed.
  const std::u16string endTag = u"</TreeModel>";
  const size_t testStart = findTreeModelStart(testText);
  const size_t testEnd = testStart == std::u16string::npos ? testStart : testText.find(endTag, testStart);
  const size_t trainingEnd = combined.find(endTag);
  if (testEnd == std::u16string::npos || trainingEnd == std::u16string::npos) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8519);
    vekTreeTrace("vekTreeClassCombineTrainingAndTest end");
    return -2;
  }
  combined.insert(trainingEnd, u"<Extension>" + testText.substr(testStart, testEnd + endTag.size() - testStart) +
                                   u"</Extension>");

  const std::string bytes = bytesOf(combined);
  // The new model is made before the old one goes, so that a failure leaves the caller the
  // training model it had.
  rc = 0;
  auto* model = new VEKHeadedModel(rc, training->getCallType(), training->getCallName(), training->getLocale(),
                                   training->getCodepage(), reinterpret_cast<const signed char*>(bytes.data()),
                                   static_cast<long>(bytes.size()), VEKString("UTF-16BE"), 1);
  if (rc < 0) {
    delete model;
  } else {
    delete training;
    training = model;
  }
  vekTreeTrace("vekTreeClassCombineTrainingAndTest end");
  return rc;
}
