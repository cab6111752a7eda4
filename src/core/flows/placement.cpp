/*
 * Works out each axis of the window's top-left corner on its own in 64-bit arithmetic, then
 * narrows both results to int.
 */
#include "flows/placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace wordloom {

namespace {

// One axis, in 64 bits so that no sum of 32-bit coordinates can overflow.
std::int64_t place_on_axis(std::int64_t cursor, std::int64_t start, std::int64_t extent, std::int64_t size) {
  // With start 0, extent 1920 and size 360, cursor 1550 ends at exactly 1920 and opens at 1560;
  // cursor 1551 flips to 1181.
  std::int64_t position =
      cursor + size + kCursorGap <= start + extent ? cursor + kCursorGap : cursor - size - kCursorGap;
  return std::max(position, start);
}

int clamp_to_int(std::int64_t value) {
  return static_cast<int>(
      std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

Point place_beside_cursor(Point cursor, Rect monitor, Size window) {
  return {clamp_to_int(place_on_axis(cursor.x, monitor.x, monitor.width, window.width)),
          clamp_to_int(place_on_axis(cursor.y, monitor.y, monitor.height, window.height))};
}

}  // namespace wordloom
