// SPDX-License-Identifier: MIT
// Files that are not what a profile file should be: reads give the default or what the lines
// say, never a crash or a hang; a write succeeds and keeps the other entries, or fails and
// changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <functional>
#include <random>
#include <string>

#include "test_files.h"

namespace {

using namespace std::string_literals;
using mx::test::ReadFile;
using mx::test::TempDir;
using mx::test::WriteFile;

// Feeds malformed files to the profile functions and compares what is read, and what the file
// holds, before and after a write. Each row of kCases builds its file in a fresh directory and
// states the expected results; under Wine a matching row of kWineInputReads replaces one of them.
// Read offers the function only 4 bytes of its buffer, so a result has at most three characters: a
// value of a million '4' reads as "444". Two more tests cover a file of 120000 sections and, on
// Linux, one that may not be read.
std::string Read(const std::string& path, const char* section, const char* key) {
  std::string buffer(64, '\0');
  const DWORD length = GetPrivateProfileStringA(section, key, "0", buffer.data(), 4, path.c_str());
  buffer.resize(length);
  return buffer;
}

// The fixed seed gives the same bytes in each run with the same standard library, so a failure can
// be repeated.
std::string RandomBytes(std::size_t count) {
  std::mt19937 generator(20240229);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

std::string ManySections(int count) {
  std::string text;
  for (int s = 0; s < count; ++s) text += "[S" + std::to_string(s) + "]\nkey=value number " + std::to_string(s) + "\n";
  return text;
}

struct BadInputCase {
  const char* what;
  std::function<void(const std::string& path)> make;
  const char* typRead;    // what Karte/Typ reads as
  bool writeSucceeds;     // writing Karte/Typ=5
  const char* inputRead;  // what Quelle/Input reads as, before and after the write
};

// clang-format off
const BadInputCase kCases[] = {
    {"binary bytes", [](const std::string& p) { WriteFile(p, RandomBytes(256 * 1024) + "\n[Quelle]\nInput=2\n"); },
     "0", true, "2"},
    {"nothing but NUL bytes", [](const std::string& p) { WriteFile(p, std::string(4096, '\0')); }, "0", true, "0"},
    {"NUL bytes between lines",
     [](const std::string& p) { WriteFile(p, "[Karte]\nTyp=7\0\0\0\n[Quelle]\0Input=3\n"s); }, "7", true, "3"},
    {"several megabytes",
     [](const std::string& p) { WriteFile(p, ManySections(120000) + "[Karte]\nTyp=8\n[Quelle]\nInput=1\n"); }, "8",
     true, "1"},
    {"a line of a megabyte",
     [](const std::string& p) {
       // The long line stands ahead of Typ, so the reader must get past all of it; Input's value
       // is "1" and a megabyte of 'y', of which three characters come back.
       WriteFile(p, "[Karte]\nLong=" + std::string(1 << 20, 'x') + "\nTyp=6\n[Quelle]\nInput=1" + std::string(1 << 20, 'y'));
     },
     "6", true, "1yy"},
    {"a megabyte without any line end",
     [](const std::string& p) { WriteFile(p, "[Quelle]\nInput=" + std::string(1 << 20, '4')); }, "0", true, "444"},
    {"no final line end", [](const std::string& p) { WriteFile(p, "[Karte]\nTyp=9\n[Quelle]\nInput=3"); }, "9", true,
     "3"},
    {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }, "0", false, "0"},
#if !defined(_WIN32)
    {"a fifo", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "0", false, "0"},
#endif
};
// clang-format on

// Under Wine the rows meet Wine's kernel32; where it reads otherwise, its result and the reason
// (todo_wine, as Wine's own tests mark theirs).
struct WineInputRead {
  const char* what;  // the row of kCases
  const char* why;
  const char* inputRead;
};
[[maybe_unused]] const WineInputRead kWineInputReads[] = {
    {"NUL bytes between lines", "Wine ends a line at a NUL byte and drops the rest of it, \"Input=3\" too", "0"},
};

const WineInputRead* WineRowFor(const char* what) {
#if defined(_WIN32)
  // Only Wine's ntdll exports this function, so on real Windows the lookup gives null and the rows
  // keep their own results.
  if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr) return nullptr;
  for (const WineInputRead& row : kWineInputReads)
    if (std::string(row.what) == what) return &row;
#else
  (void)what;
#endif
  return nullptr;
}

