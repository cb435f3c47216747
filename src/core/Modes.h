// The operating modes a read-mode reply or a mode broadcast names, with the
// label the main window shows, as the radios name them. Codes 00 to 09 set the
// mode digit that the export file carries, and the label follows that digit;
// the others (PSK on the HF radios, the receiver's synchronous AM and digital
// voice modes, D-STAR's DV and the IC-9700's DD) are shown but leave it as it was.
#pragma once

#include <cstdint>
#include <string_view>

namespace pcat {

struct Mode {
  std::uint8_t code;
  std::string_view label;
  bool setsDigit;
};

inline constexpr Mode kModes[] = {
    {0x00, "LSB", true},    {0x01, "USB", true},      {0x02, "AM", true},       {0x03, "CW", true},
    {0x04, "RTTY", true},   {0x05, "FM", true},       {0x06, "WFM", true},      {0x07, "CW-R", true},
    {0x08, "RTTY-R", true}, {0x09, "", true},         {0x11, "S-AM", false},    {0x12, "PSK", false},
    {0x13, "PSK-R", false}, {0x14, "S-AM(L)", false}, {0x15, "S-AM(U)", false}, {0x16, "P25", false},
    {0x17, "DV", false},    {0x18, "dPMR", false},    {0x19, "NXDN-VN", false}, {0x20, "NXDN-N", false},
    {0x21, "DCR", false},   {0x22, "DD", false},
};

// A code in no row is shown as "Mode" and its two hexadecimal digits, never
// as the mode before it.
inline constexpr std::string_view kUnknownModePrefix = "Mode ";

// Filter codes 01 to 03 set the filter digit; the window does not show it.
inline constexpr std::uint8_t kLowestFilter = 0x01;
inline constexpr std::uint8_t kHighestFilter = 0x03;

}  // namespace pcat
