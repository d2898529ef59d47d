// The stand-in library's objects and their saved form (see tuq_library.h). A body is the state word,
// the declared items one per line, then the class's own part. Readers check every count against a
// bound and grow their vectors only as values actually arrive.
#include "platform/neural/tuq_library.h"

#include <cctype>
#include <cmath>
#include <limits>

// TuqAgent::save writes this into the line between the agent's own record and those of its
// objects.
const char* const kTuqVersionLevel = "TUQ-TEXT-1";

namespace {

// Reads n doubles into v, one at a time, so a short stream stops early instead of a large resize.
bool readDoubles(std::istream& in, long n, std::vector<double>& v) {
  // After a failure v holds the values that did arrive; a caller that wants none left must clear
  // it, as KohonenMapNetwork::restoreBody does.
  v.clear();
  for (long i = 0; i < n; ++i) {
    double x;
    if (!(in >> x))
      return false;
    v.push_back(x);
  }
  return true;
}

// Doubles are written with 17 significant digits so that a restore gives the same bits back.
void writeDoubles(std::ostream& out, const std::vector<double>& v) {
  // The precision stays with the stream, so the caller's setting is put back at the end.
  const std::streamsize precision = out.precision(17);
  // The blank goes before each value, so a count written just ahead, as in TuqFloatBuffer::save,
  // is kept apart from the first one.
  for (double x : v)
    out << ' ' << x;
  out << '\n';
  out.precision(precision);
}

}  // namespace

// Takes one blank-delimited word and leaves the delimiter unread. An empty or overlong name
// returns false and sets failbit, so later reads from the stream fail too; a name that runs up to
// the end of the stream is accepted.
bool tuqReadName(std::istream& in, TuqString& name) {
  name.clear();
  in >> std::ws;
  while (in) {
    const int c = in.peek();
    if (c == std::char_traits<char>::eof() || std::isspace(c))
      break;
    // Tested only after the check for a delimiter, so a name of exactly the greatest length still
    // passes.
    if (name.size() == kTuqMaxNameLength) {
      in.setstate(std::ios::failbit);
      return false;
    }
    name.push_back(static_cast<char>(in.get()));
  }
  if (name.empty())
    in.setstate(std::ios::failbit);
  return !name.empty();
}

TuqStringParameter::TuqStringParameter(TuqString name, TuqString deflt, AccessModes mode, long id, AccessModes2 mode2)
    : TuqParameter(std::move(name), id, mode2), value(std::move(deflt)), mode_(mode) {}

bool TuqStringParameter::save(std::ostream& out) const {
  // The length goes first so that the text may hold blanks and line ends: "a b" is saved as "3 a
  // b".
  out << value.size() << ' ' << value << '\n';
  return static_cast<bool>(out);
}

// get() takes exactly one blank after the length, because further blanks belong to the text: " a"
// is saved as "2  a". The closing line end stays unread, so whatever reads next must skip white
// space. A bad length leaves value as it was; a text cut short leaves the part that arrived.
bool TuqStringParameter::restore(std::istream& in) {
  long length = -1;
  if (!(in >> length) || length < 0 || static_cast<size_t>(length) > kMaxLength || in.get() != ' ')
    return false;
  value.clear();
  for (long i = 0; i < length; ++i) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof())
      return false;
    value.push_back(static_cast<char>(c));
  }
  return true;
}

TuqDiscreteParameter::TuqDiscreteParameter(TuqString name, long deflt, long low, long high, AccessModes mode,
                                           long id, AccessModes2 mode2)
    : TuqParameter(std::move(name), id, mode2), value(deflt), low_(low), high_(high), mode_(mode) {}

bool TuqDiscreteParameter::save(std::ostream& out) const {
  out << value << '\n';
  return static_cast<bool>(out);
}

// Both bounds are allowed values. The number is read into a local first, so a refused one leaves
// value unchanged.
bool TuqDiscreteParameter::restore(std::istream& in) {
  long v;
  if (!(in >> v) || v < low_ || v > high_)
    return false;
  value = v;
  return true;
}

bool TuqFloatBuffer::save(std::ostream& out) const {
  out << values.size();
  writeDoubles(out, values);
  return static_cast<bool>(out);
}

