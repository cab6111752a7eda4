#pragma once
// Random text from the operating system's secure random source.

#include <cstddef>
#include <string>

namespace wordloom {

// `count` lower-case hexadecimal digits.
std::string random_hex(std::size_t count);

}  // namespace wordloom
