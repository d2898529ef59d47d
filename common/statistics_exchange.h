// The services through which the statistics part of a record-source filter reaches the statistics
// set (VEKStatisticsExchange) and the transport of statistics between tasks. Both belong to the
// results subsystem, which sits above common/: it implements VEKStatisticsTransport and registers
// it. The set stays an incomplete type here, so every operation that needs its definition (build,
// free, merge, send, copy into fields) goes through the registered transport.
#pragma once

#include <atomic>

#include "common/array.h"

class VEKField;
class VEKNumericField;
class VEKStatisticsExchange; // the statistics set, defined by the results subsystem

class VEKStatisticsTransport {
public:
  //! Nothing is freed here; the implementation owns what it holds.
  virtual ~VEKStatisticsTransport() = default;

  //! A new set over the fields (the arrays' pointers are copied, the fields are not owned; either
  //! array may be null); null with rc < 0 when the set cannot be built, else rc 0.
  virtual VEKStatisticsExchange* createSet(short& rc,
                                           const VEKArray<VEKNumericField*>* continuous,
                                           const VEKArray<VEKField*>* discrete) = 0;
  //! Frees a set made by createSet (null is allowed).
  virtual void deleteSet(VEKStatisticsExchange* set) = 0;
  //! Receives the set of another task and merges it into set; 0 or a negative status.
  virtual short mergeFromTask(VEKStatisticsExchange& set, long a, long b, long c) = 0;
  //! Sends set to another task; 0 or a negative status.
  virtual short sendToTask(VEKStatisticsExchange& set, long a) = 0;
  //! Hands set to the exchange between tasks; the exchange's result.
  virtual short exchange(VEKStatisticsExchange& set, long a, long b, long c) = 0;
  //! Copies the statistics of set into the fields (either array may be null); the copy's result.
  virtual short copyToFields(VEKStatisticsExchange& set,
                             const VEKArray<VEKNumericField*>* continuous,
                             const VEKArray<VEKField*>* discrete) = 0;
  //! The transport hook with two arguments (raises the transport's message); its result.
  virtual short raiseTransportMessage(long a, long b) = 0;
  //! The transport hook with one argument; its result.
  virtual short transportStatus(long a) = 0;

  //! Registers the process's transport (not owned; it must outlive its use); null removes it.
  static void setTransport(VEKStatisticsTransport* transport);
  //! The registered transport, null when none is registered.
  static VEKStatisticsTransport* getTransport();

private:
  static std::atomic<VEKStatisticsTransport*> cvTransport;
};
