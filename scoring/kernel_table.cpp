// The kernel table: the library's own rows, with the rows a test registered in front of them.
// The lookup is made once per statement (at the open) and hands out a copy: the opened model keeps the
// row it was opened with, so a later registration never mixes the operations of two kernels.
#include "scoring/kernel_table.h"

#include <mutex>

#include "common/message.h"
#include <vector>

namespace {

const VEKScoringLibrary* thisLibrary = nullptr;

std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}

std::vector<VEKScoringKernel>& registered() {
  static std::vector<VEKScoringKernel> rows;
  return rows;
}

short raiseMessage(short severity, int component, long number, const char* text1, const char* text2) {
  return VEKMsg::exception(severity, static_cast<VEK_Component>(component), number, text1, text2);
}

} // namespace

void vekSetScoringLibrary(const VEKScoringLibrary* library) { thisLibrary = library; }

const VEKScoringLibrary* vekScoringLibrary() { return thisLibrary; }

bool vekServesMiningFunction(VEK_MiningFunction function) {
  if (thisLibrary == nullptr)
    return false;
  for (int i = 0; i < thisLibrary->servedCount; ++i)
    if (thisLibrary->served[i] == function)
      return true;
  return false;
}

bool vekFindScoringKernel(VEK_ResultType type, VEKScoringKernel& kernel) {
  {
    std::lock_guard<std::mutex> lock(tableMutex());
    for (const VEKScoringKernel& k : registered()) {
      if (k.resultType == type) {
        kernel = k;
        return true;
      }
    }
  }
  if (thisLibrary == nullptr)
    return false;
  for (int i = 0; i < thisLibrary->kernelCount; ++i) {
    if (thisLibrary->kernels[i].resultType == type) {
      kernel = thisLibrary->kernels[i];
      return true;
    }
  }
  return false;
}

int vekPutScoringKernel(const VEKScoringKernel* kernel, VEKScoringKernel* previous, VEKKernelRaise* raise) {
  if (raise != nullptr)
    *raise = raiseMessage;
  std::lock_guard<std::mutex> lock(tableMutex());
  std::vector<VEKScoringKernel>& rows = registered();
  if (kernel == nullptr) {
    rows.clear();
    return 0;
  }
  if (previous != nullptr)
    *previous = VEKScoringKernel{kernel->resultType, nullptr, nullptr, nullptr, nullptr, kernel->recordKind};
  for (VEKScoringKernel& k : rows) {
    if (k.resultType == kernel->resultType) {
      if (previous != nullptr)
        *previous = k;
      k = *kernel;
      return 0;
    }
  }
  rows.push_back(*kernel);
  return 0;
}
