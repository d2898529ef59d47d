// The saved version-6 neural agent and its contained objects (see neural_agent.h). A restore reads
// records until the stream ends; every way a record can go wrong (a type not allowed, a name too
// long, a body the library refuses, an eleventh object) fails the stream, which ends the loop with a
// failed restore instead of reading on from an unknown position.
#include "scoring/neural/neural_agent.h"

#include <limits>
#include <string>

#include "common/component.h"
#include "common/message.h"
#include "scoring/neural/neural_model_writer.h"

namespace {

// Most lines a version record may ask to skip; the library writes none.
constexpr long kMaxVersionLines = 10000;

// The object types a saved agent may create: the program's own three kinds and the library's
// networks and plain objects. Everything else is refused before anything is made.
constexpr long kAllowedTypes[] = {kVEKNeuralImportFilter, kVEKNeuralFilter, kVEKNeuralBufferLink,
                                  kTuqObjectType,         kTuqFilterType,   kBackPropNetworkType,
                                  kKohonenMapNetworkType};

bool allowed(long typeId) {
  for (long type : kAllowedTypes)
    if (type == typeId)
      return true;
  return false;
}

// An object of an allowed type.
TuqObject* createAllowed(long typeId, const TuqString& name) {
  switch (typeId) {
    case kVEKNeuralImportFilter:
      return new VEKNeuralImportFilter(name);
    case kVEKNeuralFilter:
      return new VEKNeuralFilter(name);
    case kVEKNeuralBufferLink:
      return new VEKNeuralBufferLink(name);
    default:
      return NewTuqObject(typeId, name.c_str());
  }
}

// Skips a version record's body: its level text and line count, and with the expected level the
// rest of the line and two lines per count.
void skipVersionRecord(std::istream& in) {
  TuqString level;
  long lines = 0;
  if (!tuqReadName(in, level) || !(in >> lines) || lines < 0 || lines > kMaxVersionLines) {
    in.setstate(std::ios::failbit);
    return;
  }
  if (level != kTuqVersionLevel)
    return;
  for (long i = 0; i <= 2 * lines && in; ++i)
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  in.clear(in.rdstate() & ~std::ios::eofbit);
}

}  // namespace

void vekNeuralRaise(long number, const char* a1, const char* a2, const char* a3) {
  if (VEKMsg::instanceExists())
    VEKMsg::exception(-2, VEK_COMP_KERNEL, number, a1, a2, a3);
}

void vekNeuralErrorHandler(long code, IString t1, IString t2, IString t3, IString t4, IString t5) {
  if (VEKMsg::instanceExists())
    VEKMsg::exception(-2, VEK_COMP_KERNEL, code, t1.c_str(), t2.c_str(), t3.c_str(), t4.c_str(), t5.c_str());
}

VEKNeuralImportFilter::VEKNeuralImportFilter(TuqString name)
    : TuqObject(std::move(name), kVEKNeuralImportFilter),
      sourceFileName("SourceFileName", "", 1, 1210, 3),
      numFieldsPerRecord("NumFieldsPerRecord", 0, 0, 2147483647, 1, 1211, 1),
      delimiters("Delimiters", "", 1, 1212, 3),
      outputBuffer("OutputBuffer", 0, 1) {
  addParameter(&sourceFileName);
  addParameter(&numFieldsPerRecord);
  addParameter(&delimiters);
  addParameter(&outputBuffer);
  setState(2);
}

long VEKNeuralImportFilter::beginEpoch() {
  VEKMsg::trace(VEK_COMP_KERNEL, 2, kVEKMsgNeuralTrace, "Import - beginEpoch()");
  setState(3);
  return 0;
}

long VEKNeuralImportFilter::endEpoch() {
  setState(2);
  return 0;
}

long VEKNeuralImportFilter::reset() {
  VEKMsg::trace(VEK_COMP_KERNEL, 2, kVEKMsgNeuralTrace, "Import - reset()");
  return 0;
}

