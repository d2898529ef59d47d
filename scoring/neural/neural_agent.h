// The program's side of a saved version-6 neural agent: the agent that restores itself and its
// contained objects through the neural library, the three object kinds of this system found in
// such a file, and the reader of one object record. Only the object types of an allow-list are ever
// created from a file; anything else ends the restore with a message.
#pragma once

#include <istream>
#include <memory>

#include "platform/neural/tuq_library.h"

class VEKNeuralModelWriter;

//! The library's error callback: raises the library's code with the five texts (severity -2,
//! component 3) when a message instance exists.
void vekNeuralErrorHandler(long code, IString t1, IString t2, IString t3, IString t4, IString t5);

//! Raises a conversion message (severity -2, component 3) when the thread has a message instance.
void vekNeuralRaise(long number, const char* a1 = nullptr, const char* a2 = nullptr, const char* a3 = nullptr);

//! Type ids of the records of a saved agent.
enum VEKNeuralTypeId : long {
  kVEKVersionRecord = 0,
  kVEKNeuralImportFilter = 1120,
  kVEKNeuralFilter = 1121,
  kVEKNeuralAgent = 1122,
  kVEKNeuralBufferLink = 1123,
};

//! Messages of the restore.
enum VEKNeuralRestoreMessage : long {
  kVEKMsgAgentNotRestored = 4002,  //!< texts: "", agent name, file name
  kVEKMsgNeuralTrace = 4403,
  kVEKMsgResultUnreadable = 4405,
  kVEKMsgTypeNotAllowed = 4411,   //!< text: the type id
  kVEKMsgTooManyObjects = 4412,   //!< text: the stack size
  kVEKMsgNameTooLong = 4413,      //!< text: the longest name
};

//! A float buffer of this system's objects; save and restore are the library's.
class VEKNeuralFloatBuffer : public TuqFloatBuffer {
public:
  using TuqFloatBuffer::TuqFloatBuffer;
};

//! The record reader that fed the network during training; here only restored and saved again.
class VEKNeuralImportFilter : public TuqObject {
public:
  explicit VEKNeuralImportFilter(TuqString name);
  long beginEpoch() override;
  long endEpoch() override;
  long reset() override;
  TuqStringParameter sourceFileName;
  TuqDiscreteParameter numFieldsPerRecord;
  TuqStringParameter delimiters;
  VEKNeuralFloatBuffer outputBuffer;
};

//! A filter without behaviour of its own.
class VEKNeuralFilter : public TuqFilter {
public:
  explicit VEKNeuralFilter(TuqString name) : TuqFilter(std::move(name), kVEKNeuralFilter) {}
};

//! A sliding window of past input vectors between two objects.
class VEKNeuralBufferLink : public TuqObject {
public:
  explicit VEKNeuralBufferLink(TuqString name);
  long beginEpoch() override { return reset(); }
  long process() override;
  long reset() override;
  VEKNeuralFloatBuffer inputBufferDummy;
  VEKNeuralFloatBuffer inputBufferLink;
  VEKNeuralFloatBuffer outputBuffer;

private:
  long filled_ = 0, processed_ = 0;
};

//! Reads one object record and returns the new object, or null for a record that makes none. A type
//! outside the allow-list, a name past 127 characters or a header that cannot be read raise a
//! message and fail the stream, so the caller stops reading; no object is made for them.
TuqObject* vekRestoreTuqObject(std::istream& in);

//! The objects restored into an agent, owned by it; filled from the bottom.
class VEKTuqObjectStack {
public:
  static constexpr int kSlots = 10;
  ~VEKTuqObjectStack();
  //! Takes the object over; false (and the object deleted) when every slot is used.
  bool push(TuqObject* object);
  //! The occurrence-th object with the name, or null.
  TuqObject* find(const char* name, int occurrence) const;
  int count() const { return used_; }
  TuqObject* at(int i) const { return slots_[i]; }

private:
  TuqObject* slots_[kSlots] = {};
  int used_ = 0;
};

//! The program's agent: restores its own part and then the contained objects onto its stack.
class VEKNeuralAgent : public TuqAgent {
public:
  explicit VEKNeuralAgent(TuqString name);
  ~VEKNeuralAgent() override;
  //! 1 when the agent and every contained object were read up to the end of the stream, else 0.
  int restore(std::istream& in) override;
  TuqObject* getTuqObject(const char* name, int occurrence) override;
  virtual VEKNeuralModelWriter* getModelWriter() = 0;
  const VEKTuqObjectStack& objects() const { return stack_; }

private:
  VEKTuqObjectStack stack_;
};

//! The agent a conversion constructs for one call; it owns the model writer once the restore made it.
class VEKNeuralImportAgent : public VEKNeuralAgent {
public:
  using VEKNeuralAgent::VEKNeuralAgent;
  ~VEKNeuralImportAgent() override;
  VEKNeuralModelWriter* getModelWriter() override { return modelWriter.get(); }
  std::unique_ptr<VEKNeuralModelWriter> modelWriter;
};
