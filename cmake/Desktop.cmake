# The Linux desktop: GTK 3, WebKitGTK 4.1, X11/XTest, AppIndicator, and the executable.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xtst xfixes)

file(GLOB_RECURSE WORDLOOM_LINUX_SOURCES CONFIGURE_DEPENDS src/platform/linux/*.cpp)
add_library(wordloom_linux STATIC ${WORDLOOM_LINUX_SOURCES})
target_include_directories(wordloom_linux PUBLIC src/platform)
target_link_libraries(wordloom_linux PUBLIC wordloom_core PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::APPINDICATOR
                                            PkgConfig::X11LIBS)
target_compile_options(wordloom_linux PRIVATE ${WORDLOOM_WARNINGS})

add_executable(wordloom src/main.cpp)
target_link_libraries(wordloom PRIVATE wordloom_cli wordloom_linux)
target_compile_options(wordloom PRIVATE ${WORDLOOM_WARNINGS})