VEKNeuralBufferLink::VEKNeuralBufferLink(TuqString name)
    : TuqObject(std::move(name), kVEKNeuralBufferLink),
      inputBufferDummy("InputBufferDummy", 1217, 3),
      inputBufferLink("InputBufferLink", 0, 1),
      outputBuffer("OutputBuffer", 0, 1) {
  addParameter(&inputBufferDummy);
  addParameter(&outputBuffer);
}

// The output holds a window of past input vectors; the newest is appended after a shift by one.
long VEKNeuralBufferLink::process() {
  const std::vector<double>& input = inputBufferLink.values;
  std::vector<double>& window = outputBuffer.values;
  if (input.empty() || window.size() < input.size())
    return 0;
  window.erase(window.begin(), window.begin() + input.size());
  window.insert(window.end(), input.begin(), input.end());
  ++processed_;
  if (filled_ * input.size() < window.size())
    ++filled_;
  return 0;
}

long VEKNeuralBufferLink::reset() {
  std::fill(outputBuffer.values.begin(), outputBuffer.values.end(), 0.0);
  filled_ = processed_ = 0;
  return 0;
}

TuqObject* vekRestoreTuqObject(std::istream& in) {
  long typeId = 0;
  if (!(in >> typeId))
    return nullptr;  // the end of the stream, or a failed stream the caller sees
  TuqString name;
  if (!tuqReadName(in, name)) {
    if (name.size() == kTuqMaxNameLength)
      vekNeuralRaise(kVEKMsgNameTooLong, std::to_string(kTuqMaxNameLength).c_str());
    in.setstate(std::ios::failbit);
    return nullptr;
  }
  if (typeId == kVEKVersionRecord) {
    skipVersionRecord(in);
    return nullptr;
  }
  if (typeId == kTuqConnectionType) {
    if (!TuqConnection__restore(in))
      in.setstate(std::ios::failbit);
    return nullptr;
  }
  if (!allowed(typeId)) {
    vekNeuralRaise(kVEKMsgTypeNotAllowed, std::to_string(typeId).c_str());
    in.setstate(std::ios::failbit);
    return nullptr;
  }
  TuqObject* object = createAllowed(typeId, name);
  if (object == nullptr) {
    in.setstate(std::ios::failbit);
    return nullptr;
  }
  object->setErrHandler(vekNeuralErrorHandler);
  if (object->restore(in) == 0) {
    delete object;
    in.setstate(std::ios::failbit);
    return nullptr;
  }
  return object;
}

VEKTuqObjectStack::~VEKTuqObjectStack() {
  while (used_ > 0) {
    --used_;
    delete slots_[used_];
    slots_[used_] = nullptr;
  }
}

bool VEKTuqObjectStack::push(TuqObject* object) {
  if (used_ == kSlots) {
    delete object;
    return false;
  }
  slots_[used_++] = object;
  return true;
}

TuqObject* VEKTuqObjectStack::find(const char* name, int occurrence) const {
  for (int i = 0; i < used_; ++i)
    if (slots_[i]->getName() == name && occurrence-- == 0)
      return slots_[i];
  return nullptr;
}

VEKNeuralAgent::VEKNeuralAgent(TuqString name) : TuqAgent(std::move(name), kVEKNeuralAgent) {
  setErrHandler(vekNeuralErrorHandler);
  setState(1);
}

VEKNeuralAgent::~VEKNeuralAgent() {
  stringBuffer_.clear();
  objects_.clear();
}

int VEKNeuralAgent::restore(std::istream& in) {
  if (!in || TuqObject::restore(in) == 0)
    return 0;
  for (;;) {
    in >> std::ws;
    if (in.eof())
      return 1;
    TuqObject* object = vekRestoreTuqObject(in);
    if (!in)
      return 0;
    if (object == nullptr)
      continue;
    if (!stack_.push(object)) {
      vekNeuralRaise(kVEKMsgTooManyObjects, std::to_string(VEKTuqObjectStack::kSlots).c_str());
      return 0;
    }
    addTuqObject(object);
  }
}

TuqObject* VEKNeuralAgent::getTuqObject(const char* name, int occurrence) {
  return stack_.find(name, occurrence);
}

VEKNeuralImportAgent::~VEKNeuralImportAgent() = default;