bool TuqFloatBuffer::restore(std::istream& in) {
  long n = -1;
  // The count is checked before values is touched, so a bad count keeps the old contents while a
  // short list replaces them.
  return (in >> n) && n >= 0 && n <= kMaxLength && readDoubles(in, n, values);
}

TuqObject::TuqObject(TuqString name, long typeId) : name_(std::move(name)), typeId_(typeId) {}

TuqObject::~TuqObject() = default;

// Writes type, name and state, then the items, then the class's own part. restore reads from the
// state on: its caller has already used the type and name to make the object.
int TuqObject::save(std::ostream& out) {
  out << typeId_ << ' ' << name_ << ' ' << state_ << '\n';
  // Items are written without their names, so their order in parameters_ is part of the format and
  // must be the same when restoring.
  for (TuqParameter* item : parameters_)
    if (!item->save(out))
      return 0;
  return saveBody(out) && out ? 1 : 0;
}

int TuqObject::restore(std::istream& in) {
  long state;
  bool ok = static_cast<bool>(in >> state);
  if (ok)
    state_ = state;
  // Stops at the first item that fails; items before it keep their restored values.
  for (size_t i = 0; ok && i < parameters_.size(); ++i)
    ok = parameters_[i]->restore(in);
  ok = ok && restoreBody(in);
  if (!ok) {
    // Whatever went wrong is reported once, here, with the type and name. Setting failbit matters
    // for a value out of bounds, which by itself leaves the stream good and would let the caller
    // read on from the middle of a body.
    raiseError(kTuqErrBadBody, std::to_string(typeId_), name_);
    in.setstate(std::ios::failbit);
  }
  return ok ? 1 : 0;
}

void TuqObject::raiseError(long code, const TuqString& t1, const TuqString& t2) {
  // Without a handler the error goes unreported, and the caller has just the return value.
  if (handler_ != nullptr)
    handler_(code, IString(t1.c_str()), IString(t2.c_str()), IString(), IString(), IString());
}

BackPropNetwork::BackPropNetwork(TuqString name) : TuqObject(std::move(name), kBackPropNetworkType) {}

// Neurons are numbered through: inputs first, then the hidden layers, then the outputs. Each end
// is the index one past its layer, so 3 inputs, hidden {4, 3, 2} and 2 outputs give ends 3, 7, 10
// and 12 and a total of 14.
bool BackPropNetwork::setShape(long inputs, const std::vector<long>& hidden, long outputs) {
  if (inputs < 1 || outputs < 1 || hidden.size() > 3)
    return false;
  long end = inputs;
  long ends[3];
  for (size_t i = 0; i < hidden.size(); ++i) {
    if (hidden[i] < 1)
      return false;
    ends[i] = (end += hidden[i]);
  }
  hiddenLayers_ = static_cast<int>(hidden.size());
  inputEnd_ = inputs;
  firstOutput_ = end;
  // An end that has no layer of its own is set to firstOutput_, which keeps the ends in the rising
  // order checkShape asks for.
  hidden1End_ = hiddenLayers_ >= 2 ? ends[0] : firstOutput_;
  hidden2End_ = hiddenLayers_ >= 3 ? ends[1] : firstOutput_;
  total_ = end + outputs;
  if (!checkShape())
    return false;
  biases_.assign(total_, 0.0);
  // layers() reads the ends, so they must be set before this loop.
  for (const Layer& layer : layers())
    weights_[layer.block].assign((layer.neuronEnd - layer.neuronBegin) * (layer.sourceEnd - layer.sourceBegin), 0.0);
  return true;
}

// Ends may not decrease, there is at least one input and one output, and each hidden layer in use
// has at least one neuron. Without hidden layers the outputs must start right where the inputs
// end. restoreBody relies on this before it uses any of the numbers as a size.
bool BackPropNetwork::checkShape() const {
  return hiddenLayers_ >= 0 && hiddenLayers_ <= 3 && inputEnd_ >= 1 && inputEnd_ <= hidden1End_ &&
         hidden1End_ <= hidden2End_ && hidden2End_ <= firstOutput_ && firstOutput_ < total_ &&
         total_ <= kMaxNeurons && (hiddenLayers_ > 0 || firstOutput_ == inputEnd_) &&
         (hiddenLayers_ < 2 || (inputEnd_ < hidden1End_ && hidden1End_ < firstOutput_)) &&
         (hiddenLayers_ < 3 || hidden1End_ < hidden2End_) && (hiddenLayers_ != 1 || inputEnd_ < firstOutput_);
}

