// Tree nodes traced at level 4 when memory runs out: every allocation made while a node and its
// children are deleted fails in turn (as the system's new-handler fails it, by throwing), and the
// deletion goes on without the trace line that could not be made instead of ending the process.
// This program replaces the allocation functions, so it runs apart from the other tree tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "common/trace.h"
#include "kernels/tree/training_node.h"
#include "kernels/tree/tree_kernel_global.h"

namespace {

std::atomic<long> cvCountdown{0}; // the allocation that fails, counted from 1; 0: none
std::atomic<bool> cvFailed{false};

void* allocate(std::size_t size) {
  if (cvCountdown.load() > 0 && --cvCountdown == 0) {
    cvFailed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(TreeNodeTraceOutOfMemory, DeletingTracedNodesSurvivesEveryFailedAllocation) {
  const std::string file = "/tmp/vek_tree_trace_oom_" + std::to_string(getpid()) + ".log";
  setenv("VEK_TREE_OOM_TRACEFILE", file.c_str(), 1);
  ASSERT_EQ(VEKTrace::init("VEK_TREE_OOM_TRACEFILE", nullptr, nullptr, VEKTRC_ALL, nullptr, -2, nullptr, nullptr), 0);
  TreeKernelGlobal global;
  global.classCount = 2;
  bool everyAllocationFailed = false;
  for (long failAt = 1; failAt < 1000 && !everyAllocationFailed; ++failAt) {
    // A parent with two children: the node's own lines and those of its children's deletion.
    auto* parent = new TreeNode(2, 1, &global);
    parent->_numChildren = 2;
    parent->_children = new VEKDTreeNodeCl*[2]();
    parent->_childrenT = new TreeNode*[2]();
    for (int i = 0; i < 2; ++i) {
      auto* child = new TreeNode(2, 1, &global);
      child->parentT = parent;
      child->parent = parent;
      parent->_childrenT[i] = child;
      parent->_children[i] = child;
    }
    cvFailed = false;
    cvCountdown = failAt;
    delete parent;
    cvCountdown = 0;
    everyAllocationFailed = !cvFailed;
  }
  EXPECT_TRUE(everyAllocationFailed) << "the deletion makes more allocations than were failed";
  VEKTrace::exit();
  std::remove(file.c_str());
}

} // namespace
