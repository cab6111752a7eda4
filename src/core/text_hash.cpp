/*
 * Computes two polynomial hashes of a text side by side. The constructor draws both bases, so
 * hashes and powers can be compared or combined only within one TextHash. An Index stores the
 * running hash at every 64th byte, and range() subtracts the shifted hash of the shorter prefix
 * from that of the longer one.
 */
#include "text_hash.h"

#include <random>

namespace wordloom {

namespace {
constexpr std::uint64_t kModulus = (std::uint64_t{1} << 61) - 1;
constexpr std::size_t kCheckpointStride = 64;
}  // namespace

TextHash::TextHash() {
  std::random_device device;
  std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device());
  // The lower bound keeps out bases such as 1, which would turn the hash into a plain sum that
  // ignores order.
  std::uniform_int_distribution<std::uint64_t> pick(1u << 16, kModulus - 2);
  base_a_ = pick(random);
  base_b_ = pick(random);
}

std::uint64_t TextHash::mul(std::uint64_t x, std::uint64_t y) {
  const unsigned __int128 product = static_cast<unsigned __int128>(x) * y;
  // 2^61 equals 1 modulo 2^61-1, so the high bits can be added to the low ones. For reduced
  // factors the sum stays below twice the modulus, and one subtraction is enough.
  const std::uint64_t folded =
      static_cast<std::uint64_t>(product & kModulus) + static_cast<std::uint64_t>(product >> 61);
  return folded >= kModulus ? folded - kModulus : folded;
}
std::uint64_t TextHash::add(std::uint64_t x, std::uint64_t y) {
  const std::uint64_t sum = x + y;
  return sum >= kModulus ? sum - kModulus : sum;
}
std::uint64_t TextHash::sub(std::uint64_t x, std::uint64_t y) {
  return x >= y ? x - y : x + kModulus - y;
}

HashPair TextHash::extend(HashPair hash, unsigned char byte) const {
  // The + 1 makes a zero byte count; without it "\0" and "" would both hash to 0.
  return {add(mul(hash.a, base_a_), byte + 1u), add(mul(hash.b, base_b_), byte + 1u)};
}

HashPair TextHash::of(std::string_view text) const {
  HashPair hash;
  for (unsigned char byte : text) hash = extend(hash, byte);
  return hash;
}

HashPair TextHash::prepend(unsigned char byte, HashPair hash, HashPair& power) const {
  HashPair out{add(mul(byte + 1u, power.a), hash.a), add(mul(byte + 1u, power.b), hash.b)};
  power = {mul(power.a, base_a_), mul(power.b, base_b_)};
  return out;
}

HashPair TextHash::power(std::size_t exponent) const {
  HashPair result{1, 1};
  HashPair square{base_a_, base_b_};
  while (exponent > 0) {
    if (exponent & 1) result = {mul(result.a, square.a), mul(result.b, square.b)};
    square = {mul(square.a, square.a), mul(square.b, square.b)};
    exponent >>= 1;
  }
  return result;
}

// Keeps a reference to `hash` and a view of `text`, so both must outlive the index.
TextHash::Index::Index(const TextHash& hash, std::string_view text) : hash_(hash), text_(text) {
  checkpoints_.reserve(text.size() / kCheckpointStride + 1);
  HashPair running;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % kCheckpointStride == 0) checkpoints_.push_back(running);
    running = hash_.extend(running, static_cast<unsigned char>(text[i]));
  }
  // A text of 128 bytes gets checkpoints 0 and 64 in the loop; prefix(128) also needs this third
  // one. An empty text gets its only one here.
  if (text.size() % kCheckpointStride == 0) checkpoints_.push_back(running);
}

HashPair TextHash::Index::prefix(std::size_t end) const {
  std::size_t at = end / kCheckpointStride * kCheckpointStride;
  HashPair hash = checkpoints_[end / kCheckpointStride];
  for (; at < end; ++at) hash = hash_.extend(hash, static_cast<unsigned char>(text_[at]));
  return hash;
}

HashPair TextHash::Index::range(std::size_t begin, std::size_t end) const {
  return range(begin, end, hash_.power(end - begin));
}

HashPair TextHash::Index::range(std::size_t begin, std::size_t end, HashPair shift) const {
  // For "abc", range(1, 3) takes H("abc") - H("a")*B^2, which leaves H("bc").
  const HashPair high = prefix(end), low = prefix(begin);
  return {sub(high.a, mul(low.a, shift.a)), sub(high.b, mul(low.b, shift.b))};
}

}  // namespace wordloom
