# Cross build for 64-bit Windows with MinGW-w64, the tests run under Wine.
#
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake
#
# GoogleTest for the target is looked for in <build>/mingw-deps/gtest (scripts/test-windows.sh
# builds it there from Debian's source package) unless GTest_DIR is given.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The "posix" flavour of the compilers: its C++ library has std::thread and std::mutex.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# No runtime DLLs to ship or to find under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages only from the target's root or from an explicit <Package>_DIR: the host's GTest
# must never be picked up.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(_mingw_deps "${CMAKE_BINARY_DIR}/mingw-deps")
# Checks that compile a test project read this file too; they need none of the packages.
set(_mingw_top_level TRUE)
if(CMAKE_BINARY_DIR MATCHES "/CMakeFiles/")
  set(_mingw_top_level FALSE)
endif()

# nlohmann_json is header-only, but its host package config points at /usr/include, which would
# put the host's C library headers in front of the target's. A private prefix holding only the
# nlohmann headers and a copy of the config avoids that.
set(_nlohmann_config /usr/share/cmake/nlohmann_json)
if(_mingw_top_level AND NOT DEFINED nlohmann_json_DIR AND EXISTS "${_nlohmann_config}/nlohmann_jsonConfig.cmake"
   AND EXISTS /usr/include/nlohmann)
  set(_nlohmann_prefix "${_mingw_deps}/nlohmann_json")
  if(NOT EXISTS "${_nlohmann_prefix}/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake")
    file(MAKE_DIRECTORY "${_nlohmann_prefix}/include" "${_nlohmann_prefix}/share/cmake")
    file(CREATE_LINK /usr/include/nlohmann "${_nlohmann_prefix}/include/nlohmann" SYMBOLIC)
    file(COPY "${_nlohmann_config}" DESTINATION "${_nlohmann_prefix}/share/cmake")
  endif()
  set(nlohmann_json_DIR "${_nlohmann_prefix}/share/cmake/nlohmann_json" CACHE PATH "")
endif()

# dtl is header-only as well: the same private prefix, holding only its headers.
if(_mingw_top_level AND NOT DEFINED CASERUN_DTL_INCLUDE_DIR AND EXISTS /usr/include/dtl/dtl.hpp)
  set(_dtl_prefix "${_mingw_deps}/dtl")
  if(NOT EXISTS "${_dtl_prefix}/include/dtl")
    file(MAKE_DIRECTORY "${_dtl_prefix}/include")
    file(CREATE_LINK /usr/include/dtl "${_dtl_prefix}/include/dtl" SYMBOLIC)
  endif()
  set(CASERUN_DTL_INCLUDE_DIR "${_dtl_prefix}/include" CACHE PATH "")
endif()

if(_mingw_top_level AND NOT DEFINED GTest_DIR AND EXISTS "${_mingw_deps}/gtest/lib/cmake/GTest/GTestConfig.cmake")
  set(GTest_DIR "${_mingw_deps}/gtest/lib/cmake/GTest" CACHE PATH "")
endif()

# ctest and test discovery start the Windows programs through Wine, in one prefix per build
# directory unless WINEPREFIX says otherwise. Wine's own debug chatter and its Mono and Gecko
# installers stay off.
find_program(WINE64_PROGRAM NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(WINE64_PROGRAM NAMES wine64 wine)
if(WINE64_PROGRAM)
  if(DEFINED ENV{WINEPREFIX})
    set(CASERUN_WINEPREFIX "$ENV{WINEPREFIX}" CACHE PATH "Wine prefix the tests run in")
  else()
    set(CASERUN_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix the tests run in")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${CASERUN_WINEPREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
      "${WINE64_PROGRAM}")
endif()
