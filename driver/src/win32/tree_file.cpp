// SPDX-License-Identifier: MIT
// A card tree's files on Windows: opened with CreateFileW (see kernel_path.h) for sharing with every other user of
// the tree (the Linux side of a virtual card included), checked for their kind with GetFileType
// and their attributes, and, in a tree other than "/", for where they really lie: a file that
// resolves outside the tree (through a link of the tree) is refused.
#include <windows.h>

#include <algorithm>
#include <functional>

#include "driver/tree_io.h"
#include "final_path.h"
#include "kernel_path.h"
#include "tree_kinds.h"
#include "win32_open.h"

namespace mx::driver {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How a file is named in a refusal, as the Linux build names it where the two have the kind.
const char* KindName(DWORD type, DWORD attributes) {
  switch (type) {
    case FILE_TYPE_DISK: return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "a directory" : "a regular file";
    case FILE_TYPE_PIPE: return "a FIFO";
    case FILE_TYPE_CHAR: return "a character device";
    default: return "of an unknown kind";
  }
}

bool IsKind(DWORD type, DWORD attributes, TreeFileKind kind) {
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  switch (kind) {
    case TreeFileKind::Attribute: return type == FILE_TYPE_DISK && !directory;
    case TreeFileKind::InterruptDevice: return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
    case TreeFileKind::Directory: return type == FILE_TYPE_DISK && directory;
    case TreeFileKind::Any: return true;
  }
  return false;
}

DWORD AccessFor(TreeAccess access) {
  switch (access) {
    case TreeAccess::Read: return GENERIC_READ;  // of a directory: its listing
    case TreeAccess::Write: return GENERIC_WRITE;
    case TreeAccess::ReadWrite: return GENERIC_READ | GENERIC_WRITE;
    case TreeAccess::Look: return FILE_READ_ATTRIBUTES;
  }
  return 0;
}

// For the reasons given: what the code page cannot hold shows as '?'.
std::string Narrow(const std::wstring& text) {
  std::string narrow(text.size() * 4, '\0');
  const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                           narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(std::max(length, 0)));
  return narrow;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string SystemReason() { return SystemReason(static_cast<int>(::GetLastError())); }

std::string SystemReason(int error) {
  char buffer[256];
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, buffer, sizeof buffer, nullptr);
  if (length == 0) return "system error " + std::to_string(static_cast<DWORD>(error));
  return Trimmed(std::string(buffer, length));
}

std::wstring FinalPathOf(HANDLE file) {
  // Asked with too small a buffer, the call gives the size it needs; a path may be as long as
  // an extended-length one.
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.assign(length, L'\0');
  }
  return std::wstring();
}

bool LiesWithin(const std::wstring& path, const std::wstring& root) {
  if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == L'\\' || root.back() == L'\\';
}

