# The caserun package: the case runner library (caserun::runner, on caserun::platform), the
# default entry caserun::main, and caserun_discover_tests.
include(CMakeFindDependencyMacro)
find_dependency(Threads)

# The terminal-capability library the platform library links, found again on this machine (the
# build that made the package may have had it elsewhere).
if(NOT WIN32 AND NOT TARGET caserun::tinfo)
  find_library(CASERUN_TINFO_LIBRARY NAMES tinfo ncursesw ncurses)
  if(NOT CASERUN_TINFO_LIBRARY)
    set(caserun_FOUND FALSE)
    set(caserun_NOT_FOUND_MESSAGE "caserun needs the terminfo library (libtinfo, or ncurses), which was not found")
    return()
  endif()
  add_library(caserun::tinfo UNKNOWN IMPORTED)
  set_target_properties(caserun::tinfo PROPERTIES IMPORTED_LOCATION "${CASERUN_TINFO_LIBRARY}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/caserunTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/caserun_discover_tests.cmake")
