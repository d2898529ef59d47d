#include "platform/orx/stack_budget.h"

#include <pthread.h>

#include <algorithm>

namespace orx {
namespace {

constexpr std::uintptr_t kMaxReserve = 2u << 20;
// What a recursion is given when the thread's stack cannot be told: less than any thread's default.
constexpr std::uintptr_t kUnknownStack = 256u << 10;

thread_local std::uintptr_t tlLimit = 0;     // the lowest address a recursion may reach; 0: no mark
thread_local std::uintptr_t tlStackLow = 0;  // the lowest address of this thread's stack, once told
thread_local bool tlStackTold = false;

// The address of the calling function's frame on the thread's own stack (a local's address may lie on
// a stack the address sanitizer keeps elsewhere).
[[gnu::always_inline]] inline std::uintptr_t frameAddress() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// The lowest address of this thread's stack (stacks grow down on every platform built for), 0 when it
// cannot be told. Told once per thread: for the main thread it takes a read of the process's mappings.
std::uintptr_t stackLow() {
  if (tlStackTold) return tlStackLow;
  tlStackTold = true;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* address = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) tlStackLow = reinterpret_cast<std::uintptr_t>(address);
  pthread_attr_destroy(&attributes);
  return tlStackLow;
}

}  // namespace

StackBudget::StackBudget() : outermost_(tlLimit == 0) {
  if (!outermost_) return;
  const std::uintptr_t here = frameAddress();
  std::uintptr_t low = stackLow();
  if (low == 0 || low >= here) low = here > kUnknownStack ? here - kUnknownStack : 1;
  const std::uintptr_t left = here - low;
  tlLimit = low + std::min(left / 4, kMaxReserve);
}

StackBudget::~StackBudget() {
  if (outermost_) tlLimit = 0;
}

void StackBudget::check() {
  if (tlLimit != 0 && frameAddress() < tlLimit) throw StackExhausted();
}

}  // namespace orx
