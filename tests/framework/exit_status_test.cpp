// SPDX-License-Identifier: MIT
// The process exit status when the window side cannot show a dialog: the failure it reports
// becomes the application's exit code, which AfxWinMain returns.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <string>

namespace {

class DialogApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    AfxReportWindowSystemFailure("cannot open display: DISPLAY is not set");
    return FALSE;
  }
};

TEST(ExitStatus, AWindowSystemFailureEndsTheRunWithStatus2) {
  DialogApp app;
  char line[] = "";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AfxWinMain(AfxGetInstanceHandle(), nullptr, line, 1), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string(program_invocation_short_name) + ": cannot open display: DISPLAY is not set\n");
}

}  // namespace