TEST(ProfileBadInputTest, ReadsGiveTheDefaultOrTheLinesAndWritesKeepOrChangeNothing) {
  for (const BadInputCase& row : kCases) {
    // A copy, because the table is const and the Wine result and the longer label are put into it.
    BadInputCase c = row;
    const WineInputRead* wine = WineRowFor(row.what);
    const std::string what = wine != nullptr ? std::string(row.what) + " (todo_wine: " + wine->why + ")" : row.what;
    if (wine != nullptr) c.inputRead = wine->inputRead;
    // c.what now points into the local string what, which lives as long as this round of the loop.
    c.what = what.c_str();
    TempDir dir;
    const std::string path = dir / "mx.ini";
    c.make(path);
    const std::optional<std::string> before = ReadFile(path);
    // The type is taken from the path itself, without following a link; a directory or fifo
    // replaced by a plain file shows here even if the contents compare equal.
    const std::filesystem::file_type typeBefore = std::filesystem::symlink_status(path).type();
    EXPECT_EQ(Read(path, "Karte", "Typ"), c.typRead) << c.what;
    EXPECT_EQ(Read(path, "Quelle", "Input"), c.inputRead) << c.what;
    EXPECT_EQ(WritePrivateProfileStringA("Karte", "Typ", "5", path.c_str()), c.writeSucceeds ? TRUE : FALSE) << c.what;
    if (c.writeSucceeds) {
      EXPECT_EQ(Read(path, "Karte", "Typ"), "5") << c.what;
    } else {
      EXPECT_EQ(ReadFile(path), before) << c.what;
      EXPECT_EQ(std::filesystem::symlink_status(path).type(), typeBefore) << c.what;
    }
    // Runs for failed writes too: Quelle/Input must read the same whether or not Karte/Typ was
    // written.
    EXPECT_EQ(Read(path, "Quelle", "Input"), c.inputRead) << c.what << ", after the write";
  }
}

TEST(ProfileBadInputTest, RewriteOfAVeryLargeFileKeepsEverySection) {
  TempDir dir;
  const std::string path = dir / "mx.ini";
  WriteFile(path, ManySections(120000));
  ASSERT_TRUE(WritePrivateProfileStringA("Karte", "Typ", "5", path.c_str()));
  std::string names(4u << 20, '\0');
  const DWORD length =
      GetPrivateProfileStringA(nullptr, nullptr, "", names.data(), static_cast<DWORD>(names.size()), path.c_str());
  names.resize(length);
  EXPECT_EQ(std::count(names.begin(), names.end(), '\0'), 120001);
  EXPECT_EQ(names.substr(0, 6), "S0\0S1\0"s);
  EXPECT_EQ(names.substr(names.size() - 6), "Karte\0"s);
}

// What a read leaves in the last error tells a file that is missing (the defaults are meant)
// from one that is there but cannot be read, as Windows' profile functions tell them apart.
struct LastErrorCase {
  const char* what;
  const char* name;  // Windows takes '/' as a separator, too
  std::function<void(const std::string& path)> make;
  const char* typRead;
  DWORD lastError;
};

// clang-format off
const LastErrorCase kLastErrorCases[] = {
    {"no file", "mx.ini", [](const std::string&) {}, "0", ERROR_FILE_NOT_FOUND},
    {"no directory", "missing/mx.ini", [](const std::string&) {}, "0", ERROR_PATH_NOT_FOUND},
    {"a directory", "mx.ini", [](const std::string& p) { std::filesystem::create_directory(p); }, "0", ERROR_ACCESS_DENIED},
    {"a readable file", "mx.ini", [](const std::string& p) { WriteFile(p, "[Karte]\nTyp=7\n"); }, "7", ERROR_SUCCESS},
    {"a readable file without the key", "mx.ini", [](const std::string& p) { WriteFile(p, "[Quelle]\nInput=2\n"); }, "0",
     ERROR_SUCCESS},
};
// clang-format on

TEST(ProfileBadInputTest, TheLastErrorOfAReadTellsAMissingFileFromOneThatCannotBeRead) {
  for (const LastErrorCase& c : kLastErrorCases) {
    TempDir dir;
    const std::string path = dir / c.name;
    c.make(path);
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(Read(path, "Karte", "Typ"), c.typRead) << c.what;
    EXPECT_EQ(GetLastError(), c.lastError) << c.what;
  }
}

