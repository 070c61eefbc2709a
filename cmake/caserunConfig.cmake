# The caserun package: the case runner library (caserun::runner, on caserun::platform) and
# caserun_discover_tests.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/caserunTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/caserun_discover_tests.cmake")
