// SPDX-License-Identifier: MIT
// A process that writes the settings, for the process-fault tests. The settings file is the
// program's own "mx.ini" (XDG_CONFIG_HOME decides where):
//   settings_writer count ID N   writes Writers/wID = 1..N, and after each the program's two keys
//                                through the settings store; exit status 1 if any write failed
//   settings_writer endless      rewrites Writers/counter with rising numbers until it is killed
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/ini_settings.h"

namespace {

constexpr char kFile[] = "mx.ini";

int WriteCounted(const std::string& id, long count) {
  CIniSettings settings;
  const std::string key = "w" + id;
  bool ok = true;
  for (long i = 1; i <= count; ++i) {
    ok = WritePrivateProfileStringA("Writers", key.c_str(), std::to_string(i).c_str(), kFile) != FALSE && ok;
    ok = (i % 2 == 0 ? settings.WriteCard(static_cast<int>(i % 16)) : settings.WriteInput(static_cast<int>(i % 4))) &&
         ok;
  }
  return ok ? 0 : 1;
}

[[noreturn]] void WriteEndlessly() {
  for (long i = 1;; ++i) WritePrivateProfileStringA("Writers", "counter", std::to_string(i).c_str(), kFile);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "count") == 0) return WriteCounted(argv[2], std::atol(argv[3]));
  if (argc == 2 && std::strcmp(argv[1], "endless") == 0) WriteEndlessly();
  return 2;
}
