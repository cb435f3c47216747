#include "search/PortLister.h"

#include <algorithm>
#include <charconv>

#include "link/PortNames.h"
#include "text/TextHelpers.h"

namespace pcat {
namespace {

// The CP210x bridge inside every Icom radio with a USB socket.
constexpr std::uint16_t kSiliconLabsVendor = 0x10C4;
constexpr std::uint16_t kCp210xProduct = 0xEA60;

// Windows spells enumerators, ids and device names in any letter case.
bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// "VID_10C4" with `tag` "VID_": exactly four hex digits after the tag.
std::optional<std::uint16_t> HexField(std::string_view field, std::string_view tag) {
  if (!StartsWithNoCase(field, tag) || field.size() != tag.size() + 4) return std::nullopt;
  std::uint16_t value = 0;
  const char* first = field.data() + tag.size();
  const char* last = field.data() + field.size();
  const auto [end, error] = std::from_chars(first, last, value, 16);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The report is ASCII: a name with other characters (a friendly name in
// Russian) gives way to the system's device name.
bool IsPrintableAscii(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// "Silicon Labs CP210x USB to UART Bridge (COM11)" without its port, which
// the report's line names already.
std::string_view WithoutPortSuffix(std::string_view name, int portNo) {
  const std::string suffix = " (" + PortName(portNo) + ")";
  if (name.size() > suffix.size() && EqualsNoCase(name.substr(name.size() - suffix.size()), suffix)) {
    name.remove_suffix(suffix.size());
  }
  return name;
}

bool IsBluetooth(const ListedPort& port) {
  return StartsWithNoCase(port.device, "\\Device\\BthModem") || StartsWithNoCase(port.instanceId, "BTHENUM\\");
}

std::string DeviceText(const ListedPort& port, const std::optional<UsbIdentity>& usb, bool icomRadio) {
  const std::string_view friendly = WithoutPortSuffix(port.friendlyName, port.portNo);
  std::string text;
  if (IsPrintableAscii(friendly)) {
    text = friendly;
  } else if (IsPrintableAscii(port.device)) {
    text = port.device;
  }
  // The serial number tells the two ports of one radio and two radios apart.
  if (icomRadio && IsPrintableAscii(usb->serialNumber)) {
    text += (text.empty() ? "serial " : ", serial ") + usb->serialNumber;
  }
  return text;
}

}  // namespace

std::optional<UsbIdentity> UsbIdentityOf(std::string_view instanceId) {
  const std::vector<std::string_view> parts = Split(instanceId, '\\');
  if (parts.size() != 3 || !EqualsNoCase(parts[0], "USB")) return std::nullopt;
  std::optional<std::uint16_t> vendor;
  std::optional<std::uint16_t> product;
  for (const std::string_view field : Split(parts[1], '&')) {
    if (const auto value = HexField(field, "VID_")) vendor = value;
    if (const auto value = HexField(field, "PID_")) product = value;
  }
  if (!vendor || !product) return std::nullopt;
  UsbIdentity usb{*vendor, *product, {}};
  // A device without a usable serial number gets an instance part the
  // system makes up, with '&' in it ("5&2A3B4C5D&0&2").
  if (parts[2].find('&') == std::string_view::npos) usb.serialNumber = parts[2];
  return usb;
}

const KnownModel* IcomRadioModelOf(const UsbIdentity& usb) {
  if (usb.vendorId != kSiliconLabsVendor || usb.productId != kCp210xProduct) return nullptr;
  constexpr std::string_view kPrefix = "IC-";
  const std::string_view serial = usb.serialNumber;
  if (!StartsWithNoCase(serial, kPrefix)) return nullptr;
  // "IC-7610 13001375 A" names IC7610, "IC-R8600 ..." ICR8600: the word
  // before the first blank, without its hyphen.
  const std::string_view word = serial.substr(0, serial.find(' '));
  if (word.size() == kPrefix.size()) return nullptr;
  std::string name = "IC";
  for (const char c : word.substr(kPrefix.size())) name += UpperAscii(c);
  return ModelNamed(name);
}

PortDescription DescribePort(const ListedPort& port) {
  PortDescription description;
  const std::optional<UsbIdentity> usb = UsbIdentityOf(port.instanceId);
  description.model = usb ? IcomRadioModelOf(*usb) : nullptr;
  if (description.model) {
    description.kind = PortKind::kIcomRadio;
  } else if (IsBluetooth(port)) {
    description.kind = PortKind::kBluetooth;
  } else {
    description.kind = PortKind::kWired;
  }
  description.device = DeviceText(port, usb, description.model != nullptr);
  return description;
}

// Two devices may claim one number (a Bluetooth link and the port it
// took the number from): the kind that moves the turn wins, a radio's
// before a Bluetooth link's, and among equals the first listed.
PortDescription DescribePortNo(const std::optional<std::vector<ListedPort>>& ports, int portNo) {
  PortDescription chosen;
  if (!ports) return chosen;
  for (const ListedPort& port : *ports) {
    if (port.portNo != portNo) continue;
    PortDescription description = DescribePort(port);
    if (chosen.kind == PortKind::kUnknown || description.kind > chosen.kind) chosen = std::move(description);
  }
  return chosen;
}

}  // namespace pcat
