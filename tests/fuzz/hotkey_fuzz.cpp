// The hotkey grammar on any text: reading never fails other than by saying why, and a hotkey
// that reads writes back to a canonical text naming the same combination.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "hotkey.h"

using namespace wordloom;

namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const HotkeyParse parsed = parse_hotkey(text);
  if (!parsed.hotkey) {
    FUZZ_CHECK(!parsed.error.empty(), text);
    return 0;
  }
  const Hotkey& hotkey = *parsed.hotkey;
  FUZZ_CHECK(!hotkey.key.empty(), text);
  FUZZ_CHECK((hotkey.modifiers & ~unsigned{kModCtrl | kModShift | kModAlt | kModSuper}) == 0u, text);

  // The canonical text reads back to the same combination, and is its own canonical text.
  const std::string canonical = hotkey_text(hotkey);
  const HotkeyParse again = parse_hotkey(canonical);
  FUZZ_CHECK(again.hotkey == parsed.hotkey, text + " -> " + canonical + ": " + again.error);
  FUZZ_CHECK(hotkey_text(*again.hotkey) == canonical, canonical);

  // Names are read without regard to case, and the long modifier spellings mean the short ones.
  FUZZ_CHECK(parse_hotkey(ascii_lower(text)).hotkey == parsed.hotkey, text);
  FUZZ_CHECK(parse_hotkey(rewrite_hotkey_text(text)).hotkey == parsed.hotkey, text);
  return 0;
}
