// The process mutex excludes every thread whatever resource it is given and lets its owner re-enter,
// and fixed-thread-id mode makes every thread report the same id.
#include "common/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

TEST(VEKMutexTest, ObjectsWithDifferentResourcesExcludeEachOther) {
  int a = 0, b = 0;
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto work = [&](void* resource) {
    for (int i = 0; i < 20000; ++i) {
      VEKMutex lock(resource);
      if (inside.fetch_add(1) != 0)
        overlapped = true;
      ++counter;
      inside.fetch_sub(1);
    }
  };
  std::thread t1(work, &a), t2(work, &b);
  t1.join();
  t2.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, 40000);
}

// The owner re-enters the lock (the nested lock completes), and another thread stays out until the
// owner has released both: it records how many releases it saw when it got in. The pauses only give a
// faulty lock the chance to let it in early; the test does not depend on their length.
TEST(VEKMutexTest, IsRecursiveForItsOwner) {
  std::atomic<int> releases{0};
  std::atomic<bool> contenderStarted{false};
  int releasesSeenByContender = -1;
  std::thread contender;
  {
    VEKMutex outer(nullptr);
    {
      VEKMutex inner(&releases); // re-entry by the owner: completes at once
      contender = std::thread([&] {
        contenderStarted = true;
        VEKMutex lock(nullptr);
        releasesSeenByContender = releases.load();
      });
      while (!contenderStarted)
        std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      releases = 1; // counted before the inner release
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    releases = 2; // counted before the outer release
  }
  contender.join();
  EXPECT_EQ(2, releasesSeenByContender);
}

TEST(VEKMutexTest, ThreadsHaveDistinctStableIds) {
  long main1 = VEKMutex::getCurrentThreadID();
  long main2 = VEKMutex::getUDFThreadID();
  long other = 0;
  std::thread t([&] { other = VEKMutex::getCurrentThreadID(); });
  t.join();
  EXPECT_EQ(main1, main2);
  EXPECT_NE(main1, other);
  EXPECT_GT(main1, 0);
}

// Fixed-thread-id mode cannot be left, so it is switched on in a child process only.
TEST(VEKMutexTest, FixedThreadIdModeGivesEveryThreadId42) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        VEKMutex::setFixedThreadID();
        long other = 0;
        std::thread t([&] { other = VEKMutex::getUDFThreadID(); });
        t.join();
        bool ok = other == 42 && VEKMutex::getCurrentThreadID() == 42 && VEKMutex::getUDFThreadID() == 42;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
