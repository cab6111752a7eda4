# The Windows desktop: Win32 services, the tray, the WebView2 page host, and the executable.

find_program(NPM npm REQUIRED)
if(NOT TARGET WebView2::Headers)
  message(FATAL_ERROR "The Windows desktop needs the WebView2 SDK: run scripts/windows-deps (it restores it with dotnet)")
endif()

# ---- the page: built by its own tool chain, embedded as a table of files ----
set(WORDLOOM_PREBUILT_PAGE "" CACHE PATH "Embed this already built page folder instead of building ui/")
set(WORDLOOM_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(WORDLOOM_UI_OUT ${CMAKE_BINARY_DIR}/ui-dist)
set(WORDLOOM_PAGE_SOURCE ${CMAKE_BINARY_DIR}/generated/page_files.cpp)
file(GLOB_RECURSE WORDLOOM_UI_SOURCES CONFIGURE_DEPENDS ${WORDLOOM_UI_DIR}/src/* ${WORDLOOM_UI_DIR}/public/*)
list(FILTER WORDLOOM_UI_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
add_custom_command(
  OUTPUT ${WORDLOOM_PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DUI_DIR=${WORDLOOM_UI_DIR} -DOUT_DIR=${WORDLOOM_UI_OUT} -DICONS_DIR=${CMAKE_SOURCE_DIR}/icons
          -DXML=${CMAKE_BINARY_DIR}/generated/ui.gresource.xml -DNPM=${NPM} -DPREBUILT=${WORDLOOM_PREBUILT_PAGE}
          -P ${CMAKE_SOURCE_DIR}/cmake/BuildPage.cmake
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${WORDLOOM_UI_OUT} -DOUTPUT=${WORDLOOM_PAGE_SOURCE}
          -P ${CMAKE_SOURCE_DIR}/cmake/EmbedPage.cmake
  DEPENDS ${WORDLOOM_UI_SOURCES} ${WORDLOOM_UI_DIR}/index.html ${WORDLOOM_UI_DIR}/package.json
          ${WORDLOOM_UI_DIR}/package-lock.json ${WORDLOOM_UI_DIR}/vite.config.ts ${WORDLOOM_UI_DIR}/tsconfig.json
          ${CMAKE_SOURCE_DIR}/cmake/BuildPage.cmake ${CMAKE_SOURCE_DIR}/cmake/EmbedPage.cmake
  COMMENT "Building and embedding the page"
  VERBATIM)
add_library(wordloom_page STATIC ${WORDLOOM_PAGE_SOURCE})
target_include_directories(wordloom_page PRIVATE src/platform)

# ---- the desktop adapters ----
file(GLOB_RECURSE WORDLOOM_WINDOWS_SOURCES CONFIGURE_DEPENDS src/platform/windows/*.cpp)
list(FILTER WORDLOOM_WINDOWS_SOURCES EXCLUDE REGEX "/entry/")  # the programs' entry points
add_library(wordloom_windows STATIC ${WORDLOOM_WINDOWS_SOURCES})
target_include_directories(wordloom_windows PUBLIC src/platform)
target_link_libraries(wordloom_windows PUBLIC wordloom_core wordloom_cli wordloom_page user32 gdi32 shell32 ole32
                                              oleaut32 uuid comdlg32 shlwapi psapi shcore)
target_link_libraries(wordloom_windows PUBLIC WebView2::Headers)
target_compile_definitions(wordloom_windows PUBLIC UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)
target_compile_options(wordloom_windows PRIVATE ${WORDLOOM_WARNINGS})

# ---- the programs' resources: icon (from the PNG icons), manifest, version ----
find_program(MAGICK convert REQUIRED)  # ImageMagick
set(WORDLOOM_ICO ${CMAKE_BINARY_DIR}/generated/wordloom.ico)
add_custom_command(
  OUTPUT ${WORDLOOM_ICO}
  COMMAND ${MAGICK} ${CMAKE_SOURCE_DIR}/icons/wordloom-256.png -define icon:auto-resize=256,64,48,32,16 ${WORDLOOM_ICO}
  DEPENDS ${CMAKE_SOURCE_DIR}/icons/wordloom-256.png
  VERBATIM)
configure_file(packaging/windows/wordloom.rc.in ${CMAKE_BINARY_DIR}/generated/wordloom.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/wordloom.rc PROPERTIES OBJECT_DEPENDS
                            "${WORDLOOM_ICO};${CMAKE_SOURCE_DIR}/packaging/windows/wordloom.manifest")
set(WORDLOOM_RESOURCES ${CMAKE_BINARY_DIR}/generated/wordloom.rc)

# ---- the programs ----
# wordloom.exe: the desktop program (no console window of its own).
add_executable(wordloom WIN32 src/entry/command_line.cpp src/platform/windows/entry/gui_main.cpp
                              src/platform/windows/entry/desktop_app.cpp ${WORDLOOM_RESOURCES})
target_link_libraries(wordloom PRIVATE wordloom_cli wordloom_windows)
target_compile_options(wordloom PRIVATE ${WORDLOOM_WARNINGS})
target_link_options(wordloom PRIVATE -municode)

# wordloom.com: the console companion that consoles find first (commands print and return their
# status there; with no command it starts wordloom.exe).
add_executable(wordloom_console src/entry/command_line.cpp src/platform/windows/entry/console_main.cpp
                                src/platform/windows/entry/launch_desktop.cpp ${WORDLOOM_RESOURCES})
set_target_properties(wordloom_console PROPERTIES OUTPUT_NAME wordloom SUFFIX ".com")
target_link_libraries(wordloom_console PRIVATE wordloom_cli wordloom_windows)
target_compile_options(wordloom_console PRIVATE ${WORDLOOM_WARNINGS})
target_link_options(wordloom_console PRIVATE -municode)

# ---- the installer (Debian's NSIS) ----
# It ships the programs stripped of their debug information (a tenth of their size); the build
# folder keeps the unstripped ones, for debugging.
find_program(MAKENSIS makensis)
if(MAKENSIS)
  set(WORDLOOM_INSTALLER ${CMAKE_BINARY_DIR}/wordloom-${PROJECT_VERSION}-setup.exe)
  set(shipped ${CMAKE_BINARY_DIR}/installer-files)
  add_custom_command(
    OUTPUT ${WORDLOOM_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${shipped}
    COMMAND ${CMAKE_STRIP} --strip-all -o ${shipped}/wordloom.exe $<TARGET_FILE:wordloom>
    COMMAND ${CMAKE_STRIP} --strip-all -o ${shipped}/wordloom.com $<TARGET_FILE:wordloom_console>
    COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DBUILD_DIR=${shipped}
            -DLOADER=${WORDLOOM_WEBVIEW2_LOADER} -DICON=${WORDLOOM_ICO} -DOUTFILE=${WORDLOOM_INSTALLER}
            ${CMAKE_SOURCE_DIR}/packaging/windows/wordloom.nsi
    DEPENDS wordloom wordloom_console ${WORDLOOM_ICO} ${CMAKE_SOURCE_DIR}/packaging/windows/wordloom.nsi
    COMMENT "Building the installer"
    VERBATIM)
  add_custom_target(wordloom_installer ALL DEPENDS ${WORDLOOM_INSTALLER})
endif()
