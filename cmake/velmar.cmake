# What every discovered test case gets. Listing a test's cases may wait for a fresh Wine
# prefix or a busy machine, and that must never fail the run: the bound only catches a
# hang. Under Wine (the Windows build's tests) each case starts a Windows process, much
# heavier than a native one, so each counts as two processors for ctest -j.
set(VELMAR_DISCOVERY_TIMEOUT 600)
if(CMAKE_CROSSCOMPILING)
  set(VELMAR_TEST_PROPERTIES TIMEOUT 300 PROCESSORS 2)
else()
  set(VELMAR_TEST_PROPERTIES TIMEOUT 120)
endif()
# Cases that start a Chromium of their own: a few at a time, so that ctest -j$(nproc)
# does not starve them (a busy Chromium answers its pipe late, and the tests' waits
# are for it).
set(VELMAR_BROWSER_TEST_PROPERTIES TIMEOUT 180 PROCESSORS 3)

# velmar_test(NAME SOURCES a_test.cc ... LIBS lib ... [EXCLUDE Suite.Case ...]
#             [BROWSER Suite.Case ...]): one GoogleTest executable whose cases CTest
# lists one by one, without the EXCLUDEd ones (cases a platform cannot run; the caller
# says why). BROWSER names the cases that start a Chromium; they get
# VELMAR_BROWSER_TEST_PROPERTIES. Nothing when BUILD_TESTING is off.
function(velmar_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXCLUDE;BROWSER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  velmar_discover_tests(${name} EXCLUDE ${ARG_EXCLUDE} BROWSER ${ARG_BROWSER})
endfunction()

# velmar_discover_tests(TARGET [EXCLUDE Suite.Case ...] [BROWSER Suite.Case ...]
#                       [PROPERTIES name value ...]): the cases of the GoogleTest
# executable TARGET as CTest tests, as velmar_test says; PROPERTIES go to every case.
function(velmar_discover_tests name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;BROWSER;PROPERTIES" ${ARGN})
  set(everyday ${ARG_EXCLUDE} ${ARG_BROWSER})
  set(filter)
  if(everyday)
    list(JOIN everyday ":" excluded)
    set(filter TEST_FILTER "-${excluded}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${VELMAR_DISCOVERY_TIMEOUT} ${filter}
    PROPERTIES ${VELMAR_TEST_PROPERTIES} ${ARG_PROPERTIES})
  if(ARG_BROWSER)
    set(browser ${ARG_BROWSER})
    if(ARG_EXCLUDE)
      list(REMOVE_ITEM browser ${ARG_EXCLUDE})
    endif()
    list(JOIN browser ":" chosen)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${VELMAR_DISCOVERY_TIMEOUT}
      TEST_FILTER "${chosen}"
      PROPERTIES ${VELMAR_BROWSER_TEST_PROPERTIES} ${ARG_PROPERTIES})
  endif()
endfunction()

# velmar_man_page(TARGET NAME_LINE [INCLUDE]): section 1 manual page for the program
# TARGET, made from its own --help and --version by help2man when that is there
# (scripts/install-deps build installs it), with the sections of the help2man include
# file INCLUDE when given, and installed.
function(velmar_man_page target name_line)
  set(include)
  set(include_file)
  if(ARGC GREATER 2)
    set(include --include=${ARGV2})
    set(include_file ${ARGV2})
  endif()
  # help2man runs the program: a cross-built one does not run here.
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  find_program(HELP2MAN help2man)
  if(NOT HELP2MAN)
    message(STATUS "help2man not found: no manual page for ${target}")
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${HELP2MAN} --no-info --section=1 --name=${name_line} ${include}
            --output=${page} $<TARGET_FILE:${target}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${target} ${include_file}
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
