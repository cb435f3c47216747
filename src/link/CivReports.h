// What the radio's frequency and mode reports say: the decoders of the data
// the frame reader gives, for the poll cycle to show and export.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "text/TextHelpers.h"

namespace pcat {

// A frequency report: its value in hertz and the pairs it came in; the ten
// characters of a five-pair report with a half-byte above 9, which the export
// file carries as they came; or nothing to take.
struct DecodedFrequency {
  std::int64_t hz;
  int digitPairs;
};
struct UndecodableDigits {
  Text hexDigits;
};
using FrequencyReport = std::variant<std::monostate, DecodedFrequency, UndecodableDigits>;
// Packed decimal pairs, lowest first: four, five, or six above 10 GHz.
FrequencyReport DecodeFrequency(std::span<const std::uint8_t> digitPairs);

// A mode report: the label to show, and the digits it sets for the export
// file where it sets them.
struct ModeReport {
  Text label;
  std::optional<std::uint8_t> modeDigit;
  std::optional<std::uint8_t> filterDigit;
};
// A mode code, and the filter code where the frame carries one; nothing for
// a report of another length.
std::optional<ModeReport> DecodeMode(std::span<const std::uint8_t> modeAndFilter);

}  // namespace pcat
