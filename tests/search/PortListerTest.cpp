#include "search/PortLister.h"

#include <gtest/gtest.h>

namespace pcat {
namespace {

// Instance ids as Windows gives them for the devices that carry serial
// ports: only one under the USB enumerator yields an identity, and its
// serial part only when the device's own serial number became the instance.
TEST(PortListerTest, UsbIdentityFromTheInstanceId) {
  const struct {
    const char* instanceId;
    std::optional<UsbIdentity> usb;
  } cases[] = {
      {"USB\\VID_10C4&PID_EA60\\IC-7300 12345678", UsbIdentity{0x10C4, 0xEA60, "IC-7300 12345678"}},
      {"USB\\VID_10C4&PID_EA60\\IC-7610 13001375 A", UsbIdentity{0x10C4, 0xEA60, "IC-7610 13001375 A"}},
      {"usb\\vid_10c4&pid_ea60\\ic-705 12001234", UsbIdentity{0x10C4, 0xEA60, "ic-705 12001234"}},
      {"USB\\VID_1A86&PID_7523\\5&2A3B4C5D&0&2", UsbIdentity{0x1A86, 0x7523, ""}},  // made up by the system
      {"USB\\VID_0403&PID_6001&REV_0600\\A12345BC", UsbIdentity{0x0403, 0x6001, "A12345BC"}},
      {"USB\\VID_10C4&PID_EA60&MI_00\\6&1B2C3D4E&0&0000", UsbIdentity{0x10C4, 0xEA60, ""}},
      {"FTDIBUS\\VID_0403+PID_6001+A12345BCA\\0000", std::nullopt},
      {"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000\\7&1E2F&0&0_0", std::nullopt},
      {"ACPI\\PNP0501\\0", std::nullopt},
      {"USB\\VID_10C4\\IC-7300 12345678", std::nullopt},           // no product
      {"USB\\VID_10C&PID_EA60\\IC-7300 12345678", std::nullopt},   // three digits
      {"USB\\VID_10C4X&PID_EA60\\IC-7300 1", std::nullopt},        // five characters
      {"USB\\VID_G0C4&PID_EA60\\IC-7300 12345678", std::nullopt},  // not hex
      {"USB\\VID_10C4&PID_EA60", std::nullopt},
      {"USB\\VID_10C4&PID_EA60\\IC-7300\\X", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(UsbIdentityOf(c.instanceId), c.usb) << c.instanceId;
}

// The model is the word before the first blank of a CP210x's serial number,
// "IC-" and the model's digits and letters, as Icom's radios report it
// (the two ports of an IC-7610: "IC-7610 13001375 A" and "... B"). A
// lookalike names no model: another maker's bridge, a number no model has,
// a word that only begins like one.
TEST(PortListerTest, IcomRadioModelFromTheSerialNumber) {
  constexpr std::uint16_t kSiLabs = 0x10C4;
  constexpr std::uint16_t kCp210x = 0xEA60;
  const struct {
    UsbIdentity usb;
    const char* model;  // nullptr: no model
  } cases[] = {
      {{kSiLabs, kCp210x, "IC-7300 12345678"}, "IC7300"},
      {{kSiLabs, kCp210x, "IC-7610 13001375 A"}, "IC7610"},
      {{kSiLabs, kCp210x, "IC-7610 13001375 B"}, "IC7610"},
      {{kSiLabs, kCp210x, "IC-9700 12001122 A"}, "IC9700"},
      {{kSiLabs, kCp210x, "IC-705 12001234 A"}, "IC705"},
      {{kSiLabs, kCp210x, "IC-7851 02001001"}, "IC7851"},
      {{kSiLabs, kCp210x, "IC-7100 11002233"}, "IC7100"},
      {{kSiLabs, kCp210x, "IC-905 12000011 A"}, "IC905"},
      {{kSiLabs, kCp210x, "IC-7760 12000100"}, "IC7760"},
      {{kSiLabs, kCp210x, "IC-7300MK2 12000001"}, "IC7300MK2"},
      {{kSiLabs, kCp210x, "IC-R8600 02001234"}, "ICR8600"},
      {{kSiLabs, kCp210x, "IC-7600 03001234"}, "IC7600"},
      {{kSiLabs, kCp210x, "ic-7300 12345678"}, "IC7300"},
      {{kSiLabs, kCp210x, "IC-7300"}, "IC7300"},
      {{kSiLabs, kCp210x, "IC-9999 12345678"}, nullptr},
      {{kSiLabs, kCp210x, "IC-73001 2345678"}, nullptr},
      {{kSiLabs, kCp210x, "IC-730 0"}, nullptr},
      {{kSiLabs, kCp210x, "IC- 7300"}, nullptr},
      {{kSiLabs, kCp210x, "IC-"}, nullptr},
      {{kSiLabs, kCp210x, "ICOM 7300"}, nullptr},
      {{kSiLabs, kCp210x, "IC7300 12345678"}, nullptr},
      {{kSiLabs, kCp210x, "0001"}, nullptr},
      {{kSiLabs, kCp210x, ""}, nullptr},
      {{0x0403, 0x6001, "IC-7300 12345678"}, nullptr},
      {{kSiLabs, 0xEA70, "IC-7300 12345678"}, nullptr},
  };
  for (const auto& c : cases) {
    const KnownModel* model = IcomRadioModelOf(c.usb);
    if (c.model) {
      ASSERT_NE(model, nullptr) << c.usb.serialNumber;
      EXPECT_EQ(model->name, c.model) << c.usb.serialNumber;
    } else {
      EXPECT_EQ(model, nullptr) << c.usb.serialNumber;
    }
  }
}

// What kind each listed port is, and the device text the report gives it:
// the friendly name without its port, else the system's device name; an
// Icom radio's port adds its serial number.
TEST(PortListerTest, KindAndDeviceOfAListedPort) {
  const struct {
    ListedPort port;
    PortKind kind;
    const char* model;
    const char* device;
  } cases[] = {
      {{4, "\\Device\\BthModem0", "Standard Serial over Bluetooth link (COM4)", ""},
       PortKind::kBluetooth,
       nullptr,
       "Standard Serial over Bluetooth link"},
      {{5, "", "Standard Serial over Bluetooth link (COM5)",
        "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000\\7&1E2F&0&0_0"},
       PortKind::kBluetooth,
       nullptr,
       "Standard Serial over Bluetooth link"},
      {{2, "\\device\\bthmodem3", "", ""}, PortKind::kBluetooth, nullptr, "\\device\\bthmodem3"},
      {{11, "\\Device\\Silabser0", "Silicon Labs CP210x USB to UART Bridge (COM11)",
        "USB\\VID_10C4&PID_EA60\\IC-7300 12345678"},
       PortKind::kIcomRadio,
       "IC7300",
       "Silicon Labs CP210x USB to UART Bridge, serial IC-7300 12345678"},
      {{3, "\\Device\\Silabser1", "", "USB\\VID_10C4&PID_EA60\\IC-9700 12001122 B"},
       PortKind::kIcomRadio,
       "IC9700",
       "\\Device\\Silabser1, serial IC-9700 12001122 B"},
      {{3, "", "", "USB\\VID_10C4&PID_EA60\\IC-705 12001234 A"},
       PortKind::kIcomRadio,
       "IC705",
       "serial IC-705 12001234 A"},
      {{6, "\\Device\\Silabser2", "Silicon Labs CP210x USB to UART Bridge (COM6)",
        "USB\\VID_10C4&PID_EA60\\IC-9999 12345678"},
       PortKind::kWired,
       nullptr,
       "Silicon Labs CP210x USB to UART Bridge"},
      {{6, "\\Device\\USBSER000", "USB-SERIAL CH340 (COM6)", "USB\\VID_1A86&PID_7523\\5&2A3B4C5D&0&2"},
       PortKind::kWired,
       nullptr,
       "USB-SERIAL CH340"},
      {{1, "\\Device\\Serial0", "Communications Port (COM1)", "ACPI\\PNP0501\\0"},
       PortKind::kWired,
       nullptr,
       "Communications Port"},
      // A name in Russian gives way to the device name: the report is ASCII.
      {{1, "\\Device\\Serial0", "\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82 (COM1)", ""},
       PortKind::kWired,
       nullptr,
       "\\Device\\Serial0"},
      // The suffix of another port stays: the name is the system's.
      {{7, "\\Device\\Serial1", "Communications Port (COM1)", ""},
       PortKind::kWired,
       nullptr,
       "Communications Port (COM1)"},
      {{8, "", "", ""}, PortKind::kWired, nullptr, ""},
  };
  for (const auto& c : cases) {
    const PortDescription description = DescribePort(c.port);
    EXPECT_EQ(description.kind, c.kind) << c.device;
    EXPECT_EQ(description.model ? description.model->name : "", c.model ? c.model : "") << c.device;
    EXPECT_EQ(description.device, c.device);
  }
}

// A port the list does not name, and every port of a list that could not
// be read, is unknown: it takes its turn in number order.
TEST(PortListerTest, PortsOnNoListAreUnknown) {
  const std::vector<ListedPort> list = {{4, "\\Device\\BthModem0", "", ""}};
  EXPECT_EQ(DescribePortNo(list, 4).kind, PortKind::kBluetooth);
  EXPECT_EQ(DescribePortNo(list, 5).kind, PortKind::kUnknown);
  EXPECT_EQ(DescribePortNo(list, 5).device, "");
  EXPECT_EQ(DescribePortNo(std::nullopt, 4).kind, PortKind::kUnknown);
  EXPECT_EQ(DescribePortNo(std::vector<ListedPort>{}, 4).kind, PortKind::kUnknown);
}

// A number two devices claim, as Wine's test prefixes list every number as
// a "\Device\SerialN" and a test adds a Bluetooth link for one: the kind
// that moves the turn wins, whatever the order of the values.
TEST(PortListerTest, ANumberTwoDevicesClaimTakesTheKindThatMovesItsTurn) {
  const ListedPort serial{2, "\\Device\\Serial1", "", ""};
  const ListedPort bluetooth{2, "\\Device\\BthModem0", "", ""};
  const ListedPort radio{2, "", "", "USB\\VID_10C4&PID_EA60\\IC-705 12001234 A"};
  const struct {
    std::vector<ListedPort> list;
    PortKind kind;
    const char* device;
  } cases[] = {
      {{serial, bluetooth}, PortKind::kBluetooth, "\\Device\\BthModem0"},
      {{bluetooth, serial}, PortKind::kBluetooth, "\\Device\\BthModem0"},
      {{bluetooth, radio, serial}, PortKind::kIcomRadio, "serial IC-705 12001234 A"},
      {{serial, {2, "\\Device\\Serial9", "", ""}}, PortKind::kWired, "\\Device\\Serial1"},
  };
  for (const auto& c : cases) {
    const PortDescription description = DescribePortNo(c.list, 2);
    EXPECT_EQ(description.kind, c.kind) << c.device;
    EXPECT_EQ(description.device, c.device);
  }
}

}  // namespace
}  // namespace pcat
