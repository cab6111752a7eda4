/*
 * Builds a trie of the patterns in the constructor, then adds failure links breadth first so that
 * a search never steps back in the text. Nodes refer to each other by index into nodes_, so growth
 * of the vector breaks no link. The header's search and the constructor's own link building both
 * move through next(), which is why root_next_ must be filled before the first failure link is
 * computed.
 */
#include "multi_search.h"

#include <deque>

namespace wordloom {

MultiSearch::MultiSearch(const std::vector<std::string_view>& patterns) {
  nodes_.emplace_back();
  for (std::size_t index = 0; index < patterns.size(); ++index) {
    std::uint32_t node = kRoot;
    for (unsigned char byte : patterns[index]) {
      std::uint32_t next_node = child(node, byte);
      if (next_node == kNone) {
        next_node = static_cast<std::uint32_t>(nodes_.size());
        Node created;
        created.byte = byte;
        created.next_sibling = nodes_[node].first_child;
        nodes_.push_back(created);
        nodes_[node].first_child = next_node;
      }
      node = next_node;
    }
    // The first index stays when a pattern repeats; an empty pattern ends at the root and is not
    // recorded.
    if (node != kRoot && nodes_[node].pattern < 0) nodes_[node].pattern = static_cast<std::int32_t>(index);
  }

  root_next_.fill(kRoot);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t c = nodes_[kRoot].first_child; c != kNone; c = nodes_[c].next_sibling) {
    root_next_[nodes_[c].byte] = c;
    queue.push_back(c);
  }
  // Breadth first: a node's failure link points to a shallower node, already complete.
  while (!queue.empty()) {
    const std::uint32_t node = queue.front();
    queue.pop_front();
    for (std::uint32_t c = nodes_[node].first_child; c != kNone; c = nodes_[c].next_sibling) {
      const std::uint32_t fail = next(nodes_[node].fail, nodes_[c].byte);
      nodes_[c].fail = fail;
      // With "she" and "he", the node ending "she" fails to the one ending "he", so this link lets
      // a match of "she" report "he" too.
      nodes_[c].dict = nodes_[fail].pattern >= 0 ? fail : nodes_[fail].dict;
      queue.push_back(c);
    }
  }
}

std::uint32_t MultiSearch::child(std::uint32_t node, unsigned char byte) const {
  for (std::uint32_t c = nodes_[node].first_child; c != kNone; c = nodes_[c].next_sibling) {
    if (nodes_[c].byte == byte) return c;
  }
  return kNone;
}

std::uint32_t MultiSearch::next(std::uint32_t state, unsigned char byte) const {
  while (state != kRoot) {
    const std::uint32_t c = child(state, byte);
    if (c != kNone) return c;
    state = nodes_[state].fail;
  }
  return root_next_[byte];
}

}  // namespace wordloom
