// SPDX-License-Identifier: MIT
// Many batch runs of the real program beside a loop that truncates and restores resource0:
// whenever the file shrinks under a run, that run reads all ones and ends normally. Bounded by
// runs and by time (MUXAPHON_STRESS_RUNS, default 2,000; MUXAPHON_STRESS_SECONDS, default 90).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bounded_run.h"

namespace fs = std::filesystem;
using mx::test::ProcessResult;

namespace {

int FromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

TEST(TruncationStress, BatchRunsBesideATruncatingLoopEndWithoutASignal) {
  mx::test::TempDir tmp;
  const fs::path sysroot = tmp.path() / "sysroot";
  const ProcessResult created =
      mx::test::RunProgram(MUXAPHON_VCARD, {MUXAPHON_VCARD, "create", sysroot.string(), "878"}, {}, {});
  ASSERT_EQ(created.exitStatus, 0) << created.err;
  const fs::path resource0 = mx::test::VirtualCards(sysroot).Devices().at(0) / "resource0";
  const std::map<std::string, std::string> env = {{"MUXAPHON_SYSROOT", sysroot.string()},
                                                  {"XDG_CONFIG_HOME", (tmp.path() / "config").string()},
                                                  {"HOME", (tmp.path() / "home").string()}};
  const int runs = FromEnvironment("MUXAPHON_STRESS_RUNS", 2000);
  const auto limit = std::chrono::seconds(FromEnvironment("MUXAPHON_STRESS_SECONDS", 90));

  std::atomic<bool> stop{false};
  std::thread truncator([&] {
    std::error_code ignored;  // a failed step only makes the race less likely; the runs still count
    while (!stop.load()) {
      fs::resize_file(resource0, 0, ignored);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      fs::resize_file(resource0, 0x1000, ignored);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  const auto started = std::chrono::steady_clock::now();
  int done = 0, signalled = 0, switched = 0;
  for (; done < runs && std::chrono::steady_clock::now() - started < limit; ++done) {
    const ProcessResult r =
        mx::test::RunBounded(MUXAPHON_BIN, {MUXAPHON_BIN, "1"}, env, tmp.path(), std::chrono::seconds(20));
    if (r.termSignal != 0) ++signalled;
    if (r.exitStatus == 0) ++switched;
  }
  stop = true;
  truncator.join();
  RecordProperty("runs", done);
  RecordProperty("switched", switched);
  std::printf("%d runs, %d switched the card, %d ended by a signal\n", done, switched, signalled);
  EXPECT_EQ(signalled, 0) << "of " << done << " runs";
  EXPECT_GE(done, std::min(runs, 100)) << "too few runs to mean anything";
}

}  // namespace
