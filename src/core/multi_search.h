#pragma once
// Finds every occurrence of many literal patterns in one pass over a text (Aho-Corasick), so
// that replacing a list of found phrases costs time in proportion to the text, not to the text
// times the number of phrases.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace wordloom {

class MultiSearch {
 public:
  // Patterns must be non-empty; a repeated pattern is reported under its first index only.
  explicit MultiSearch(const std::vector<std::string_view>& patterns);

  // Calls found(pattern index, end offset) for every occurrence in `text`, overlapping ones
  // included, in order of their end offset.
  template <class Found>
  void for_each_match(std::string_view text, Found&& found) const {
    std::uint32_t state = kRoot;
    for (std::size_t i = 0; i < text.size(); ++i) {
      state = next(state, static_cast<unsigned char>(text[i]));
      for (std::uint32_t n = nodes_[state].pattern >= 0 ? state : nodes_[state].dict; n != kNone;
           n = nodes_[n].dict) {
        found(static_cast<std::size_t>(nodes_[n].pattern), i + 1);
      }
    }
  }

 private:
  static constexpr std::uint32_t kRoot = 0;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct Node {
    std::uint32_t first_child = kNone;
    std::uint32_t next_sibling = kNone;
    std::uint32_t fail = kRoot;
    std::uint32_t dict = kNone;  // nearest node on the failure chain that ends a pattern
    std::int32_t pattern = -1;
    unsigned char byte = 0;
  };

  std::uint32_t child(std::uint32_t node, unsigned char byte) const;
  std::uint32_t next(std::uint32_t state, unsigned char byte) const;

  std::vector<Node> nodes_;
  std::array<std::uint32_t, 256> root_next_{};
};

}  // namespace wordloom
