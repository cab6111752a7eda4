# The libraries of the Windows build. Debian ships no mingw builds of them, so they are built here
# from Debian's own sources: PCRE2 and cpp-httplib from their source packages (scripts/windows-deps
# fetches them into one folder), GoogleTest from the googletest package's sources, nlohmann-json
# from its headers.

set(WORDLOOM_WINDOWS_DEPS "${PROJECT_SOURCE_DIR}/build-windows/deps" CACHE PATH
    "Folder of the source packages scripts/windows-deps fetched")
file(GLOB WORDLOOM_PCRE2_SOURCE LIST_DIRECTORIES true ${WORDLOOM_WINDOWS_DEPS}/pcre2-*)
file(GLOB WORDLOOM_HTTPLIB_SOURCE LIST_DIRECTORIES true ${WORDLOOM_WINDOWS_DEPS}/cpp-httplib-*)
if(NOT EXISTS "${WORDLOOM_PCRE2_SOURCE}/CMakeLists.txt" OR NOT EXISTS "${WORDLOOM_HTTPLIB_SOURCE}/httplib.h")
  message(FATAL_ERROR "No PCRE2 or cpp-httplib sources in ${WORDLOOM_WINDOWS_DEPS}: run scripts/windows-deps")
endif()

# Header-only libraries, seen through a folder holding only them (never all of the build
# machine's /usr/include, whose C library headers would shadow mingw's).
find_path(WORDLOOM_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT WORDLOOM_NLOHMANN_INCLUDE)
  message(FATAL_ERROR "nlohmann-json3-dev is needed (scripts/setup installs it)")
endif()
set(WORDLOOM_HTTPLIB_INCLUDE ${WORDLOOM_HTTPLIB_SOURCE})
set(header_dir ${CMAKE_BINARY_DIR}/third-party-headers)
file(MAKE_DIRECTORY ${header_dir})
file(CREATE_LINK ${WORDLOOM_NLOHMANN_INCLUDE}/nlohmann ${header_dir}/nlohmann SYMBOLIC)
file(CREATE_LINK ${WORDLOOM_HTTPLIB_INCLUDE}/httplib.h ${header_dir}/httplib.h SYMBOLIC)

add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${header_dir})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

add_library(cpp_httplib INTERFACE)
target_include_directories(cpp_httplib SYSTEM INTERFACE ${header_dir})
target_link_libraries(cpp_httplib INTERFACE ws2_32)
add_library(CppHttplib::CppHttplib ALIAS cpp_httplib)

# PCRE2 with its JIT, as Debian builds it for Linux.
set(BUILD_SHARED_LIBS OFF)
set(PCRE2_SUPPORT_JIT ON CACHE BOOL "" FORCE)
set(PCRE2_BUILD_PCRE2GREP OFF CACHE BOOL "" FORCE)
set(PCRE2_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(PCRE2_SHOW_REPORT OFF CACHE BOOL "" FORCE)
add_subdirectory(${WORDLOOM_PCRE2_SOURCE} ${CMAKE_BINARY_DIR}/pcre2 EXCLUDE_FROM_ALL SYSTEM)
add_library(PCRE2::8bit ALIAS pcre2-8-static)

if(WORDLOOM_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# The WebView2 SDK: its header (COM interfaces only; the host loads WebView2Loader.dll at run
# time) and the loader DLL shipped beside the executable.
file(GLOB WORDLOOM_WEBVIEW2_SDK LIST_DIRECTORIES true ${WORDLOOM_WINDOWS_DEPS}/nuget/microsoft.web.webview2/*/build/native)
if(WORDLOOM_WEBVIEW2_SDK AND EXISTS "${WORDLOOM_WEBVIEW2_SDK}/include/WebView2.h")
  # The header names a system header with the spelling of Windows' case-insensitive file system.
  set(shim_dir ${CMAKE_BINARY_DIR}/webview2-shims)
  file(WRITE ${shim_dir}/EventToken.h "#pragma once\n#include <eventtoken.h>\n")
  add_library(webview2_headers INTERFACE)
  target_include_directories(webview2_headers SYSTEM INTERFACE ${WORDLOOM_WEBVIEW2_SDK}/include ${shim_dir})
  add_library(WebView2::Headers ALIAS webview2_headers)
  set(WORDLOOM_WEBVIEW2_LOADER ${WORDLOOM_WEBVIEW2_SDK}/x64/WebView2Loader.dll)
else()
  message(WARNING "No WebView2 SDK in ${WORDLOOM_WINDOWS_DEPS}/nuget (scripts/windows-deps restores it with dotnet)")
endif()
