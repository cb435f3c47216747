#include "link/win32/Win32CommApi.h"

#include <windows.h>

#include <algorithm>

namespace pcat {
namespace {

HANDLE ToHandle(CommHandle handle) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)); }

CommHandle FromHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
  return static_cast<CommHandle>(reinterpret_cast<std::uintptr_t>(handle));
}

// The DCB flag bit-fields, in the order of their bits in the flags word.
void FlagsToDcb(std::uint32_t flags, DCB& dcb) {
  dcb.fBinary = flags & 1u;
  dcb.fParity = (flags >> 1) & 1u;
  dcb.fOutxCtsFlow = (flags >> 2) & 1u;
  dcb.fOutxDsrFlow = (flags >> 3) & 1u;
  dcb.fDtrControl = (flags >> 4) & 3u;
  dcb.fDsrSensitivity = (flags >> 6) & 1u;
  dcb.fTXContinueOnXoff = (flags >> 7) & 1u;
  dcb.fOutX = (flags >> 8) & 1u;
  dcb.fInX = (flags >> 9) & 1u;
  dcb.fErrorChar = (flags >> 10) & 1u;
  dcb.fNull = (flags >> 11) & 1u;
  dcb.fRtsControl = (flags >> 12) & 3u;
  dcb.fAbortOnError = (flags >> 14) & 1u;
  dcb.fDummy2 = flags >> 15;
}

std::uint32_t FlagsFromDcb(const DCB& dcb) {
  return dcb.fBinary | dcb.fParity << 1 | dcb.fOutxCtsFlow << 2 | dcb.fOutxDsrFlow << 3 |
         dcb.fDtrControl << 4 | dcb.fDsrSensitivity << 6 | dcb.fTXContinueOnXoff << 7 | dcb.fOutX << 8 |
         dcb.fInX << 9 | dcb.fErrorChar << 10 | dcb.fNull << 11 | dcb.fRtsControl << 12 |
         dcb.fAbortOnError << 14 | static_cast<std::uint32_t>(dcb.fDummy2) << 15;
}

}  // namespace

int Win32CommApi::PortNumberOfName(const std::string& name) {
  if (name.size() != 4) return 0;
  const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  if (upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M') return 0;
  if (name[3] < '1' || name[3] > '9') return 0;
  return name[3] - '0';
}

CommHandle Win32CommApi::CreateFileA(const std::string& name, std::uint32_t access, std::uint32_t shareMode,
                                     std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  // Only the serial ports COM1..COM9: a typed port text never opens a file.
  const int portNo = PortNumberOfName(name);
  if (portNo == 0) return kInvalidHandle;
  const bool alreadyOpen = std::any_of(openPorts_.begin(), openPorts_.end(),
                                       [&](const auto& entry) { return entry.second == portNo; });
  if (alreadyOpen) return kInvalidHandle;
  const HANDLE handle = ::CreateFileA(name.c_str(), access, shareMode, nullptr, creationDisposition,
                                      flagsAndAttributes, nullptr);
  const CommHandle result = FromHandle(handle);
  if (result != kInvalidHandle && result != kNoHandle) openPorts_[result] = portNo;
  return result;
}

bool Win32CommApi::SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) {
  if (!Holds(handle)) return false;
  return ::SetupComm(ToHandle(handle), inQueue, outQueue) != FALSE;
}

bool Win32CommApi::GetCommState(CommHandle handle, CommState& state) {
  if (!Holds(handle)) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!::GetCommState(ToHandle(handle), &dcb)) return false;
  state.baudRate = dcb.BaudRate;
  state.flags = FlagsFromDcb(dcb);
  state.xonLim = dcb.XonLim;
  state.xoffLim = dcb.XoffLim;
  state.byteSize = dcb.ByteSize;
  state.parity = dcb.Parity;
  state.stopBits = dcb.StopBits;
  state.xonChar = dcb.XonChar;
  state.xoffChar = dcb.XoffChar;
  state.errorChar = dcb.ErrorChar;
  state.eofChar = dcb.EofChar;
  state.evtChar = dcb.EvtChar;
  return true;
}

bool Win32CommApi::SetCommState(CommHandle handle, const CommState& state) {
  if (!Holds(handle)) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = state.baudRate;
  FlagsToDcb(state.flags, dcb);
  dcb.XonLim = state.xonLim;
  dcb.XoffLim = state.xoffLim;
  dcb.ByteSize = state.byteSize;
  dcb.Parity = state.parity;
  dcb.StopBits = state.stopBits;
  dcb.XonChar = state.xonChar;
  dcb.XoffChar = state.xoffChar;
  dcb.ErrorChar = state.errorChar;
  dcb.EofChar = state.eofChar;
  dcb.EvtChar = state.evtChar;
  return ::SetCommState(ToHandle(handle), &dcb) != FALSE;
}

bool Win32CommApi::SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) {
  if (!Holds(handle)) return false;
  COMMTIMEOUTS native{};
  native.ReadIntervalTimeout = timeouts.readIntervalTimeout;
  native.ReadTotalTimeoutMultiplier = timeouts.readTotalTimeoutMultiplier;
  native.ReadTotalTimeoutConstant = timeouts.readTotalTimeoutConstant;
  native.WriteTotalTimeoutMultiplier = timeouts.writeTotalTimeoutMultiplier;
  native.WriteTotalTimeoutConstant = timeouts.writeTotalTimeoutConstant;
  return ::SetCommTimeouts(ToHandle(handle), &native) != FALSE;
}

bool Win32CommApi::WriteFile(CommHandle handle, const std::uint8_t* data, std::uint32_t count,
                             std::uint32_t& written) {
  written = 0;
  if (!Holds(handle)) return false;
  DWORD done = 0;
  const BOOL ok = ::WriteFile(ToHandle(handle), data, count, &done, nullptr);
  written = done;
  return ok != FALSE;
}

bool Win32CommApi::ReadFile(CommHandle handle, std::uint8_t* data, std::uint32_t count, std::uint32_t& read) {
  read = 0;
  if (!Holds(handle)) return false;
  DWORD done = 0;
  const BOOL ok = ::ReadFile(ToHandle(handle), data, count, &done, nullptr);
  read = done;
  return ok != FALSE;
}

bool Win32CommApi::PurgeComm(CommHandle handle, std::uint32_t flags) {
  if (!Holds(handle)) return false;
  return ::PurgeComm(ToHandle(handle), flags) != FALSE;
}

bool Win32CommApi::CloseHandle(CommHandle handle) {
  const auto it = openPorts_.find(handle);
  if (it == openPorts_.end()) return false;
  openPorts_.erase(it);
  return ::CloseHandle(ToHandle(handle)) != FALSE;
}

}  // namespace pcat
