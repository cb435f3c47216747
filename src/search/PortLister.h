// The port-list seam: what the system knows of its serial ports before one
// is opened, and what kind of port that makes each one for the search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/KnownModels.h"

namespace pcat {

// A serial port as the system lists it. Any text may be empty: the system's
// list (device name and number) and the device set-up interface (friendly
// name, instance id) each know only some ports.
struct ListedPort {
  int portNo = 0;
  std::string device;        // "\Device\BthModem0", "\Device\Silabser0"
  std::string friendlyName;  // "Standard Serial over Bluetooth link (COM4)", as UTF-8
  std::string instanceId;    // "USB\VID_10C4&PID_EA60\IC-7300 12345678"
};

// What a USB device's instance id carries: the vendor, the product and the
// serial number the device reports, when the system took it as the instance.
struct UsbIdentity {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string serialNumber;  // empty when the system made up the instance part

  bool operator==(const UsbIdentity&) const = default;
};

class PortLister {
 public:
  virtual ~PortLister() = default;
  // Nothing when the system's lists could not be read at all.
  virtual std::optional<std::vector<ListedPort>> ListPorts() = 0;
};

// A USB device's identity, read from an instance id under the USB
// enumerator; nothing for any other id.
std::optional<UsbIdentity> UsbIdentityOf(std::string_view instanceId);

// The model an Icom radio's own USB port names: its CP210x bridge reports a
// serial number that begins with the model ("IC-7610 13001375 A"). Null for
// any other device and for a model this program does not know.
const KnownModel* IcomRadioModelOf(const UsbIdentity& usb);

// In the order in which one kind outranks another for a number that two
// devices claim.
enum class PortKind {
  kUnknown,    // on no list: tried in its place, as every port once was
  kWired,      // listed, and neither of the kinds below
  kBluetooth,  // a Bluetooth serial link: opening it may take seconds
  kIcomRadio,  // the USB port of a radio this program knows
};

struct PortDescription {
  PortKind kind = PortKind::kUnknown;
  const KnownModel* model = nullptr;  // of an Icom radio's port
  // The device as the report names it; empty when nothing is known.
  std::string device;
};

PortDescription DescribePort(const ListedPort& port);

// The description of COMn in a list; an unknown port when the list fails
// or does not name it.
PortDescription DescribePortNo(const std::optional<std::vector<ListedPort>>& ports, int portNo);

}  // namespace pcat
