#include "config/ConfigEntries.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/ConfigLayout.h"
#include "core/LineSpeeds.h"
#include "link/PortNames.h"

namespace pcat {
namespace {

bool IsMarkedYes(const Text& entry) { return LeftText(entry, 1) == kMarkYes; }

Text MarkOf(bool yes) { return Text(yes ? kMarkYes : kMarkNo); }

PortRole RoleOfText(const Text& role) {
  if (role == kCatRole) return PortRole::kCat;
  if (role == kPttRole) return PortRole::kPtt;
  return PortRole::kNone;
}

constexpr char kLinkFieldSeparator = ' ';

bool IsDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsDecimalDigit); }

// The number the digits make, or 0 when it would not fit a speed.
std::uint32_t SpeedOf(std::string_view digits) {
  constexpr std::size_t kMostSpeedDigits = 9;
  if (digits.size() > kMostSpeedDigits) return 0;
  std::uint32_t speed = 0;
  for (const char digit : digits) speed = speed * 10 + static_cast<std::uint32_t>(digit - '0');
  return speed;
}

}  // namespace

LinkEntryReading ParseLinkEntry(const Text& entry) {
  const std::string_view text(entry);
  const std::size_t separator = text.find(kLinkFieldSeparator);
  if (separator == std::string_view::npos) return {LinkEntryState::kAbsent, {}};
  const std::string_view name = text.substr(0, separator);
  const std::string_view speedDigits = text.substr(separator + 1);
  if (!name.starts_with(kPortPrefix) || !IsDigits(name.substr(kPortPrefix.size())) || !IsDigits(speedDigits)) {
    return {LinkEntryState::kAbsent, {}};
  }
  const int portNo = SerialPortNumber(std::string(name));
  const std::uint32_t speed = SpeedOf(speedDigits);
  // "COM0", "COM007" or "COM300" and speeds this version does not ask at.
  if (portNo == 0 || name != PortName(portNo) || !IsSearchSpeed(speed)) return {LinkEntryState::kUnreadable, {}};
  return {LinkEntryState::kRead, LinkEntry{Text(name), speed}};
}

Text FormatLinkEntry(const LinkEntry& link) { return link.portName + kLinkFieldSeparator + std::to_string(link.speed); }

bool NeedsLinkEntry(const LinkEntry& link) {
  return SerialPortNumber(link.portName) > kPortsWithEntries || link.speed != kFirstLineSpeed;
}

PortEntry ParsePortEntry(const Text& entry) {
  return PortEntry{IsMarkedYes(entry), MidText(entry, kPortNamePosition, kPortNameLength),
                   RoleOfText(RightText(entry, kRoleLength))};
}

ModelEntry ParseModelEntry(const Text& entry) {
  return ModelEntry{IsMarkedYes(entry), TrimText(MidText(entry, kModelNamePosition, kModelNameLength)),
                    CharCode(RightText(entry, 1))};
}

Text MarkedAsOpened(const Text& entry) { return Text(kMarkYes) + MidText(entry, 2, kConfigEntryMaxLength - 1); }

Text WithRole(const Text& entry, PortRole role) {
  switch (role) {
    case PortRole::kCat: return LeftText(entry, kKeptBeforeCatRole) + Text(kCatRole);
    case PortRole::kPtt: return LeftText(entry, kKeptBeforePttRole) + Text(kPttRole);
    case PortRole::kNone: break;
  }
  return entry;
}

Text FormatModelEntry(const ModelEntry& entry) {
  Text name = entry.name;
  name.resize(kModelNameLength, ' ');
  return MarkOf(entry.selected) + name + CharText(entry.address);
}

Text KnownModelEntry(const KnownModel& model, bool selected, std::uint8_t address) {
  return FormatModelEntry(ModelEntry{selected, Text(model.name), address});
}

}  // namespace pcat
