/*
 * Cuts, trims, compares and converts single-byte texts. No function keeps state, so they can be
 * called in any order. The cutting functions answer a count or position out of range with a
 * shortened or empty text, while TextToInt and Cp1251FromUtf8 throw on input they cannot convert.
 */
#include "text/TextHelpers.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace pcat {

ConversionError::ConversionError(const Text& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

std::uint8_t CharCode(const Text& text) { return text.size() == 1 ? static_cast<std::uint8_t>(text[0]) : 0; }

Text LeftText(const Text& text, std::int32_t count) {
  if (count <= 0) return {};
  return text.substr(0, static_cast<std::size_t>(count));
}

Text RightText(const Text& text, std::int32_t count) {
  if (count <= 0 || static_cast<std::size_t>(count) > text.size()) return {};
  return text.substr(text.size() - static_cast<std::size_t>(count));
}

Text MidText(const Text& text, std::int32_t start, std::int32_t count) {
  // substr throws for a position beyond the end, so start is checked first; a count running past
  // the end is merely cut: MidText("COM3", 4, 5) is "3".
  if (start < 1 || count <= 0 || static_cast<std::size_t>(start) > text.size()) return {};
  return text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count));
}

std::int32_t TextToInt(const Text& text) {
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') throw ConversionError(text);  // from_chars takes no plus
  const auto [end, error] = std::from_chars(first, last, value);
  // from_chars stops at the first non-digit, so "12a" parses as 12 and only end != last rejects
  // it; a number beyond 32 bits comes back as an error.
  if (text.empty() || error != std::errc{} || end != last) throw ConversionError(text);
  return value;
}

Text TrimText(const Text& text) {
  // Where char is signed, Cyrillic letters are negative and would count as blanks without the
  // cast.
  const auto isTrimmed = [](char c) { return static_cast<std::uint8_t>(c) <= 32; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isTrimmed(text[begin])) ++begin;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                    [](char a, char b) { return UpperAscii(a) == UpperAscii(b); });
}

Text CharText(std::uint8_t code) { return Text(1, static_cast<char>(code)); }

Text UpperHex(std::uint64_t value, int digits) {
  Text text(static_cast<std::size_t>(std::max(digits, 0)), '0');
  // Filled from the last digit backwards, four bits at a time; higher digits are dropped, so
  // UpperHex(0x123, 2) is "23".
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) *digit = "0123456789ABCDEF"[value & 0xF];
  return text;
}

Text Cp1251FromUtf8(std::string_view utf8) {
  Text out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      continue;
    }
    if ((lead & 0xE0) != 0xC0 || i + 1 >= utf8.size()) throw std::invalid_argument("not Cyrillic UTF-8");
    // Bytes D0 90 give (0x10 << 6) | 0x10 = 0x410, which becomes 0xC0 below.
    const unsigned codePoint = ((lead & 0x1Fu) << 6) | (static_cast<std::uint8_t>(utf8[++i]) & 0x3Fu);
    if (codePoint >= 0x410 && codePoint <= 0x44F) {
      // The 64 letters keep their order in both codes, filling 0xC0 to 0xFF; the two letters below
      // stand outside that run.
      out.push_back(static_cast<char>(0xC0 + (codePoint - 0x410)));
    } else if (codePoint == 0x401) {
      out.push_back(static_cast<char>(0xA8));  // Ё
    } else if (codePoint == 0x451) {
      out.push_back(static_cast<char>(0xB8));  // ё
    } else {
      throw std::invalid_argument("no Windows-1251 form");
    }
  }
  return out;
}

}  // namespace pcat
