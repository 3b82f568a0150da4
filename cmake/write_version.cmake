# Run at every build (cmake -P): writes OUTPUT, the header with the program's version
# and the git revision of SOURCE_DIR, rewriting it only when one of them changed, so
# that an unchanged revision rebuilds nothing. Outside a git checkout (a source
# tarball) the revision is empty.
set(revision "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  # The checkout may belong to another user (CI running as root); only reading here.
  execute_process(
    COMMAND "${GIT}" -c "safe.directory=${SOURCE_DIR}" -C "${SOURCE_DIR}"
            rev-parse --short=12 HEAD
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(revision "")
  else()
    execute_process(
      COMMAND "${GIT}" -c "safe.directory=${SOURCE_DIR}" -C "${SOURCE_DIR}"
              diff-index --quiet HEAD --
      RESULT_VARIABLE dirty ERROR_QUIET)
    if(dirty)
      string(APPEND revision "-dirty")
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT [[
// Written by cmake/write_version.cmake at build time; do not edit.
#pragma once
#define VELMAR_VERSION "@VERSION@"
#define VELMAR_REVISION "@revision@"
]] @ONLY)