// Lists the layers in the order they are computed, each reading the one before it. For ends 3, 7,
// 10, 12 and total 14, the source and neuron ranges are 0-3 to 3-7, 3-7 to 7-10, 7-10 to 10-12 and
// 10-12 to 12-14, each without its end.
std::vector<BackPropNetwork::Layer> BackPropNetwork::layers() const {
  std::vector<Layer> result;
  long source = 0, begin = inputEnd_;
  // The last hidden layer runs to firstOutput_ whatever its stored end says, since checkShape does
  // not require the two to be equal.
  const long ends[3] = {hiddenLayers_ == 1 ? firstOutput_ : hidden1End_,
                        hiddenLayers_ == 2 ? firstOutput_ : hidden2End_, firstOutput_};
  for (int i = 0; i < hiddenLayers_; ++i) {
    result.push_back({source, begin, begin, ends[i], i});
    source = begin;
    begin = ends[i];
  }
  // Block 3 belongs to the outputs for every shape; hidden layers take blocks 0 to 2.
  result.push_back({source, begin, firstOutput_, total_, 3});
  return result;
}

double BackPropNetwork::activation(double x) {
  // At the cut-offs the formula is within about 1e-10 of 0 or 1, so the step there is tiny. 23
  // itself still goes through the formula, -23 does not.
  return x > 23.0 ? 1.0 : x <= -23.0 ? 0.0 : 1.0 / (1.0 + std::exp(-x));
}

std::vector<double> BackPropNetwork::forward(const std::vector<double>& inputs) const {
  std::vector<double> value(total_, 0.0);
  // Missing inputs stay 0 and surplus ones are ignored.
  for (long i = 0; i < inputEnd_ && i < static_cast<long>(inputs.size()); ++i)
    value[i] = inputs[i];
  for (const Layer& layer : layers()) {
    const std::vector<double>& w = weights_[layer.block];
    // k is not reset per neuron: a block holds all source weights of its first neuron, then those
    // of the next, so the loops must keep this nesting.
    size_t k = 0;
    for (long j = layer.neuronBegin; j < layer.neuronEnd; ++j) {
      double net = biases_[j];
      for (long s = layer.sourceBegin; s < layer.sourceEnd; ++s)
        net += w[k++] * value[s];
      value[j] = activation(net);
    }
  }
  return std::vector<double>(value.begin() + firstOutput_, value.end());
}

bool BackPropNetwork::saveBody(std::ostream& out) {
  // restoreBody reads the six numbers in this same order. Block numbers are not written, as
  // layers() derives them from the shape.
  out << hiddenLayers_ << ' ' << inputEnd_ << ' ' << hidden1End_ << ' ' << hidden2End_ << ' ' << firstOutput_
      << ' ' << total_ << '\n';
  writeDoubles(out, biases_);
  for (const Layer& layer : layers())
    writeDoubles(out, weights_[layer.block]);
  return static_cast<bool>(out);
}

bool BackPropNetwork::restoreBody(std::istream& in) {
  if (!(in >> hiddenLayers_ >> inputEnd_ >> hidden1End_ >> hidden2End_ >> firstOutput_ >> total_) || !checkShape()) {
    // A refused shape is zeroed, so that no later call works with ends that failed the check.
    hiddenLayers_ = 0;
    inputEnd_ = hidden1End_ = hidden2End_ = firstOutput_ = total_ = 0;
    return false;
  }
  if (!readDoubles(in, total_, biases_))
    return false;
  // The restored shape may use fewer blocks than the one before, and the loop below fills only
  // those in use.
  for (auto& block : weights_)
    block.clear();
  for (const Layer& layer : layers())
    if (!readDoubles(in, (layer.neuronEnd - layer.neuronBegin) * (layer.sourceEnd - layer.sourceBegin),
                     weights_[layer.block]))
      return false;
  return true;
}

KohonenMapNetwork::KohonenMapNetwork(TuqString name) : TuqObject(std::move(name), kKohonenMapNetworkType) {}

bool KohonenMapNetwork::setShape(long vectorLength, long units) {
  // Dividing instead of multiplying keeps the test from overflowing; units is known to be at least
  // 1 by then. A refused shape leaves the map as it was.
  if (vectorLength < 1 || units < 1 || vectorLength > kMaxWeights / units)
    return false;
  vectorLength_ = vectorLength;
  units_ = units;
  weights_.assign(vectorLength * units, 0.0);
  // Widths computed from the old weights no longer apply.
  widths_.clear();
  return true;
}

