// The teardown of a run's tree that the call does not wait for. Deleting a deep tree of a large
// build (hundreds of thousands of nodes, each with its counts, split and lists) takes a second or more
// on a busy machine; a cancelled build, and the tree of a stored model, need none of it before the
// call returns. The teardown runs on a thread of its own, one tree after the other; a call hands its
// tree over without waiting for an earlier one unless two already wait (so memory stays bounded by a
// few trees besides the runs), and the process waits for them before it exits or unloads the library,
// so nothing is left allocated.
#pragma once

#include <cstddef>
#include <memory>

//! Trees of at least this many nodes (4096 unless a test set another number) are torn down beside the
//! call; smaller ones at once.
long vekTreeTeardownNodes();
void vekTreeSetTeardownNodes(long nodes);

//! Deletes object with destroy, on the teardown thread (after the teardowns before it), or at once when
//! no thread can be had or every thread of the process reports one id (the message facility would be
//! shared with the call's thread).
void vekTreeTearDownLater(void* object, void (*destroy)(void*));

//! The same for an owned object.
template <class T> void vekTreeTearDownLater(std::unique_ptr<T> owned) {
  if (owned)
    vekTreeTearDownLater(owned.release(), [](void* object) { delete static_cast<T*>(object); });
}

//! Waits until no teardown runs or waits.
void vekTreeWaitForTeardown();

//! A function run at the start of every teardown on its thread (null: none): a test holds a teardown
//! with it, to see that the call returned without waiting for it.
using VEKTreeTeardownHook = void (*)();
void vekTreeSetTeardownHook(VEKTreeTeardownHook hook);
