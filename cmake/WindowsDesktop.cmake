# The Windows desktop: Win32 services, the tray, the WebView2 page host, and the executable.

file(GLOB_RECURSE WORDLOOM_WINDOWS_SOURCES CONFIGURE_DEPENDS src/platform/windows/*.cpp)
add_library(wordloom_windows STATIC ${WORDLOOM_WINDOWS_SOURCES} src/platform/win32/wide_text.cpp)
target_include_directories(wordloom_windows PUBLIC src/platform)
target_link_libraries(wordloom_windows PUBLIC wordloom_core wordloom_cli user32 gdi32 shell32 ole32 oleaut32 uuid
                                              comdlg32 shlwapi psapi)
target_compile_definitions(wordloom_windows PUBLIC UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)
target_compile_options(wordloom_windows PRIVATE ${WORDLOOM_WARNINGS})

# Until the page host lands, the executable runs commands from the command line only.
add_executable(wordloom src/main.cpp src/platform/headless/no_desktop/no_desktop.cpp)
target_link_libraries(wordloom PRIVATE wordloom_cli)
target_compile_options(wordloom PRIVATE ${WORDLOOM_WARNINGS})
