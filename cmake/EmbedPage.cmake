# Writes a C++ source holding every file of the built page as bytes, with find_page_file()
# (src/platform/windows/webview2/page_files.h). Run by the build (cmake -P):
#   -DPAGE_DIR=<built page folder> -DOUTPUT=<source file to write>

file(GLOB_RECURSE page_files RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
list(SORT page_files)
set(arrays "")
set(table "")
set(index 0)
foreach(f ${page_files})
  file(READ "${PAGE_DIR}/${f}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "const char kFile${index}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${f}\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from the built page; do not edit.
#include \"windows/webview2/page_files.h\"

#include <utility>

namespace wordloom::windows {
namespace {
${arrays}
constexpr std::pair<std::string_view, std::string_view> kPageFiles[] = {
${table}};
}  // namespace

std::optional<std::string_view> find_page_file(std::string_view path) {
  for (const auto& [name, data] : kPageFiles) {
    if (name == path) return data;
  }
  return std::nullopt;
}

}  // namespace wordloom::windows
")
# Only a changed page rewrites the file (and recompiles it).
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
