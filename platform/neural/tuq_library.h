// The stand-in for the maker's neural-network library: named objects that save and restore
// themselves, the agent that holds them, and the two networks the version-6 conversions read (a
// feed-forward back-propagation network and a Kohonen map). The saved form is a whitespace-separated
// text of our own; every object record is "<type id> <name>" followed by the object's body, and a
// restore reads only as many values as the stream actually holds, so a count in a file never sizes
// an allocation by itself.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/string.h"

//! The text type of the stand-in's names and saved items.
using TuqString = std::string;

//! The library's error callback: the error code and five message texts.
using TuqErrHandler = void (*)(long code, IString t1, IString t2, IString t3, IString t4, IString t5);

//! Type ids of the library's own classes (the program's own classes use 1120 to 1123).
enum TuqTypeId : long {
  kTuqObjectType = 1000,
  kTuqFilterType = 1001,
  kTuqConnectionType = 1005,
  kBackPropNetworkType = 1010,
  kKohonenMapNetworkType = 1011,
};

//! Error codes the library hands to the error handler.
enum TuqErrorCode : long {
  kTuqErrBadBody = 4410,  //!< an object's body could not be read; texts: type id, object name
};

//! The level text of the version record the library writes in front of an agent's objects.
extern const char* const kTuqVersionLevel;

//! Longest object name the library reads or writes.
constexpr size_t kTuqMaxNameLength = 127;

//! Reads one whitespace-delimited name of at most kTuqMaxNameLength characters; a longer one fails
//! the stream and leaves the rest unread.
bool tuqReadName(std::istream& in, TuqString& name);

//! Access modes of declared items; the stand-in keeps but does not interpret them.
using AccessModes = long;
using AccessModes2 = long;

class TuqObject;

//! A saved item of an object: written and read in the object's body in declaration order.
class TuqParameter {
public:
  TuqParameter(TuqString name, long id, AccessModes2 mode2) : name_(std::move(name)), id_(id), mode2_(mode2) {}
  virtual ~TuqParameter() = default;
  //! Writes the item's value as one line.
  virtual bool save(std::ostream& out) const = 0;
  //! Reads the value written by save.
  virtual bool restore(std::istream& in) = 0;
  const TuqString& name() const { return name_; }
  long id() const { return id_; }
  AccessModes2 accessMode2() const { return mode2_; }

private:
  TuqString name_;
  long id_;
  AccessModes2 mode2_;
};

//! A text item; saved as its length and its bytes so that spaces survive.
class TuqStringParameter : public TuqParameter {
public:
  TuqStringParameter(TuqString name, TuqString deflt, AccessModes mode, long id, AccessModes2 mode2);
  bool save(std::ostream& out) const override;
  bool restore(std::istream& in) override;
  TuqString value;
  //! Longest text a restore accepts.
  static constexpr size_t kMaxLength = 4096;

private:
  AccessModes mode_;
};

//! An integer item with bounds.
class TuqDiscreteParameter : public TuqParameter {
public:
  TuqDiscreteParameter(TuqString name, long deflt, long low, long high, AccessModes mode, long id,
                       AccessModes2 mode2);
  bool save(std::ostream& out) const override;
  //! Fails on a value outside the bounds.
  bool restore(std::istream& in) override;
  long value;

private:
  long low_, high_;
  AccessModes mode_;
};

//! The library's base object: a name, a type id, a state word, declared items and an error handler.
class TuqObject {
public:
  TuqObject(TuqString name, long typeId);
  virtual ~TuqObject();
  TuqObject(const TuqObject&) = delete;
  TuqObject& operator=(const TuqObject&) = delete;

  //! Writes the object's record: "<type id> <name>" and the body.
  virtual int save(std::ostream& out);
  //! Reads the body of the object's record (its header already read); non-zero on success.
  virtual int restore(std::istream& in);
  virtual long beginEpoch() { return 0; }
  virtual long process() { return 0; }
  virtual long endEpoch() { return 0; }
  virtual long reset() { return 0; }

  void setErrHandler(TuqErrHandler handler) { handler_ = handler; }
  const TuqString& getName() const { return name_; }
  long getTypeId() const { return typeId_; }
  long getState() const { return state_; }
  void setState(long state) { state_ = state; }
  //! Adds an item to the saved items, in saved order; the object does not own it.
  void addParameter(TuqParameter* item) { parameters_.push_back(item); }

protected:
  //! The class's own part of the body, after the state and the declared items.
  virtual bool saveBody(std::ostream&) { return true; }
  virtual bool restoreBody(std::istream&) { return true; }
  //! Hands an error to the handler, when one is set.
  void raiseError(long code, const TuqString& t1 = "", const TuqString& t2 = "");

private:
  TuqString name_;
  long typeId_;
  long state_ = 1;
  std::vector<TuqParameter*> parameters_;
  TuqErrHandler handler_ = nullptr;
};

//! A filter: an object between sources and sinks; the stand-in adds nothing to its body.
class TuqFilter : public TuqObject {
public:
  TuqFilter(TuqString name, long typeId) : TuqObject(std::move(name), typeId) {}
};

