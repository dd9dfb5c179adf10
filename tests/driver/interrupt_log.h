// SPDX-License-Identifier: MIT
// What the card access layer's interrupt handler saw, for the interrupt tests of both builds:
// the handler is a plain function, so it reports into the log the test installs.
#pragma once

#include <btdrv/btdrv.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace mx::testing {

struct HandlerLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<BTDRV_INT_RESULT> results;
  std::vector<std::thread::id> threads;
  std::vector<std::uint32_t> register0;  // offset 0 of space 0 as the handler found it
};
inline HandlerLog* g_log = nullptr;

// Records offset 0 as the interrupt's commands left it, then sets it again for the next one's
// to clear: after enable only the wait thread touches the register, so no ordering between the
// threads rests on the interrupt device alone.
inline void RecordInterrupt(BTDRV_HANDLE handle, BTDRV_INT_RESULT* result) {
  const DWORD value = BTDRV_ReadDword(handle, 0, 0);
  BTDRV_WriteDword(handle, 0, 0, 0xffffffffu);
  std::lock_guard lock(g_log->mutex);
  g_log->results.push_back(*result);
  g_log->threads.push_back(std::this_thread::get_id());
  g_log->register0.push_back(value);
  g_log->changed.notify_all();
}

// Until the handler has reported a count of at least TOTAL; false after ten seconds without.
inline bool AwaitCount(HandlerLog& log, std::uint32_t total) {
  std::unique_lock lock(log.mutex);
  return log.changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return !log.results.empty() && log.results.back().dwCounter >= total; });
}

// Every report rises, counts each interrupt once (those without a wake-up of their own as
// lost), and came on one wait thread, not the test's; the last count is TOTAL.
inline void ExpectEachInterruptCountedOnceOnTheWaitThread(HandlerLog& log, std::uint32_t total) {
  std::lock_guard lock(log.mutex);
  ASSERT_FALSE(log.results.empty());
  std::uint32_t previous = 0, lost = 0;
  for (std::size_t i = 0; i < log.results.size(); ++i) {
    const BTDRV_INT_RESULT& r = log.results[i];
    EXPECT_GT(r.dwCounter, previous) << i;
    EXPECT_EQ(r.dwCounter - previous, 1 + (r.dwLost - lost)) << "each interrupt counted once, at " << i;
    EXPECT_EQ(r.fStopped, 0u);
    EXPECT_NE(log.threads[i], std::this_thread::get_id()) << "the handler runs on the wait thread";
    EXPECT_EQ(log.threads[i], log.threads[0]);
    previous = r.dwCounter;
    lost = r.dwLost;
  }
  EXPECT_EQ(previous, total);
}

}  // namespace mx::testing
