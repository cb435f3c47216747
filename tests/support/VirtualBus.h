// Test double of the serial seam: COM1..COM255 that exist or not, fail chosen
// set-up steps, and carry the radio model at the speed the program sets. No real time passes: the bus keeps
// a virtual clock that writes, reads and the test move forward.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RadioModel.h"
#include "core/CivProtocol.h"
#include "core/CommApi.h"

namespace pcat::test {

struct VirtualPort {
  bool exists = false;
  bool refuseOpen = false;
  std::uint32_t openError = kErrorAccessDenied;  // what a refused open reports: another program holds the port
  bool failSetupComm = false;
  std::int64_t setupCommMicros = 0;  // what SetupComm takes, done or refused
  bool failFirstGetState = false;
  bool failSecondGetState = false;
  bool failSetState = false;
  // A state at one of these speeds is refused, as by a driver that lacks it.
  std::vector<std::uint32_t> refusedSpeeds;
  int failWritesFrom = 0;                  // writes fail from this call on (1: every write); 0: none
  std::int64_t openMillis = 0;             // what each open of the port takes, refused or not
  std::unique_ptr<sim::RadioModel> radio;  // nothing on the line when empty
  // Bytes made by hand in place of the radio: what the line brings back for
  // each write, echo included, all of it there for the next read.
  std::function<sim::Bytes(const sim::Bytes& sent)> crafted;

  // What the program did to this port.
  sim::Bytes written;   // what the writes that succeeded put on the line
  int writeCalls = 0;   // every write asked for, failed ones too
  CommState lastState;  // its baudRate is the speed the radio hears the program at
  CommTimeouts lastTimeouts;
  int setStateCount = 0;
  int setTimeoutsCount = 0;
};

// Positions in a hand-made reply and the values put there to spoil it.
using ByteChanges = std::vector<std::pair<int, std::uint8_t>>;

inline sim::Bytes Changed(sim::Bytes bytes, const ByteChanges& changes) {
  for (const auto& [position, value] : changes) bytes.at(static_cast<std::size_t>(position)) = value;
  return bytes;
}

struct OpenRecord {
  std::string name;
  std::uint32_t access, shareMode, creationDisposition, flagsAndAttributes;
};

class VirtualBus : public CommApi {
 public:
  VirtualBus();

  // COM1 to COM255, the names Windows gives serial ports.
  static constexpr int kHighestPortNo = 255;

  // A port that opens, with nothing behind it.
  VirtualPort& AddPort(int portNo);
  // A port with an interface unit and a transceiver behind it.
  sim::RadioModel& AddRadio(int portNo, sim::RadioSettings settings = {});
  // Any of COM1..COM255, made on first use as a port that does not exist;
  // throws std::out_of_range for other numbers.
  VirtualPort& Port(int portNo);
  sim::RadioModel& Radio(int portNo) { return *Port(portNo).radio; }

  std::int64_t NowMicros() const { return nowMicros_; }
  void AdvanceMillis(std::int64_t millis) { nowMicros_ += millis * 1000; }

  bool IsOpen(int portNo) const;
  int PortOfHandle(CommHandle handle) const;  // 0 when not an open handle
  int OpenHandleCount() const { return static_cast<int>(open_.size()); }
  std::vector<CommHandle> OpenHandles() const;

  std::vector<OpenRecord> opens;
  std::vector<std::uint32_t> purges;
  std::vector<CommHandle> closes;
  int readCount = 0;
  int abandonedOpens = 0;  // opens given up before they finished

  // An open that holds the caller up for the port's whole open time.
  CommHandle CreateFileA(const std::string& name, std::uint32_t access, std::uint32_t shareMode,
                         std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes);
  // Reads that waited on the virtual clock, for the read window or part of
  // it; a read that takes what has come in at once does not count.
  int waitingReads = 0;

  // CommApi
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

  static constexpr std::int64_t kReadWindowMicros = 70'000;

 private:
  struct OpenPort {
    int portNo;
    int getStateCalls = 0;
    sim::Bytes craftedArrived = {};  // from the port's crafted line, not yet read
  };
  // An open under way: its port and the time it still takes.
  struct PendingOpen {
    std::string name;
    std::int64_t remainingMicros;
  };
  OpenPort* Find(CommHandle handle);
  std::int64_t OpenMillisOf(const std::string& name) const;
  OpenResult FinishOpen(const std::string& name);
  // One byte's time on the port's line at the speed last set.
  std::int64_t ByteTimeMicros(const VirtualPort& port) const;
  // When a read that starts now returns: once `count` bytes are in, or when
  // the window closes; at once with time-outs that ask for what is there.
  std::int64_t ReadEndMicros(const VirtualPort& port, const OpenPort& open, std::uint32_t count) const;

  std::map<int, VirtualPort> ports_;
  std::map<CommHandle, OpenPort> open_;
  std::map<OpenTicket, PendingOpen> pendingOpens_;
  CommHandle nextHandle_ = 0x100;
  OpenTicket nextTicket_ = 1;
  std::int64_t nowMicros_ = 0;
};

}  // namespace pcat::test
