/*
 * Turns blocks of 32 secure random bytes into text, two digits a byte, high half first.
 */
#include "secure_random.h"

#include <array>

namespace wordloom {

std::string random_hex(std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count);
  std::array<unsigned char, 32> bytes{};
  while (out.size() < count) {
    secure_random_bytes(bytes.data(), bytes.size());
    for (unsigned char byte : bytes) {
      if (out.size() < count) out.push_back(kDigits[byte >> 4]);
      // Checked again because an odd count ends halfway through a byte.
      if (out.size() < count) out.push_back(kDigits[byte & 0xF]);
    }
  }
  return out;
}

}  // namespace wordloom
