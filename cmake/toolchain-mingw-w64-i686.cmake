# SPDX-License-Identifier: MIT
# 32-bit Windows with Debian's MinGW-w64 compilers (packages g++-mingw-w64-i686-posix and
# binutils-mingw-w64-i686). The -posix variant brings std::thread and std::mutex. Programs link
# the C and C++ run-times in, so muxaphon.exe needs no DLL beside it; they run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MUXAPHON_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MUXAPHON_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MUXAPHON_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MUXAPHON_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MUXAPHON_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs (and GoogleTest's discovery) run through Wine, in the build tree's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")

# windres's preprocessor lists the resource script's includes (resource ids, texts, the card list
# written from the card profile table) in a depfile, so that a changed include rebuilds the
# resources.
set(CMAKE_DEPFILE_FLAGS_RC
    "--preprocessor-arg=-MD --preprocessor-arg=-MT --preprocessor-arg=<OBJECT> --preprocessor-arg=-MF --preprocessor-arg=<DEP_FILE>")
