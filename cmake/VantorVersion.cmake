# The suite's version, as every program's --version prints it.
#
# Included from the project: VANTOR_VERSION, when given (the Debian build
# passes the package's version), is used as it is; otherwise the version is
# read from git at every build, <project version>+git<commits>.<hash>, so it
# grows with every commit; without git it is the project version. The
# version lands in one generated source file of Vantor::Version, rewritten
# only when it changes, so a new commit recompiles one file.
#
# Run as a script (cmake -P) it writes that file: -DOUT= -DSOURCE_DIR=
# -DBASE= [-DFIXED=].
if(CMAKE_SCRIPT_MODE_FILE)
  set(version "${FIXED}")
  if(version STREQUAL "")
    set(version "${BASE}")
    find_program(git git)
    if(git)
      execute_process(COMMAND "${git}" -C "${SOURCE_DIR}" rev-list --count HEAD
        OUTPUT_VARIABLE count RESULT_VARIABLE rc1 OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND "${git}" -C "${SOURCE_DIR}" rev-parse --short=8 HEAD
        OUTPUT_VARIABLE hash RESULT_VARIABLE rc2 OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(rc1 EQUAL 0 AND rc2 EQUAL 0 AND count AND hash)
        set(version "${BASE}+git${count}.${hash}")
      endif()
    endif()
  endif()
  set(text "// Generated at build time by cmake/VantorVersion.cmake.\n#include \"host/version.h\"\n\nnamespace host {\nconst char* Version() { return \"${version}\"; }\n} // namespace host\n")
  if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${OUT}" "${text}")
  endif()
  return()
endif()

set(VANTOR_VERSION "" CACHE STRING "The version programs print (default: from git, else ${PROJECT_VERSION})")
set(_vantor_version_cpp "${CMAKE_BINARY_DIR}/generated/version.cpp")
add_custom_target(vantor_version_stamp
  COMMAND "${CMAKE_COMMAND}" -DOUT=${_vantor_version_cpp} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DBASE=${PROJECT_VERSION} -DFIXED=${VANTOR_VERSION} -P ${CMAKE_CURRENT_LIST_FILE}
  BYPRODUCTS "${_vantor_version_cpp}"
  COMMENT ""
  VERBATIM)
# The first configure writes the file, so the library has a source at once.
execute_process(COMMAND "${CMAKE_COMMAND}" -DOUT=${_vantor_version_cpp} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
  -DBASE=${PROJECT_VERSION} -DFIXED=${VANTOR_VERSION} -P ${CMAKE_CURRENT_LIST_FILE})

add_library(vantor_version STATIC "${_vantor_version_cpp}" "${CMAKE_SOURCE_DIR}/host/src/versionoption.cpp")
add_library(Vantor::Version ALIAS vantor_version)
add_dependencies(vantor_version vantor_version_stamp)
target_include_directories(vantor_version PUBLIC ${CMAKE_SOURCE_DIR}/host/include)
