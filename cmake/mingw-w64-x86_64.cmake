# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::mutex need). The libraries come from scripts/windows-deps: its
# prefix is named by VELMAR_WINDOWS_DEPS, in the environment or the cache. Programs are
# linked statically, so velmar-harvest.exe needs no DLL beside it, and tests run
# through Wine (scripts/wine-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT VELMAR_WINDOWS_DEPS AND DEFINED ENV{VELMAR_WINDOWS_DEPS})
  set(VELMAR_WINDOWS_DEPS "$ENV{VELMAR_WINDOWS_DEPS}" CACHE PATH
      "Prefix of the Windows libraries built by scripts/windows-deps")
endif()
# try_compile projects read this file again and see only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMAR_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(VELMAR_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VELMAR_WINDOWS_DEPS}")
  # pkg-config reads only the Windows libraries' files, never the host's, and gives
  # the flags of static linking (a static libcurl needs ws2_32, crypt32, ...).
  set(ENV{PKG_CONFIG_LIBDIR}
      "${VELMAR_WINDOWS_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(PKG_CONFIG_ARGN --static CACHE STRING "")
endif()
# Qt for Windows is cross-built: its moc, rcc and uic are the host's (qt6-base-dev, the
# same version), found through these.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QT_HOST_PATH QT_HOST_PATH_CMAKE_DIR)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes libstdc++, libgcc, winpthread and zlib from their archives; the
# executables then need only the DLLs every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
