// Small operations on single-byte (Windows-1251) texts. A zero byte is an
// ordinary character: the configuration table's records and the export
// record are built in these texts, byte values and zero bytes among them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pcat {

// A single-byte text with an explicit length; positions count from 1.
using Text = std::string;

// Raised by the text-to-integer conversion on a text that is not a number.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const Text& text);
};

// The code of a one-character text; 0 for any other length.
std::uint8_t CharCode(const Text& text);
Text LeftText(const Text& text, std::int32_t count);
// Unlike LeftText, a count beyond the length gives the empty text.
Text RightText(const Text& text, std::int32_t count);
Text MidText(const Text& text, std::int32_t start, std::int32_t count);

// The system's text-to-integer conversion: optional minus sign, decimal digits.
std::int32_t TextToInt(const Text& text);
// Removes the characters with codes 0 to 32 at both ends.
Text TrimText(const Text& text);
// '0' to '9' only: no other byte, Windows-1251 letters neither, counts.
constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
// 'a'..'z' as 'A'..'Z'; every other byte as it is, Cyrillic letters too.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// True when `text` begins with `prefix`, a letter of either case matching its
// other case, as Windows reads port names and device ids.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
Text CharText(std::uint8_t code);
// The value's lowest `digits` hexadecimal digits, upper case, zeros in front:
// UpperHex(0x0A, 2) is "0A".
Text UpperHex(std::uint64_t value, int digits);
// Windows-1251 form of a UTF-8 text holding ASCII and Cyrillic letters only,
// so the program's Russian messages can stand readable in the source.
Text Cp1251FromUtf8(std::string_view utf8);

}  // namespace pcat
