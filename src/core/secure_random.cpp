#include "secure_random.h"

#include <random>

namespace wordloom {

std::string random_hex(std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  thread_local std::random_device source;  // the system's secure source (getrandom) on Linux
  std::string out;
  out.reserve(count);
  while (out.size() < count) {
    unsigned int bits = source();
    for (int i = 0; i < 8 && out.size() < count; ++i, bits >>= 4) out.push_back(kDigits[bits & 0xF]);
  }
  return out;
}

}  // namespace wordloom