// File modes and a second user: Linux only.
#if !defined(_WIN32)
TEST(ProfileBadInputTest, UnreadableFileReadsAsTheDefaultAndIsNotWritten) {
  TempDir dir;
  const std::string path = dir / "mx.ini";
  WriteFile(path, "[Karte]\nTyp=7\n");
  chmod(path.c_str(), 0222);        // anyone may write it, nobody may read it
  chmod(dir.path().c_str(), 0777);  // the directory is no obstacle; the file is
  EXPECT_EQ(mx::test::RunUnprivileged([&] {
              char buffer[4];
              GetPrivateProfileStringA("Karte", "Typ", "0", buffer, sizeof buffer, path.c_str());
              if (std::string(buffer) != "0") return 1;
              return WritePrivateProfileStringA("Karte", "Typ", "5", path.c_str()) ? 2 : 0;
            }),
            0);
  chmod(path.c_str(), 0644);
  EXPECT_EQ(ReadFile(path), "[Karte]\nTyp=7\n");
}

// A file past 16 MiB is no settings file: refused as one that cannot be read, before a byte of
// it is read, and never rewritten; up to the limit it is read as any other, and a write that
// would take it past the limit fails.
TEST(ProfileBadInputTest, AFilePastSixteenMebibytesIsRefusedAsUnreadableAndNotWritten) {
  TempDir dir;
  const std::string path = dir / "mx.ini";
  const std::string entries = "[Karte]\nTyp=7\n";
  const std::size_t limit = 16u << 20;
  struct Case {
    const char* what;
    std::size_t size;  // the entries, then NUL bytes to this size
    const char* typRead;
    DWORD lastError;
  };
  const Case cases[] = {
      {"at the limit", limit, "7", ERROR_SUCCESS},
      {"a byte past it", limit + 1, "0", ERROR_FILE_TOO_LARGE},
      {"a sparse file of 1 GiB", std::size_t{1} << 30, "0", ERROR_FILE_TOO_LARGE},
  };
  for (const Case& c : cases) {
    WriteFile(path, entries);
    std::filesystem::resize_file(path, c.size);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Read(path, "Karte", "Typ"), c.typRead) << c.what;
    EXPECT_EQ(GetLastError(), c.lastError) << c.what;
    // At the limit, the new entry would take the file past it.
    EXPECT_FALSE(WritePrivateProfileStringA("Quelle", "Input", "1", path.c_str())) << c.what;
    EXPECT_EQ(std::filesystem::file_size(path), c.size) << c.what;
  }
}

// The parse takes a small multiple of the file, so that a file of line ends or NUL bytes of
// 10 MB reads under an address-space limit of 64 MiB beyond the process's own (it took 1.7 GB).
// The sanitizers reserve far more address space than that for themselves.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(ProfileBadInputTest, TenMegabytesOfLineEndsOrNulBytesReadWithinSixtyFourMebibytesMore) {
  TempDir dir;
  const std::string path = dir / "mx.ini";
  for (const char filler : {'\n', '\0'}) {
    WriteFile(path, std::string(10'000'000, filler) + "[Karte]\nTyp=7\n");
    EXPECT_EQ(mx::test::RunInChild([&] {
                std::ifstream status("/proc/self/status");
                std::string field;
                std::size_t kib = 0;
                while (status >> field && field != "VmSize:") {
                }
                status >> kib;
                const rlim_t bytes = (kib << 10) + (64u << 20);
                const rlimit limit{bytes, bytes};
                if (setrlimit(RLIMIT_AS, &limit) != 0) return 99;
                if (Read(path, "Karte", "Typ") != "7") return 1;
                return WritePrivateProfileStringA("Quelle", "Input", "1", path.c_str()) ? 0 : 2;
              }),
              0)
        << (filler == '\n' ? "line ends" : "NUL bytes");
  }
}
#endif

// Another user's file of mode 0600, and a process out of descriptors: the file is there, so
// the read says it could not be made rather than that the file is missing.
TEST(ProfileBadInputTest, TheLastErrorNamesAFileOfAnotherUserAndAProcessOutOfDescriptors) {
  TempDir dir;
  const std::string path = dir / "mx.ini";
  WriteFile(path, "[Karte]\nTyp=7\n");
  chmod(path.c_str(), 0600);
  const auto readError = [&] {
    SetLastError(ERROR_SUCCESS);
    char buffer[4];
    GetPrivateProfileStringA("Karte", "Typ", "0", buffer, sizeof buffer, path.c_str());
    return std::string(buffer) == "0" ? static_cast<int>(GetLastError()) : 100;
  };
  EXPECT_EQ(mx::test::RunUnprivileged(readError), ERROR_ACCESS_DENIED);
  EXPECT_EQ(mx::test::RunInChild([&] {
              const int lowest = dup(0);  // the next open takes this descriptor: allow none beyond
              close(lowest);
              const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
              if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 99;
              return readError();
            }),
            ERROR_TOO_MANY_OPEN_FILES);
}
#endif

}  // namespace
