// How deep the translation of one statement may recurse: by the stack it has actually used, not by a
// count of levels. A frame's size differs between builds many times over (an instrumented build's
// frames are tens of kilobytes where an optimised one's are hundreds of bytes), so only a measure of
// the stack itself keeps every build from running out of it on a deeply nested statement.
#pragma once

#include <cstdint>

namespace orx {

//! Thrown where a recursion over a statement has used up its share of the thread's stack: the
//! statement is too complex (54001).
struct StackExhausted {};

//! Marks the start of a recursion over a statement on this thread. The outermost mark gives the
//! recursion the thread's stack below it but a reserve: a quarter of what is left there, at most 2 MB,
//! for the frames entered after the last check and for SQLite's own calls from them. Marks within it
//! change nothing; without a mark no check fails.
class StackBudget {
 public:
  StackBudget();
  ~StackBudget();
  StackBudget(const StackBudget&) = delete;
  StackBudget& operator=(const StackBudget&) = delete;

  //! Throws StackExhausted when the calling frame lies beyond the budget of the outermost mark.
  static void check();

 private:
  bool outermost_;
};

}  // namespace orx
