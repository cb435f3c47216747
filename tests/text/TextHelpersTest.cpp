#include <gtest/gtest.h>

#include "text/TextHelpers.h"

namespace pcat {
namespace {

using namespace std::string_literals;

TEST(CharCode, OneCharacterGivesItsCodeAnythingElseZero) {
  struct Case {
    Text text;
    std::uint8_t code;
  } cases[] = {
      {"", 0}, {"AB", 0}, {"\xFF", 255}, {"\0"s, 0}, {"z", 0x7A}, {"\\", 0x5C}, {"\0\0"s, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CharCode(c.text), c.code) << c.text.size();
  EXPECT_EQ(CharCode(MidText("COM3", 5, 1)), 0);
}

TEST(LeftRightMidText, CutByPosition) {
  struct Case {
    const char* what;
    Text result;
    Text expected;
  } cases[] = {
      {"left 0", LeftText("COM3", 0), ""},
      {"left negative", LeftText("COM3", -2), ""},
      {"left beyond", LeftText("COM3", 9), "COM3"},
      {"left 2", LeftText("COM3", 2), "CO"},
      {"left of empty", LeftText("", 3), ""},
      {"right of port entry", RightText("yCOM3      CAT", 3), "CAT"},
      {"right keeps blank", RightText("nCOM3      No ", 3), "No "},
      {"right whole", RightText("ab", 2), "ab"},
      {"right beyond is empty", RightText("ab", 3), ""},
      {"right 0", RightText("ab", 0), ""},
      {"right negative", RightText("ab", -1), ""},
      {"mid port name", MidText("nCOM3      No ", 2, 4), "COM3"},
      {"mid at last char", MidText("COM3", 4, 4), "3"},
      {"mid one past end", MidText("COM3", 5, 1), ""},
      {"mid count 0", MidText("COM3", 1, 0), ""},
      {"mid of empty", MidText("", 1, 3), ""},
      {"zero byte is a character", MidText("\xFE\xFE\x7A\xE0\x03\xFD\0\0"s, 6, 3), "\xFD\0\0"s},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(UpperHex, FixedWidthUpperCaseZerosInFront) {
  struct Case {
    std::uint64_t value;
    int digits;
    Text text;
  } cases[] = {
      {0, 2, "00"},
      {10, 2, "0A"},
      {15, 2, "0F"},
      {160, 2, "A0"},
      {255, 2, "FF"},
      {0x1F0C2A33, 8, "1F0C2A33"},
      {0x4A2B, 16, "0000000000004A2B"},
      {0x1234, 2, "34"},  // only the lowest digits
  };
  for (const auto& c : cases) EXPECT_EQ(UpperHex(c.value, c.digits), c.text) << c.value << " in " << c.digits;
}

TEST(TextToInt, PortDigitAndErrors) {
  EXPECT_EQ(TextToInt("3"), 3);
  EXPECT_EQ(TextToInt("-1"), -1);
  EXPECT_THROW(TextToInt("o"), ConversionError);
  EXPECT_THROW(TextToInt(""), ConversionError);
}

TEST(TrimText, RemovesCodesZeroToBlankAtBothEnds) {
  EXPECT_EQ(TrimText("\0 \tIC7000      "s), "IC7000");
  EXPECT_EQ(TrimText("a b"), "a b");
  EXPECT_EQ(TrimText(" \x01 "), "");
}

// Port names and device ids are matched in ASCII only: a Windows-1251 letter
// is neither a digit nor a case of another letter.
TEST(AsciiCharacters, DigitsAndLetterCasesAreAsciiOnly) {
  for (const char c : "0123456789"s) EXPECT_TRUE(IsDecimalDigit(c)) << c;
  for (const char c : "/:O \0\xB9\xE0"s) EXPECT_FALSE(IsDecimalDigit(c)) << static_cast<int>(c);

  const struct {
    char in, out;
  } upper[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'`', '`'}, {'{', '{'}, {'3', '3'}, {'\xE0', '\xE0'}};
  for (const auto& c : upper) EXPECT_EQ(UpperAscii(c.in), c.out) << c.in;

  const struct {
    std::string_view text, prefix;
    bool starts;
  } prefixes[] = {
      {"com3", "COM", true},   {"CoM255", "com", true},
      {"COM", "COM", true},    {"CO", "COM", false},
      {"LPT1", "COM", false},  {"COM3", "", true},
      {"", "", true},          {"", "C", false},
      {"xCOM3", "COM", false}, {"\xE0\xE1", "\xC0\xC1", false},
  };
  for (const auto& c : prefixes) EXPECT_EQ(StartsWithNoCase(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
}

TEST(Cp1251FromUtf8, CyrillicAndAsciiMapToTheirCodePage) {
  EXPECT_EQ(Cp1251FromUtf8("Ошибка ввода/вывода!!!"),
            "\xCE\xF8\xE8\xE1\xEA\xE0 \xE2\xE2\xEE\xE4\xE0/\xE2\xFB\xE2\xEE\xE4\xE0!!!");
  EXPECT_EQ(Cp1251FromUtf8("Ёё"), "\xA8\xB8");
  EXPECT_THROW(Cp1251FromUtf8("€"), std::invalid_argument);
}

}  // namespace
}  // namespace pcat
