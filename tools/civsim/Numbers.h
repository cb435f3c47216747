// Strict number parsing for options and control lines: the whole text must
// be the number, and it must lie in range.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pcat::civsim {

inline std::optional<std::int64_t> ParseNumber(std::string_view text, std::int64_t min, std::int64_t max,
                                               int base = 10) {
  if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc() || stop != end || value < min || value > max) return std::nullopt;
  return value;
}

// A CI-V station address: 01 to DF (E0 and above are controllers and frame bytes).
inline std::optional<std::uint8_t> ParseAddress(std::string_view text) {
  const auto value = ParseNumber(text, 0x01, 0xDF, 16);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

}  // namespace pcat::civsim
