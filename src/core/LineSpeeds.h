// The CI-V line speeds the search asks at, in its order, and which of them
// also get the addresses of the radios that have no transceiver-ID command.
#pragma once

#include <cstdint>

namespace pcat {

inline constexpr std::uint32_t kFirstLineSpeed = 9600;  // the CI-V speed the search tries first

struct SearchSpeed {
  std::uint32_t baud;
  // The radios of the years before the ID command (the IC-706 and IC-756
  // kinds) run at 19200 at most and are found only by their addresses.
  bool asksModelsWithoutId;
};

// 9600 first: every radio's factory speed, and the one the first pass and
// the later models' addresses use. Then the speeds owners set: 115200, which
// the USB ports of later radios are set to for the rig-control programs that
// default to it; 19200, the top speed of the radios without a USB port and a
// common choice for logging programs; 38400 and 57600, offered only by USB
// ports; 4800, a speed of older radios that few choose. 1200 and 300 are
// left out: only radios without the ID command offer them as a choice worth
// making, and each would cost an exchange on every port for every address.
// clang-format off
inline constexpr SearchSpeed kSearchSpeeds[] = {
    {9600, false},
    {115200, false},
    {19200, true},
    {38400, false},
    {57600, false},
    {4800, false},
};
// clang-format on

constexpr bool IsSearchSpeed(std::uint32_t baud) {
  for (const SearchSpeed& speed : kSearchSpeeds) {
    if (speed.baud == baud) return true;
  }
  return false;
}

}  // namespace pcat
