#include "link/CivReports.h"

#include "core/CivProtocol.h"
#include "core/Modes.h"
#include "link/CivFrames.h"

namespace pcat {
namespace {

const Mode* ModeOfCode(std::uint8_t code) {
  for (const Mode& mode : kModes) {
    if (mode.code == code) return &mode;
  }
  return nullptr;
}

}  // namespace

FrequencyReport DecodeFrequency(std::span<const std::uint8_t> digitPairs) {
  const bool fivePairs = digitPairs.size() == civ::kFrequencyDigitPairs;
  if (!fivePairs && digitPairs.size() != civ::kLongFrequencyDigitPairs &&
      digitPairs.size() != civ::kShortFrequencyDigitPairs) {
    return std::monostate{};
  }
  const auto hz = DecodeBcd(digitPairs);
  if (hz) return DecodedFrequency{*hz, static_cast<int>(digitPairs.size())};
  // A half-byte above 9 in a five-byte frequency leaves its ten characters
  // for the export file, which has always carried them then; a six-byte one
  // would not fit the record's field, and a four-byte one is not the form
  // that field has carried: both change nothing.
  if (fivePairs) return UndecodableDigits{HexDigitsHighestFirst(digitPairs)};
  return std::monostate{};
}

std::optional<ModeReport> DecodeMode(std::span<const std::uint8_t> modeAndFilter) {
  if (modeAndFilter.empty() || modeAndFilter.size() > 2) return std::nullopt;
  ModeReport report;
  // Codes 00 to 09 set the mode digit, which the label follows; the other
  // codes are only shown.
  const std::uint8_t code = modeAndFilter[0];
  if (const Mode* mode = ModeOfCode(code)) {
    report.label = mode->label;
    if (mode->setsDigit) report.modeDigit = static_cast<std::uint8_t>('0' + mode->code);
  } else {
    report.label = Text(kUnknownModePrefix) + UpperHex(code, 2);
  }
  // The filter reaches only the export file.
  if (modeAndFilter.size() == 2) {
    const std::uint8_t filter = modeAndFilter[1];
    if (filter >= kLowestFilter && filter <= kHighestFilter) {
      report.filterDigit = static_cast<std::uint8_t>('0' + filter);
    }
  }
  return report;
}

}  // namespace pcat
