# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, so std::thread and std::mutex work), linking everything statically so
# that the exe runs with no DLL beside it. The dependencies come from
# PAKSMITH_WINDOWS_DEPS (built by scripts/windows_deps.sh) and the mingw
# sysroot; nothing of the build machine's own libraries is looked at.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PAKSMITH_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PAKSMITH_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PAKSMITH_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PAKSMITH_MINGW}-windres)

if(NOT PAKSMITH_WINDOWS_DEPS)
  set(PAKSMITH_WINDOWS_DEPS "$ENV{PAKSMITH_WINDOWS_DEPS}")
endif()
# CMake reads this file again for every test compile; they must see the same.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PAKSMITH_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${PAKSMITH_MINGW} ${PAKSMITH_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only the .pc files of the cross-built dependencies.
if(PAKSMITH_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${PAKSMITH_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# Static libraries only: the mingw sysroot holds zlib as libz.a and as the
# DLL's import library libz.dll.a, which must not win.
set(ZLIB_USE_STATIC_LIBS ON)
set(ZLIB_LIBRARY /usr/${PAKSMITH_MINGW}/lib/libz.a CACHE FILEPATH "zlib of the mingw sysroot, static")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests run the exes through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine64 CACHE FILEPATH "Runs the Windows test programs")
