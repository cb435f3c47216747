// What the radio last reported, as the decoders give it: the window shows it
// and the export file carries it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/CivProtocol.h"
#include "text/TextHelpers.h"

namespace pcat {

struct RadioReading {
  std::optional<std::int64_t> frequencyHz;              // the radio's last frequency; none before the first
  int frequencyDigitPairs = civ::kFrequencyDigitPairs;  // as the radio sends it: four, five or six
  // The ten characters of the last frequency report when a half-byte in its
  // five pairs was above 9; empty when the last one decoded.
  Text undecodableDigits;
  std::uint8_t modeDigit = 0;    // the last decoded mode's code as a digit; 0 before the first
  std::uint8_t filterDigit = 0;  // '1'..'3' of the last decoded filter; 0 before the first
};

}  // namespace pcat
