#include "search/PortLister.h"

#include <algorithm>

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
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::uint16_t value = 0;
  for (const char c : field.substr(tag.size())) {
    const std::size_t digit = kHexDigits.find(UpperAscii(c));
    if (digit == std::string_view::npos) return std::nullopt;
    value = static_cast<std::uint16_t>(value * 16 + digit);
  }
  return value;
}

// The text before the first `separator`, taken off `rest` with the
// separator; all of `rest` when it has none.
std::string_view TakeField(std::string_view& rest, char separator) {
  const std::size_t end = rest.find(separator);
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return field;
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
  // Three parts: the enumerator, the ids joined by '&', the instance.
  if (std::count(instanceId.begin(), instanceId.end(), '\\') != 2) return std::nullopt;
  std::string_view instance = instanceId;
  const std::string_view enumerator = TakeField(instance, '\\');
  std::string_view ids = TakeField(instance, '\\');
  if (!EqualsNoCase(enumerator, "USB")) return std::nullopt;
  std::optional<std::uint16_t> vendor;
  std::optional<std::uint16_t> product;
  while (!ids.empty()) {
    const std::string_view field = TakeField(ids, '&');
    if (const auto value = HexField(field, "VID_")) vendor = value;
    if (const auto value = HexField(field, "PID_")) product = value;
  }
  if (!vendor || !product) return std::nullopt;
  UsbIdentity usb{*vendor, *product, {}};
  // A device without a usable serial number gets an instance part the
  // system makes up, with '&' in it ("5&2A3B4C5D&0&2").
  if (instance.find('&') == std::string_view::npos) usb.serialNumber = instance;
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
