#pragma once
// Polynomial string hashes modulo 2^61-1, two at once with bases chosen at random per instance,
// so that equal hashes mean equal texts with overwhelming probability even for crafted input.
// H(s) = s[0]*B^(n-1) + s[1]*B^(n-2) + ... + s[n-1].

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace wordloom {

struct HashPair {
  std::uint64_t a = 0, b = 0;
  bool operator==(const HashPair&) const = default;
};

class TextHash {
 public:
  TextHash();  // random bases

  HashPair of(std::string_view text) const;
  // H(byte + s) from H(s), given power = B^|s| (updated to B^(|s|+1)).
  HashPair prepend(unsigned char byte, HashPair hash, HashPair& power) const;
  HashPair one() const { return {1, 1}; }
  HashPair power(std::size_t exponent) const;  // B^exponent

  // Hashes of any range of one text in constant time, from a checkpoint every 64 bytes.
  class Index {
   public:
    Index(const TextHash& hash, std::string_view text);
    HashPair range(std::size_t begin, std::size_t end) const;
    // The same, with shift = power(end - begin) computed beforehand.
    HashPair range(std::size_t begin, std::size_t end, HashPair shift) const;

   private:
    HashPair prefix(std::size_t end) const;
    const TextHash& hash_;
    std::string_view text_;
    std::vector<HashPair> checkpoints_;
  };

 private:
  static std::uint64_t mul(std::uint64_t x, std::uint64_t y);
  static std::uint64_t add(std::uint64_t x, std::uint64_t y);
  static std::uint64_t sub(std::uint64_t x, std::uint64_t y);
  HashPair extend(HashPair hash, unsigned char byte) const;

  std::uint64_t base_a_, base_b_;
};

}  // namespace wordloom
