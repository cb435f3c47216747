// The Win32 serial backend: a thin pass-through to the real API for the
// ports it opened itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/CommApi.h"

namespace pcat {

class Win32CommApi : public CommApi {
 public:
  Win32CommApi() = default;
  // Opens still under way are given up: their threads close what they get.
  ~Win32CommApi() override;
  Win32CommApi(const Win32CommApi&) = delete;
  Win32CommApi& operator=(const Win32CommApi&) = delete;

  OpenTicket BeginOpen(const std::string& name, std::uint32_t access, std::uint32_t shareMode,
                       std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
  std::optional<OpenResult> AwaitOpen(OpenTicket ticket, std::uint32_t waitMs) override;
  void AbandonOpen(OpenTicket ticket) override;
  bool SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) override;
  bool GetCommState(CommHandle handle, CommState& state) override;
  bool SetCommState(CommHandle handle, const CommState& state) override;
  bool SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) override;
  bool WriteFile(CommHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
  bool ReadFile(CommHandle handle, std::uint8_t* data, std::uint32_t count, std::uint32_t& read) override;
  bool PurgeComm(CommHandle handle, std::uint32_t flags) override;
  bool CloseHandle(CommHandle handle) override;

  // An open under way, and the thread that makes it (Win32CommApi.cpp).
  struct PendingOpen;
  struct OpenWorker;

 private:
  // Ports this program holds open. Windows refuses a second open of a serial
  // port; Wine does not, so the backend refuses it itself. A plain list, as
  // are the tickets below: it holds a few ports, searched in turn.
  struct HeldPort {
    CommHandle handle;
    int portNo;
  };
  std::vector<HeldPort> openPorts_;
  // The worker for the next open; none until the first, and none after one
  // of its opens was given up.
  OpenWorker* worker_ = nullptr;
  OpenWorker* Worker();
  void LetGoOfWorker(bool quit);
  // Opens under way, made by the worker; an open the backend refused itself
  // has none and only its error. The link has one under way at a time.
  struct Ticket {
    OpenTicket id;
    int portNo;
    PendingOpen* pending;  // null for the backend's own refusals
    std::uint32_t refusal;
  };
  std::vector<Ticket> tickets_;
  OpenTicket nextTicket_ = 1;
  std::vector<Ticket>::iterator FindTicket(OpenTicket ticket);

  // Only handles this backend opened reach the system. An empty slot (0) or
  // the invalid-handle value, which Windows takes for the current process,
  // fails at once, as the system call would on a handle that is not a port.
  std::vector<HeldPort>::iterator FindHeld(CommHandle handle);
  bool Holds(CommHandle handle) { return FindHeld(handle) != openPorts_.end(); }
};

}  // namespace pcat
