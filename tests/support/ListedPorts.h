// Test double of the port-list seam: the list a test makes, or a list that
// cannot be read; it notes how many opens the bus had seen at each reading,
// so a test tells whether the list was read before any port was touched.
#pragma once

#include <optional>
#include <vector>

#include "VirtualBus.h"
#include "search/PortLister.h"

namespace pcat::test {

class ListedPorts : public PortLister {
 public:
  explicit ListedPorts(const VirtualBus& bus) : bus_(bus) {}

  std::optional<std::vector<ListedPort>> ports = std::vector<ListedPort>{};  // nothing: the reading fails
  std::vector<std::size_t> opensBeforeEachReading;

  std::optional<std::vector<ListedPort>> ListPorts() override {
    opensBeforeEachReading.push_back(bus_.opens.size());
    return ports;
  }

 private:
  const VirtualBus& bus_;
};

// What Windows lists for the ports people have, as the tests name them.
inline ListedPort WiredPort(int portNo) {
  return {portNo, "\\Device\\Serial" + std::to_string(portNo - 1),
          "Communications Port (COM" + std::to_string(portNo) + ")", "ACPI\\PNP0501\\" + std::to_string(portNo - 1)};
}
inline ListedPort BluetoothPort(int portNo, int modem = 0) {
  return {portNo, "\\Device\\BthModem" + std::to_string(modem),
          "Standard Serial over Bluetooth link (COM" + std::to_string(portNo) + ")",
          "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000\\7&1E2F3A4B&0&000000000000_00000000"};
}
// A CP210x bridge with the serial number its device reports.
inline ListedPort UsbBridgePort(int portNo, const std::string& serialNumber) {
  return {portNo, "\\Device\\Silabser" + std::to_string(portNo),
          "Silicon Labs CP210x USB to UART Bridge (COM" + std::to_string(portNo) + ")",
          "USB\\VID_10C4&PID_EA60\\" + serialNumber};
}

}  // namespace pcat::test
