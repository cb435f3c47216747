#include "link/PortNames.h"

namespace pcat {
namespace {

constexpr char kPortPrefix[] = "COM";
constexpr std::size_t kPrefixLength = sizeof(kPortPrefix) - 1;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Text PortName(int portNo) { return kPortPrefix + std::to_string(portNo); }

int PortNumberOf(const Text& portText) { return TextToInt(RightText(portText, 1)); }

int SerialPortNumber(const std::string& name) {
  if (name.size() != kPrefixLength + 1) return 0;
  for (std::size_t i = 0; i < kPrefixLength; ++i) {
    if (UpperAscii(name[i]) != kPortPrefix[i]) return 0;
  }
  const char digit = name.back();
  if (digit < '1' || digit > '9') return 0;
  return PortNumberOf(name);
}

}  // namespace pcat