Win32Handle OpenInTree(const Sysroot& sysroot, const std::string& path, DWORD access, DWORD flags, TreeFileKind kind,
                       Refusal& why, TreeFileInfo* info) {
  const std::string root = sysroot.root();
  if (sysroot.confined() && path.compare(0, root.size(), root) != 0) {
    why = {"Cannot open " + path + ": not inside " + root, path, ERROR_PATH_NOT_FOUND};
    return Win32Handle();
  }
  // A directory opens only with backup semantics; nothing here may block on a FIFO (kernel32
  // opens one without waiting for a writer, and reads are made only once its kind is known).
  if (kind == TreeFileKind::Directory || kind == TreeFileKind::Any) flags |= FILE_FLAG_BACKUP_SEMANTICS;
  Win32Handle file(::CreateFileW(KernelPath(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    why = {"Cannot open " + path + ": " + SystemReason(static_cast<int>(error)), path, static_cast<int>(error)};
    return file;
  }
  const DWORD type = ::GetFileType(file.get());
  // The attributes and size alone: the file information with volume serial and index costs
  // Wine a look at the mount table, a millisecond on each file of a scan.
  FILE_STANDARD_INFO standard{};
  FILE_BASIC_INFO basic{};
  if (type == FILE_TYPE_DISK && !(::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) &&
                                  (info == nullptr || ::GetFileInformationByHandleEx(file.get(), FileStandardInfo,
                                                                                     &standard, sizeof standard)))) {
    const int error = static_cast<int>(::GetLastError());
    why = {"Cannot look at " + path + ": " + SystemReason(error), path, error};
    return Win32Handle();
  }
  if (!IsKind(type, basic.FileAttributes, kind)) {
    why = {path + ": " + KindName(type, basic.FileAttributes) + ", " + ExpectedKindText(kind) + "; refused", path};
    return Win32Handle();
  }
  if (sysroot.confined()) {
    const std::wstring resolved = FinalPathOf(file.get());
    if (!LiesWithin(resolved, sysroot.ResolvedRoot())) {
      why = path + ": leads out of " + root + (resolved.empty() ? std::string() : " (to " + Narrow(resolved) + ")") +
            "; refused";
      return Win32Handle();
    }
  }
  if (info != nullptr) {
    info->size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    info->characterDevice = type == FILE_TYPE_CHAR;
  }
  return file;
}

TreeHandle OpenTreeFile(const Sysroot& sysroot, const std::string& path, TreeAccess access, TreeFileKind kind,
                        Refusal& why, TreeFileInfo* info) {
  return OpenInTree(sysroot, path, AccessFor(access), 0, kind, why, info);
}

std::optional<std::uint64_t> TreeFileSize(const TreeHandle& file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

namespace {

// A positioned transfer on a handle opened for synchronous use, as pread and pwrite are.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

std::int64_t Moved(BOOL done, DWORD moved) {
  if (done) return moved;
  const DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF) return 0;  // a read at or past the end
  return -std::int64_t{error};
}

}  // namespace

std::int64_t ReadTreeAt(const TreeHandle& file, std::uint64_t offset, void* buffer, std::size_t size) {
  OVERLAPPED at = At(offset);
  DWORD moved = 0;
  const BOOL done = ::ReadFile(file.get(), buffer, static_cast<DWORD>(size), &moved, &at);
  return Moved(done, moved);
}

std::int64_t WriteTreeAt(const TreeHandle& file, std::uint64_t offset, const void* buffer, std::size_t size) {
  OVERLAPPED at = At(offset);
  DWORD moved = 0;
  const BOOL done = ::WriteFile(file.get(), buffer, static_cast<DWORD>(size), &moved, &at);
  return Moved(done, moved);
}

std::optional<std::vector<std::string>> ListTreeDirectory(const Sysroot& sysroot, const std::string& path,
                                                          Refusal& why) {
  Win32Handle dir = OpenInTree(sysroot, path, FILE_LIST_DIRECTORY, 0, TreeFileKind::Directory, why, nullptr);
  if (!dir.valid()) return std::nullopt;
  return ListOpenedDirectory(dir, path, why);
}

std::optional<std::vector<std::string>> ListOpenedDirectory(const Win32Handle& dir, const std::string& path,
                                                            Refusal& why) {
  std::vector<std::string> names;
  if (!ForEachEntry(dir, path, why, [&](std::string_view name, std::uint64_t) { names.emplace_back(name); })) {
    return std::nullopt;
  }
  return names;
}

// Listed through the handle that was checked, so that the directory listed is the one checked.
bool ForEachEntry(const Win32Handle& dir, const std::string& path, Refusal& why,
                  const std::function<void(std::string_view name, std::uint64_t id)>& each) {
  alignas(8) unsigned char buffer[16384];
  FILE_INFO_BY_HANDLE_CLASS part = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(dir.get(), part, buffer, sizeof buffer)) {
      if (::GetLastError() == ERROR_NO_MORE_FILES) break;
      const int error = static_cast<int>(::GetLastError());
      why = {"Cannot list " + path + ": " + SystemReason(error), path, error};
      return false;
    }
    part = FileIdBothDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      const int wide = static_cast<int>(entry->FileNameLength / sizeof(WCHAR));
      char name[MAX_PATH * 4];
      // In the code page the tree's paths are in (KernelPath), so that every name listed can be opened; a
      // letter the code page lacks becomes '?', never a look-alike that names another entry.
      const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, entry->FileName, wide, name, sizeof name,
                                               nullptr, nullptr);
      const std::string_view text(name, static_cast<std::size_t>(std::max(length, 0)));
      if (length > 0 && text != "." && text != "..") each(text, static_cast<std::uint64_t>(entry->FileId.QuadPart));
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return true;
}

std::optional<std::string> ReadTextFile(const Sysroot& sysroot, const std::string& path, Refusal& why,
                                        std::size_t limit) {
  Win32Handle file = OpenInTree(sysroot, path, GENERIC_READ, 0, TreeFileKind::Attribute, why, nullptr);
  if (!file.valid()) return std::nullopt;
  std::string text;
  char buffer[512];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      const int error = static_cast<int>(::GetLastError());
      why = {"Cannot read " + path + ": " + SystemReason(error), path, error};
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, got);
    if (text.size() > limit) {
      why = {"Cannot read " + path + ": longer than " + std::to_string(limit) + " bytes", path};
      return std::nullopt;
    }
    // A file on disk gives all it holds at once: a short read has met the end.
    if (got < sizeof buffer) break;
  }
  return text;
}

}  // namespace mx::driver
