// SPDX-License-Identifier: MIT
// The application object and AfxWinMain: start-up hands InitInstance the command line, a false
// InitInstance ends the run with ExitInstance's result, ID_HELP reaches CWinApp::OnHelp.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <string>

namespace {

// Drives AfxWinMain and the command routing with an application object that records what the
// framework does to it. InitInstance notes the command line, puts the chosen exit code in
// m_nExitCode and returns initResult: FALSE makes that code the result of AfxWinMain, TRUE leads
// to Run and its 42. The tests keep one application object alive at a time, since AfxGetApp
// reports the live one.
class RecordingApp : public CWinApp {
 public:
  explicit RecordingApp(LPCSTR name = nullptr) : CWinApp(name) {}

  BOOL InitInstance() override {
    ++calls;
    seenCommandLine = m_lpCmdLine;
    m_nExitCode = exitCode;
    return initResult;
  }
  int Run() override {
    ran = true;
    return 42;
  }

  int calls = 0;
  std::string seenCommandLine;
  int exitCode = 0;
  BOOL initResult = FALSE;
  bool ran = false;
};

TEST(AfxWinMain, HandsTheCommandLineToInitInstanceOnce) {
  RecordingApp app;
  ASSERT_EQ(AfxGetApp(), &app);
  char line[] = "1 x";
  EXPECT_EQ(AfxWinMain(AfxGetInstanceHandle(), nullptr, line, 1), 0);
  EXPECT_EQ(app.calls, 1);
  EXPECT_EQ(app.seenCommandLine, "1 x");
  // The member has to be the caller's own pointer, not a copy; the line above compares only the
  // text.
  EXPECT_EQ(app.m_lpCmdLine, line);
  EXPECT_EQ(app.m_hInstance, AfxGetInstanceHandle());
  EXPECT_NE(app.m_hInstance, nullptr);
  EXPECT_FALSE(app.ran);
}

TEST(AfxWinMain, ExitStatusIsTheExitCodeOfTheRun) {
  for (int code : {0, 1, 2}) {
    // A new object for each code, so no state of the previous run can supply the result.
    RecordingApp app;
    app.exitCode = code;
    char line[] = "";
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, line, 1), code);
  }
}

TEST(AfxWinMain, ASuccessfulInitInstanceRunsTheThread) {
  RecordingApp app;
  app.initResult = TRUE;
  char line[] = "";
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, line, 1), 42);
  EXPECT_TRUE(app.ran);
}

TEST(AfxWinMain, KeepsAGivenApplicationNameAndFillsANullOne) {
  char line[] = "";
  {
    RecordingApp app("Named");
    AfxWinMain(nullptr, nullptr, line, 1);
    EXPECT_STREQ(app.m_pszAppName, "Named");
  }
  // The named object's block has closed by now, so this is again the only application object.
  RecordingApp app;
  AfxWinMain(nullptr, nullptr, line, 1);
  ASSERT_NE(app.m_pszAppName, nullptr);
}

TEST(CWinApp, TheMainWindowIsWhatTheProgramSet) {
  RecordingApp app;
  EXPECT_EQ(app.GetMainWnd(), nullptr);
  CWnd* const pWnd = reinterpret_cast<CWnd*>(&app);  // any address: the framework only reports it
  app.m_pMainWnd = pWnd;
  EXPECT_EQ(app.GetMainWnd(), pWnd);
}

TEST(CWinApp, RoutesTheHelpCommandToOnHelp) {
  RecordingApp app;
  // Starts at -1 so that the 0 checked below must have been written by the dispatch.
  LRESULT result = -1;
  EXPECT_TRUE(app.DispatchMappedMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0, &result));
  EXPECT_EQ(result, 0);
  // The high word of wParam is the notification code: the same id with code 1 is not the help
  // command and stays unhandled.
  EXPECT_FALSE(app.DispatchMappedMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 1), 0, nullptr));
  EXPECT_FALSE(app.DispatchMappedMessage(WM_COMMAND, MAKEWPARAM(ID_HELP + 1, 0), 0, nullptr));
}

TEST(AfxGetApp, IsTheLiveApplicationObject) {
  {
    RecordingApp app;
    EXPECT_EQ(AfxGetApp(), &app);
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
}

}  // namespace
