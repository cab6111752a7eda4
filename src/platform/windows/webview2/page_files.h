#pragma once
// The built page (ui/dist), embedded in the executable at build time: each file by its path
// inside the page's folder, e.g. "index.html", "assets/index.js".

#include <optional>
#include <string_view>

namespace wordloom::windows {

// The file's bytes, or nothing when the page has no such file.
std::optional<std::string_view> find_page_file(std::string_view path);

}  // namespace wordloom::windows