// Euclidean distance from x to each unit, whose weights start at u * vectorLength_. Components
// missing from x count as 0, surplus ones are ignored.
std::vector<double> KohonenMapNetwork::distances(const std::vector<double>& x) const {
  std::vector<double> result;
  for (long u = 0; u < units_; ++u) {
    double sum = 0.0;
    for (long i = 0; i < vectorLength_; ++i) {
      const double d = (i < static_cast<long>(x.size()) ? x[i] : 0.0) - weights_[u * vectorLength_ + i];
      sum += d * d;
    }
    result.push_back(std::sqrt(sum));
  }
  return result;
}

// Sets each unit's width to the distance to its nearest other unit. It compares every pair, so the
// time grows with the square of the units, and it has to be called again once weights change.
void KohonenMapNetwork::computeGaussianParms() {
  widths_.assign(units_, 0.0);
  for (long u = 0; u < units_; ++u) {
    const std::vector<double> own(weights_.begin() + u * vectorLength_, weights_.begin() + (u + 1) * vectorLength_);
    const std::vector<double> d = distances(own);
    double nearest = std::numeric_limits<double>::infinity();
    // The unit itself is left out, or its distance of 0 would always be the nearest. Two units
    // with equal weights still give each other 0.
    for (long v = 0; v < units_; ++v)
      if (v != u && d[v] < nearest)
        nearest = d[v];
    // A single unit has no neighbour, so nearest stays infinite and the width becomes 1.
    widths_[u] = std::isfinite(nearest) ? nearest : 1.0;
  }
}

bool KohonenMapNetwork::saveBody(std::ostream& out) {
  // The widths are not saved; after a restore they are empty until computeGaussianParms runs.
  out << vectorLength_ << ' ' << units_ << '\n';
  writeDoubles(out, weights_);
  return static_cast<bool>(out);
}

bool KohonenMapNetwork::restoreBody(std::istream& in) {
  // Read into locals, so that refused sizes leave the map unchanged; a weight list cut short
  // empties it instead.
  long n = 0, u = 0;
  if (!(in >> n >> u) || n < 1 || u < 1 || n > kMaxWeights / u)
    return false;
  vectorLength_ = n;
  units_ = u;
  widths_.clear();
  if (readDoubles(in, n * u, weights_))
    return true;
  vectorLength_ = units_ = 0;
  weights_.clear();
  return false;
}

TuqAgent::TuqAgent(TuqString name, long typeId) : TuqObject(std::move(name), typeId) {}

// Writes the agent's own record, the version line, then the full record of each object in the
// order of objects_.
int TuqAgent::save(std::ostream& out) {
  if (!TuqObject::save(out))
    return 0;
  out << "0 version " << kTuqVersionLevel << " 0\n";
  for (TuqObject* object : objects_)
    if (!object->save(out))
      return 0;
  return out ? 1 : 0;
}

TuqObject* TuqAgent::getTuqObject(const char* name, int occurrence) {
  for (TuqObject* object : objects_)
    if (object->getName() == name && occurrence-- == 0)
      return object;
  return nullptr;
}

// The caller owns the object returned and must handle null, the answer to any type not listed
// here. The name is the one read from the record's header.
TuqObject* NewTuqObject(long typeId, const char* name) {
  switch (typeId) {
    case kTuqObjectType:
      return new TuqObject(name, typeId);
    case kTuqFilterType:
      return new TuqFilter(name, typeId);
    case kBackPropNetworkType:
      return new BackPropNetwork(name);
    case kKohonenMapNetworkType:
      return new KohonenMapNetwork(name);
    default:
      return nullptr;
  }
}

// Only moves the stream past the two names, which are then dropped; the type and the word before
// them must already have been read.
bool TuqConnection__restore(std::istream& in) {
  TuqString from, to;
  return tuqReadName(in, from) && tuqReadName(in, to);
}

void TuqConnection__save(std::ostream& out, const TuqString& from, const TuqString& to) {
  // Blanks separate the two names, so a name that holds one would not read back as written.
  out << kTuqConnectionType << " connection " << from << ' ' << to << '\n';
}
