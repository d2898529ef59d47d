// The writers that turn a restored version-6 neural agent, and the result text read in front of
// it, into a PMML document.
#pragma once

class TuqObject;
class VEKUXMLostream;

//! The base of the neural model writers.
class VEKNeuralModelWriter {
public:
  virtual ~VEKNeuralModelWriter() = default;
  //! Writes one whole document; the base writes nothing and fails.
  virtual short write(VEKUXMLostream&) { return -2; }
  //! The network the writer reads.
  virtual TuqObject* getNetwork() = 0;
};