//! A vector of doubles passed between objects, declared as an object attribute and saved as its
//! length and values.
class TuqFloatBuffer : public TuqParameter {
public:
  TuqFloatBuffer(TuqString name, long id, AccessModes2 mode2) : TuqParameter(std::move(name), id, mode2) {}
  bool save(std::ostream& out) const override;
  bool restore(std::istream& in) override;
  std::vector<double> values;
  //! Longest buffer a restore accepts.
  static constexpr long kMaxLength = 1 << 20;
};

//! How an object attribute is declared: a float buffer saved among the object's items.
using TuqObjectAttribute = TuqFloatBuffer;

//! A feed-forward network with 0 to 3 hidden layers and logistic neurons. Neurons are numbered
//! inputs first, then each hidden layer, then the outputs; the layer ends are kept as the library
//! keeps them (unused hidden ends equal the first output neuron).
class BackPropNetwork : public TuqObject {
public:
  explicit BackPropNetwork(TuqString name);
  //! Sets the shape: input count and hidden layer sizes (up to three), output count; weights and
  //! biases are zeroed.
  bool setShape(long inputs, const std::vector<long>& hidden, long outputs);
  int hiddenLayers() const { return hiddenLayers_; }
  long inputEnd() const { return inputEnd_; }
  long hidden1End() const { return hidden1End_; }
  long hidden2End() const { return hidden2End_; }
  long firstOutput() const { return firstOutput_; }
  long total() const { return total_; }
  //! One bias per neuron; inputs carry none of their own that is used.
  std::vector<double>& biases() { return biases_; }
  const std::vector<double>& biases() const { return biases_; }
  //! Weight block of layer i (hidden layers 0..2, output layer 3), neuron by neuron, sources in order.
  std::vector<double>& weights(int block) { return weights_[block]; }
  const std::vector<double>& weights(int block) const { return weights_[block]; }
  //! The layers as (first source, source end, first neuron, neuron end, weight block).
  struct Layer {
    long sourceBegin, sourceEnd, neuronBegin, neuronEnd;
    int block;
  };
  std::vector<Layer> layers() const;
  //! The output neurons' values for normalised inputs (one per input neuron).
  std::vector<double> forward(const std::vector<double>& inputs) const;
  //! The logistic activation as the network computes it (saturated beyond +-23).
  static double activation(double netInput);
  //! Most neurons a restore accepts.
  static constexpr long kMaxNeurons = 100000;

protected:
  bool saveBody(std::ostream& out) override;
  bool restoreBody(std::istream& in) override;

private:
  bool checkShape() const;
  int hiddenLayers_ = 0;
  long inputEnd_ = 0, hidden1End_ = 0, hidden2End_ = 0, firstOutput_ = 0, total_ = 0;
  std::vector<double> biases_;
  std::vector<double> weights_[4];
};

//! A self-organising map: unit weight vectors of a common length.
class KohonenMapNetwork : public TuqObject {
public:
  explicit KohonenMapNetwork(TuqString name);
  //! Sets the shape; the weights are zeroed.
  bool setShape(long vectorLength, long units);
  long vectorLength() const { return vectorLength_; }
  long units() const { return units_; }
  //! All weight vectors in unit order.
  std::vector<double>& weights() { return weights_; }
  const std::vector<double>& weights() const { return weights_; }
  //! Euclidean distance of a vector to each unit's weights.
  std::vector<double> distances(const std::vector<double>& x) const;
  //! Derives each unit's Gaussian width (distance to its nearest other unit) from the weights.
  void computeGaussianParms();
  const std::vector<double>& gaussianWidths() const { return widths_; }
  //! Most weights a restore accepts.
  static constexpr long kMaxWeights = 1 << 22;

protected:
  bool saveBody(std::ostream& out) override;
  bool restoreBody(std::istream& in) override;

private:
  long vectorLength_ = 0, units_ = 0;
  std::vector<double> weights_;
  std::vector<double> widths_;
};

//! The agent: the top object of a saved network, whose save writes its own record, a version record
//! and the records of the objects it lists.
class TuqAgent : public TuqObject {
public:
  TuqAgent(TuqString name, long typeId);
  //! Writes the agent's record, the version record and each listed object's record.
  int save(std::ostream& out) override;
  //! The listed object with that name, or null; the int is the occurrence (0 for the first).
  virtual TuqObject* getTuqObject(const char* name, int occurrence);
  //! Lists an object for save and getTuqObject; the agent does not own it.
  void addTuqObject(TuqObject* object) { objects_.push_back(object); }

protected:
  std::vector<TuqObject*> objects_;
  //! Scratch space of the agent's messages; the program's destructor releases it.
  TuqString stringBuffer_;
};

//! Creates an object of one of the library's classes, or null for an id it does not know.
TuqObject* NewTuqObject(long typeId, const char* name);

//! Reads the body of a connection record (after its header): the two connected object names.
bool TuqConnection__restore(std::istream& in);
//! Writes a connection record between two objects.
void TuqConnection__save(std::ostream& out, const TuqString& from, const TuqString& to);
