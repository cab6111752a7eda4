#pragma once
// Random text from the operating system's secure random source.

#include <cstddef>
#include <string>

namespace wordloom {

// `count` lower-case hexadecimal digits.
std::string random_hex(std::size_t count);

// Fills `out` from the system's secure source (getrandom, BCryptGenRandom). Each system's host
// layer provides it; it never falls back to a predictable source.
void secure_random_bytes(unsigned char* out, std::size_t size);

}  // namespace wordloom
