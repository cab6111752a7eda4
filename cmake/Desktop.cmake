# The Linux desktop: GTK 3, WebKitGTK 4.1, X11/XTest, AppIndicator, the embedded page, and the executable.

enable_language(C)  # the generated resource bundle is C

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xtst xfixes)
find_program(NPM npm REQUIRED)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# ---- the page: built by its own tool chain, embedded as a GResource ----
set(WORDLOOM_PREBUILT_PAGE "" CACHE PATH "Embed this already built page folder instead of building ui/")
set(WORDLOOM_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(WORDLOOM_UI_OUT ${CMAKE_BINARY_DIR}/ui-dist)
set(WORDLOOM_UI_GEN ${CMAKE_BINARY_DIR}/generated/ui)
file(GLOB_RECURSE WORDLOOM_UI_SOURCES CONFIGURE_DEPENDS ${WORDLOOM_UI_DIR}/src/* ${WORDLOOM_UI_DIR}/public/*)
list(FILTER WORDLOOM_UI_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
file(GLOB WORDLOOM_ICONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/icons/*.png)
set(WORDLOOM_UI_INPUTS
    ${WORDLOOM_UI_SOURCES} ${WORDLOOM_ICONS}
    ${WORDLOOM_UI_DIR}/index.html ${WORDLOOM_UI_DIR}/package.json ${WORDLOOM_UI_DIR}/package-lock.json
    ${WORDLOOM_UI_DIR}/vite.config.ts ${WORDLOOM_UI_DIR}/tsconfig.json
    ${CMAKE_SOURCE_DIR}/cmake/BuildPage.cmake)

add_custom_command(
  OUTPUT ${WORDLOOM_UI_GEN}/ui_resources.c ${WORDLOOM_UI_GEN}/ui_resources.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WORDLOOM_UI_GEN}
  COMMAND ${CMAKE_COMMAND} -DUI_DIR=${WORDLOOM_UI_DIR} -DOUT_DIR=${WORDLOOM_UI_OUT}
          -DICONS_DIR=${CMAKE_SOURCE_DIR}/icons -DXML=${WORDLOOM_UI_GEN}/ui.gresource.xml -DNPM=${NPM}
          -DPREBUILT=${WORDLOOM_PREBUILT_PAGE}
          -P ${CMAKE_SOURCE_DIR}/cmake/BuildPage.cmake
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${WORDLOOM_UI_OUT} --sourcedir=${CMAKE_SOURCE_DIR}/icons
          --target=${WORDLOOM_UI_GEN}/ui_resources.c --generate-source --c-name wordloom_ui
          ${WORDLOOM_UI_GEN}/ui.gresource.xml
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${WORDLOOM_UI_OUT} --sourcedir=${CMAKE_SOURCE_DIR}/icons
          --target=${WORDLOOM_UI_GEN}/ui_resources.h --generate-header --c-name wordloom_ui
          ${WORDLOOM_UI_GEN}/ui.gresource.xml
  DEPENDS ${WORDLOOM_UI_INPUTS}
  COMMENT "Building and embedding the page"
  VERBATIM)

add_library(wordloom_page STATIC ${WORDLOOM_UI_GEN}/ui_resources.c)
target_include_directories(wordloom_page PUBLIC ${WORDLOOM_UI_GEN})
target_link_libraries(wordloom_page PUBLIC PkgConfig::GTK3)

# ---- GNOME's own keyboard shortcuts (GSettings; no toolkit, so its tests need no display) ----
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
file(GLOB WORDLOOM_GNOME_SOURCES CONFIGURE_DEPENDS src/platform/linux/gnome/*.cpp)
add_library(wordloom_gnome STATIC ${WORDLOOM_GNOME_SOURCES})
target_include_directories(wordloom_gnome PUBLIC src/platform/linux)
target_link_libraries(wordloom_gnome PUBLIC wordloom_core PkgConfig::GIO)
target_compile_options(wordloom_gnome PRIVATE ${WORDLOOM_WARNINGS})

# ---- the desktop shell ----
file(GLOB_RECURSE WORDLOOM_LINUX_SOURCES CONFIGURE_DEPENDS src/platform/linux/*.cpp)
list(FILTER WORDLOOM_LINUX_SOURCES EXCLUDE REGEX "/src/platform/linux/gnome/")
add_library(wordloom_linux STATIC ${WORDLOOM_LINUX_SOURCES})
# Files of one folder include each other by name; others name the folder (linux/x11/…).
target_include_directories(wordloom_linux PUBLIC src/platform src/platform/linux src/platform/linux/gtk
                                                 src/platform/linux/x11)
target_link_libraries(wordloom_linux PUBLIC wordloom_core wordloom_cli wordloom_gnome wordloom_page PkgConfig::GTK3 PkgConfig::WEBKIT
                                            PkgConfig::APPINDICATOR PkgConfig::X11LIBS)
target_compile_options(wordloom_linux PRIVATE ${WORDLOOM_WARNINGS})

# Two executables from the same entry: wordloom-desktop is the whole application (the command line
# included); wordloom is the command line without the desktop's libraries, which spares `run`,
# `invoke` and `--version` the dynamic loader's work on GTK, WebKitGTK and their ~190 libraries. It
# becomes wordloom-desktop (execv, same process) when the desktop is asked for, so building it builds
# the desktop too.
add_executable(wordloom-desktop src/entry/command_line.cpp src/entry/posix_main.cpp)
target_link_libraries(wordloom-desktop PRIVATE wordloom_cli wordloom_linux)
target_compile_options(wordloom-desktop PRIVATE ${WORDLOOM_WARNINGS})

add_executable(wordloom src/entry/command_line.cpp src/entry/posix_main.cpp
                        src/platform/posix/desktop_launcher/desktop_launcher.cpp)
target_link_libraries(wordloom PRIVATE wordloom_cli)
target_compile_options(wordloom PRIVATE ${WORDLOOM_WARNINGS})
target_compile_definitions(wordloom PRIVATE WORDLOOM_DESKTOP_NAME="$<TARGET_FILE_NAME:wordloom-desktop>")
add_dependencies(wordloom wordloom-desktop)

include(cmake/LinuxInstall.cmake)
