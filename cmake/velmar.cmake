# velmar_test(NAME SOURCES a_test.cc ... LIBS lib ... [EXCLUDE Suite.Case ...]): one
# GoogleTest executable whose cases CTest lists one by one, without the EXCLUDEd ones
# (cases a platform cannot run; the caller says why). Nothing when BUILD_TESTING is off.
function(velmar_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXCLUDE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(filter)
  if(ARG_EXCLUDE)
    list(JOIN ARG_EXCLUDE ":" excluded)
    set(filter TEST_FILTER "-${excluded}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES TIMEOUT 120)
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
