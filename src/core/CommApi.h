// The serial seam: the Win32 communication calls the link needs, shaped like
// the real ones so the Win32 backend is a thin pass-through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pcat {

// A handle as a plain integer; all bits set is the invalid-handle value.
using CommHandle = std::uint64_t;
inline constexpr CommHandle kInvalidHandle = ~CommHandle{0};
inline constexpr CommHandle kNoHandle = 0;  // an empty port slot

// A handle the system gave for an opened port: neither an empty slot nor the
// invalid-handle value.
constexpr bool IsOpenHandle(CommHandle handle) { return handle != kNoHandle && handle != kInvalidHandle; }

inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kShareReadWrite = 3;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kPurgeAll = 0x0F;       // abort tx/rx, clear tx/rx queues
inline constexpr std::uint32_t kPurgeReceived = 0x0A;  // abort rx, clear the rx queue

// Why an open failed: the system's error code.
inline constexpr std::uint32_t kErrorFileNotFound = 2;  // no such port
inline constexpr std::uint32_t kErrorPathNotFound = 3;  // no such port either, as some drivers say it
inline constexpr std::uint32_t kErrorAccessDenied = 5;  // the port is held by another program
inline constexpr std::uint32_t kErrorTimeout = 1460;    // ERROR_TIMEOUT: the open was given up unfinished

// The fields of the Win32 port state record (DCB); the flag bit-fields are
// carried as one word, bit 0 being fBinary.
struct CommState {
  std::uint32_t baudRate = 0;
  std::uint32_t flags = 0;
  std::uint16_t xonLim = 0;
  std::uint16_t xoffLim = 0;
  std::uint8_t byteSize = 0;
  std::uint8_t parity = 0;
  std::uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
  char xonChar = 0;
  char xoffChar = 0;
  char errorChar = 0;
  char eofChar = 0;
  char evtChar = 0;
};

struct CommTimeouts {
  std::uint32_t readIntervalTimeout = 0;
  std::uint32_t readTotalTimeoutMultiplier = 0;
  std::uint32_t readTotalTimeoutConstant = 0;
  std::uint32_t writeTotalTimeoutMultiplier = 0;
  std::uint32_t writeTotalTimeoutConstant = 0;
};

// What an open that finished gave: the handle, or kInvalidHandle and why.
struct OpenResult {
  CommHandle handle = kInvalidHandle;
  std::uint32_t error = 0;
};

class CommApi {
 public:
  virtual ~CommApi() = default;
  // CreateFileA, made without holding up the caller: a Bluetooth port
  // reaching its device, or a driver that hangs, takes seconds. BeginOpen
  // starts it; AwaitOpen waits up to `waitMs` for it (a first look, with
  // no wait, may take the backend a moment of its own) and, once it has
  // finished, gives its result (the handle, or kInvalidHandle and the
  // system's reason) and ends the ticket. AbandonOpen gives up an open that
  // has not finished: should it still succeed, its handle is closed at once.
  using OpenTicket = std::uint64_t;
  virtual OpenTicket BeginOpen(const std::string& name, std::uint32_t access, std::uint32_t shareMode,
                               std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) = 0;
  virtual std::optional<OpenResult> AwaitOpen(OpenTicket ticket, std::uint32_t waitMs) = 0;
  virtual void AbandonOpen(OpenTicket ticket) = 0;
  virtual bool SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) = 0;
  virtual bool GetCommState(CommHandle handle, CommState& state) = 0;
  virtual bool SetCommState(CommHandle handle, const CommState& state) = 0;
  virtual bool SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) = 0;
  virtual bool WriteFile(CommHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) = 0;
  virtual bool ReadFile(CommHandle handle, std::uint8_t* data, std::uint32_t count, std::uint32_t& read) = 0;
  virtual bool PurgeComm(CommHandle handle, std::uint32_t flags) = 0;
  virtual bool CloseHandle(CommHandle handle) = 0;
};

}  // namespace pcat
