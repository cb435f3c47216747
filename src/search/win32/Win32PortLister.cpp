#include "search/win32/Win32PortLister.h"

#include <windows.h>

// GUID_DEVCLASS_PORTS is defined here, not taken from a library.
#include <initguid.h>

#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <span>
#include <string>

#include "link/PortNames.h"

namespace pcat {
namespace {

class RegistryKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key == INVALID_HANDLE_VALUE ? nullptr : key) {}
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

class DeviceInfoSet {
 public:
  explicit DeviceInfoSet(HDEVINFO set) : set_(set) {}
  ~DeviceInfoSet() {
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }
  DeviceInfoSet(const DeviceInfoSet&) = delete;
  DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

std::string Utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// A registry string as stored: its size in bytes, with or without the
// terminating null.
std::string RegistryText(std::span<const wchar_t> buffer, DWORD bytes) {
  std::size_t length = std::min<std::size_t>(bytes / sizeof(wchar_t), buffer.size());
  while (length > 0 && buffer[length - 1] == L'\0') --length;
  return Utf8(buffer.data(), length);
}

// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: one value a port, its name the
// device, its data "COMn". False when the key cannot be read.
bool ReadSystemList(std::vector<ListedPort>& ports) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return false;
  }
  const RegistryKey key(opened);
  std::wstring name(16384, L'\0');  // the longest value name the registry allows
  wchar_t data[256];
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataBytes = sizeof(data);
    DWORD type = 0;
    const LONG result = RegEnumValueW(key.get(), index, name.data(), &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;  // a value too long for a port name is none
    const int portNo = SerialPortNumber(RegistryText(data, dataBytes));
    if (portNo != 0) ports.push_back({portNo, Utf8(name.data(), nameLength), {}, {}});
  }
  return true;
}

std::string FriendlyName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  wchar_t buffer[512];
  DWORD type = 0;
  DWORD bytes = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, &type, reinterpret_cast<BYTE*>(buffer),
                                         sizeof(buffer), &bytes) ||
      type != REG_SZ) {
    return {};
  }
  return RegistryText(buffer, bytes);
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  wchar_t buffer[MAX_DEVICE_ID_LEN];
  DWORD length = 0;
  if (!SetupDiGetDeviceInstanceIdW(set, &device, buffer, MAX_DEVICE_ID_LEN, &length)) return {};
  return RegistryText(buffer, length * sizeof(wchar_t));
}

// The device's "PortName" value, "COMn": 0 for a device of the class that
// is no serial port (a printer port) or has none.
int PortNumberOfDevice(HDEVINFO set, SP_DEVINFO_DATA& device) {
  const RegistryKey key(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE));
  if (!key.get()) return 0;
  wchar_t buffer[64];
  DWORD bytes = sizeof(buffer);
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return 0;
  }
  return SerialPortNumber(RegistryText(buffer, bytes));
}

// The Ports class's present devices: each port's friendly name and
// instance id, given to the port of its number, which is added when the
// system's list lacks it. False when the class cannot be read.
bool ReadDeviceList(std::vector<ListedPort>& ports) {
  const DeviceInfoSet set(SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT));
  if (set.get() == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set.get(), index, &device); ++index) {
    const int portNo = PortNumberOfDevice(set.get(), device);
    if (portNo == 0) continue;
    const auto known =
        std::find_if(ports.begin(), ports.end(), [&](const ListedPort& port) { return port.portNo == portNo; });
    ListedPort& port = known != ports.end() ? *known : ports.emplace_back(ListedPort{portNo, {}, {}, {}});
    port.friendlyName = FriendlyName(set.get(), device);
    port.instanceId = InstanceId(set.get(), device);
  }
  return true;
}

}  // namespace

// Either list alone may be missing or incomplete: a port is what both say
// of its number.
std::optional<std::vector<ListedPort>> Win32PortLister::ListPorts() {
  std::vector<ListedPort> ports;
  const bool systemListRead = ReadSystemList(ports);
  const bool deviceListRead = ReadDeviceList(ports);
  if (!systemListRead && !deviceListRead) return std::nullopt;
  return ports;
}

}  // namespace pcat
