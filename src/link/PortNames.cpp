/*
 * Reads port numbers and builds device paths through one strict parser, whose 0 for a text outside
 * COM1 to COM255 counts as "not above COM9" in both uses.
 */
#include "link/PortNames.h"

#include <string_view>

namespace pcat {
namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";
// The longest number a port name carries: COM255.
constexpr std::size_t kMostNumberDigits = 3;

// "COMn" with n from 1 to 255 written without a leading zero; 0 otherwise.
int NumberOfPlainPortName(std::string_view name) {
  if (!StartsWithNoCase(name, kPortPrefix)) return 0;
  const std::string_view digits = name.substr(kPortPrefix.size());
  // At most three digits reach the loop, so the number stays within 999 and cannot overflow before
  // the range check.
  if (digits.empty() || digits.size() > kMostNumberDigits || digits.front() == '0') return 0;
  int number = 0;
  for (const char digit : digits) {
    if (!IsDecimalDigit(digit)) return 0;
    number = number * 10 + (digit - '0');
  }
  return number <= kHighestPortNumber ? number : 0;
}

}  // namespace

Text PortName(int portNo) { return Text(kPortPrefix) + std::to_string(portNo); }

int PortNumberOf(const Text& portText) {
  const int serialPort = SerialPortNumber(portText);
  // COM12 gives 12 here; COM300 parses to 0, so its last character makes it port 0.
  if (serialPort > kPortsWithEntries) return serialPort;
  return TextToInt(RightText(portText, 1));
}

int SerialPortNumber(const std::string& name) {
  const std::string_view text(name);
  if (text.starts_with(kDevicePrefix)) return NumberOfPlainPortName(text.substr(kDevicePrefix.size()));
  return NumberOfPlainPortName(text);
}

std::string DevicePath(const std::string& name) {
  const std::string_view text(name);
  // A text that is no port name parses to 0 and passes through unchanged.
  if (text.starts_with(kDevicePrefix) || NumberOfPlainPortName(text) <= kPortsWithEntries) return name;
  return std::string(kDevicePrefix) + name;
}

}  // namespace pcat
