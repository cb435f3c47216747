#include "link/SerialLink.h"

#include <algorithm>

#include "link/CivFrames.h"

namespace pcat {
namespace {

constexpr std::uint8_t kDataBits = 8;
constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kTwoStopBits = 2;
constexpr std::uint32_t kBinaryModeOnly = 1;  // fBinary; every other flag off
constexpr std::uint32_t kTimeoutMillis = 70;

// Reads the port state a second time and writes it back with the link's
// line settings; false when the port refuses either.
bool TakesLineSettings(CommApi& comm, CommHandle handle, std::uint32_t speed) {
  CommState state;
  if (!comm.GetCommState(handle, state)) return false;
  ApplyLineSettings(state, speed);
  return comm.SetCommState(handle, state);
}

// A slot lets go of the handle it held before it takes another: a PTT open
// refused on a port the slot already holds would otherwise leave that
// handle open with no slot to close it, and the port held to the end of the
// run.
void StoreInSlot(SerialLink& link, int portNo, CommHandle handle) {
  CommHandle& slot = link.portHandles[portNo];
  if (slot != handle) ReleaseUnstoredHandle(link.comm, slot);
  slot = handle;
}

// What each use does when a step of the open fails.
struct PortPolicy {
  // The PTT open stores whatever the system gave, refusals too, and carries on.
  bool keepsRefusedHandle;
  // The search lets a port go that cannot carry the link.
  bool releasesWithoutLineSettings;
};

constexpr PortPolicy PolicyOf(PortUse use) {
  switch (use) {
    case PortUse::Cat: return {false, false};
    case PortUse::Ptt: return {true, false};
    case PortUse::Search: return {false, true};
  }
  return {};
}

// No total read time-out, the interval one at its most: a read returns at
// once with what the port has received, nothing too.
CommTimeouts ReadArrivedOnly() { return CommTimeouts{0xFFFFFFFFu, 0, 0, 0, kTimeoutMillis}; }

// The open and the first set-up steps, the same for every use: the queue
// sizes and a read of the port state. Gives the handle, why the open gave
// none, and whether the port took the steps.
struct FirstSteps {
  CommHandle handle;
  std::uint32_t openError;
  bool taken;
};

FirstSteps OpenWithQueues(CommApi& comm, Ui& ui, const Text& name, const std::function<void()>& whileSlow) {
  const OpenResult opened = OpenPortByName(comm, ui, name, whileSlow);
  const CommHandle handle = opened.handle;
  CommState state;
  // A handle of 0 fails here; the invalid-handle value fails at the queue sizes.
  const bool taken =
      handle != kNoHandle && comm.SetupComm(handle, kQueueSize, kQueueSize) && comm.GetCommState(handle, state);
  return {handle, opened.error, taken};
}

}  // namespace

void ApplyLineSettings(CommState& state, std::uint32_t speed) {
  state.baudRate = speed;
  state.byteSize = kDataBits;
  state.parity = kNoParity;
  state.stopBits = kTwoStopBits;
  state.flags = kBinaryModeOnly;
}

// The interval time-out at its most (MAXDWORD) means "return at once" only
// with both totals zero (ReadArrivedOnly); beside a 70 ms total it never
// fires: a read waits the window out, or ends with a full buffer.
CommTimeouts LinkTimeouts() { return CommTimeouts{0xFFFFFFFFu, 0, kTimeoutMillis, 0, kTimeoutMillis}; }

void ReleaseUnstoredHandle(CommApi& comm, CommHandle handle) {
  if (IsOpenHandle(handle)) comm.CloseHandle(handle);
}

OpenResult OpenPortByName(CommApi& comm, Ui& ui, const Text& name, const std::function<void()>& whileSlow) {
  const CommApi::OpenTicket ticket = comm.BeginOpen(DevicePath(name), kGenericRead | kGenericWrite, kShareReadWrite,
                                                    kOpenExisting, kFileAttributeNormal);
  // Most opens have finished by the first look, and cost the window nothing.
  if (const std::optional<OpenResult> opened = comm.AwaitOpen(ticket, 0)) return *opened;
  // The waits are counted, not timed: each unfinished wait lasts its step.
  // The window is drawn after each, and after the last, so that opens in a
  // row that each take a little time never add up to a window left alone.
  for (std::uint32_t waitedMs = 0; waitedMs < kOpenBoundMs; waitedMs += kOpenWaitStepMs) {
    const std::optional<OpenResult> opened = comm.AwaitOpen(ticket, kOpenWaitStepMs);
    if (!opened && waitedMs == 0 && whileSlow) whileSlow();
    ui.KeepDrawn();
    if (opened) return *opened;
  }
  comm.AbandonOpen(ticket);
  return {kInvalidHandle, kErrorTimeout};
}

PortOpened OpenPortInSlot(SerialLink& link, Ui& ui, int portNo, const Text& name, PortUse use,
                          const std::function<void()>& whileSlow) {
  CommApi& comm = link.comm;
  const PortPolicy policy = PolicyOf(use);
  const FirstSteps opened = OpenWithQueues(comm, ui, name, whileSlow);
  if (!opened.taken && !policy.keepsRefusedHandle) {
    // The slot keeps what it held. A handle that opened is released, or the
    // port would stay held with no slot to close it.
    ReleaseUnstoredHandle(comm, opened.handle);
    if (IsOpenHandle(opened.handle)) return {PortOpening::SetUpRefused};
    return {PortOpening::NotOpened, opened.openError};
  }
  StoreInSlot(link, portNo, opened.handle);
  if (opened.handle == kInvalidHandle) {
    comm.SetCommTimeouts(opened.handle, LinkTimeouts());  // fails quietly
    return {PortOpening::NotOpened, opened.openError};
  }
  if (!TakesLineSettings(comm, opened.handle, link.lineSpeed)) {
    // The link keeps such a port in its slot, without settings or time-outs;
    // the search cannot run a radio on it and lets it go.
    if (policy.releasesWithoutLineSettings) ClosePort(link, portNo);
    return {PortOpening::LineRefused};
  }
  comm.SetCommTimeouts(opened.handle, LinkTimeouts());  // its result is ignored
  return {PortOpening::Ready};
}

PortOpened OpenCatPort(SerialLink& link, Ui& ui, const Text& catPortName) {
  // Before any port is touched: a text without a final digit raises here.
  link.catPortNumber = PortNumberOf(catPortName);
  return OpenPortInSlot(link, ui, link.catPortNumber, catPortName, PortUse::Cat);
}

void OpenPttPort(SerialLink& link, Ui& ui, const Text& pttPortName) {
  OpenPortInSlot(link, ui, PortNumberOf(pttPortName), pttPortName, PortUse::Ptt);
}

void ClosePort(SerialLink& link, int portNo) {
  link.comm.PurgeComm(link.portHandles[portNo], kPurgeAll);
  link.comm.CloseHandle(link.portHandles[portNo]);
  link.portHandles[portNo] = kNoHandle;
}

// Empty slots and ones holding the invalid-handle value go through the same
// calls, which then fail quietly.
void CloseAllPorts(SerialLink& link) {
  for (int portNo = 1; portNo <= kPortsWithEntries; ++portNo) ClosePort(link, portNo);
  // Above COM9 only the ports the program holds: 246 empty slots would
  // cost two failing system calls each.
  for (int portNo = kPortsWithEntries + 1; portNo <= kHighestPortNumber; ++portNo) {
    if (link.portHandles[portNo] != kNoHandle) ClosePort(link, portNo);
  }
}

bool ChangeLineSpeed(SerialLink& link, int portNo, std::uint32_t speed) {
  const CommHandle handle = link.portHandles[portNo];
  if (!TakesLineSettings(link.comm, handle, speed)) return false;
  // What came in at the old speed only: a request written just before may
  // still be on its way out (a slow line, a busy driver), and clearing the
  // output would take it off the line unsent.
  link.comm.PurgeComm(handle, kPurgeReceived);
  return true;
}

std::span<const std::uint8_t> ReceivedBytes(const SerialLink& link) {
  return std::span(link.received).first(std::min<std::size_t>(link.receivedCount, link.received.size()));
}

namespace {

// What a read into the receive buffer says it brought, never past the buffer.
void NoteReceivedCount(SerialLink& link, std::uint32_t transferred) {
  link.receivedCount = static_cast<int>(std::min<std::uint32_t>(transferred, civ::kReadBufferSize));
}

// The receive buffer's bytes, the caller's own to keep.
ReadBytes CopyOfReceived(const SerialLink& link) {
  const auto received = ReceivedBytes(link);
  return {received.begin(), received.end()};
}

}  // namespace

bool IsAnsweredByRadio(std::span<const std::uint8_t> received, std::uint8_t address) {
  const auto frames = SplitFrames(received);
  return std::any_of(frames.begin(), frames.end(), [&](const CivFrame& f) { return IsFromRadio(f, address); }) ||
         EndsInFrameFrom(received, address);
}

PollReply PollExchange(SerialLink& link, std::span<const std::uint8_t> frame) {
  std::array<std::uint8_t, civ::kRequestFrameSize> request{};
  std::copy_n(frame.begin(), std::min(frame.size(), request.size()), request.begin());
  const std::uint8_t radioAddress = request[civ::kFrameDestination];
  const bool asksFrequency = request[civ::kFrameCommand] == civ::kCmdReadFrequency;
  // Failures of the write and the read show only as a missing reply.
  const CommHandle handle = link.portHandles[link.catPortNumber];
  std::uint32_t written = 0;
  link.comm.WriteFile(handle, request.data(), civ::kRequestFrameSize, written);
  link.received.fill(0);
  ReadReply(link, handle);
  const auto received = ReceivedBytes(link);
  // Any frame the radio sent, a refusal or a broadcast too, or a reply of
  // its that the window cut off, shows the link alive; the echo alone or
  // noise does not. An answered frequency read
  // ends the run of misses, so only a link silent for 22 reads in a row
  // stops the program. Mode reads neither count nor reset.
  if (asksFrequency) {
    if (IsAnsweredByRadio(received, radioAddress)) {
      link.unansweredReads = 0;
    } else {
      ++link.unansweredReads;
    }
  }
  const bool linkDead = link.unansweredReads >= kUnansweredReadsToStop;
  if (linkDead) link.unansweredReads = 0;
  return {CopyOfReceived(link), linkDead};
}

void ReadReply(SerialLink& link, CommHandle handle) {
  std::uint32_t transferred = 0;
  link.comm.ReadFile(handle, link.received.data(), civ::kReadBufferSize, transferred);
  NoteReceivedCount(link, transferred);
}

bool WriteFrame(SerialLink& link, CommHandle handle, std::span<const std::uint8_t> frame) {
  std::uint32_t written = 0;
  return link.comm.WriteFile(handle, frame.data(), static_cast<std::uint32_t>(frame.size()), written);
}

RoundRead ReadInRound(SerialLink& link, CommHandle handle, bool windowOver) {
  link.received.fill(0);
  link.receivedCount = 0;
  // The link's time-outs end a read only when the window has run out or the
  // buffer is full. Once one port's read has waited the window, every port of
  // the round has had it since its write, and waiting it again on each would
  // cost a window a port. The time-outs go back at once: the port may be the
  // CAT port, whose polls need the window.
  const bool readsAtOnce = windowOver && link.comm.SetCommTimeouts(handle, ReadArrivedOnly());
  std::uint32_t transferred = 0;
  const bool read = link.comm.ReadFile(handle, link.received.data(), civ::kReadBufferSize, transferred);
  if (readsAtOnce) link.comm.SetCommTimeouts(handle, LinkTimeouts());
  NoteReceivedCount(link, transferred);
  // A read that failed, or came back as soon as the buffer filled, may have
  // ended before the window did: the next port's read waits it out instead.
  const bool waitedOut = read && link.receivedCount < civ::kReadBufferSize;
  return {CopyOfReceived(link), windowOver || waitedOut};
}

std::optional<ReadBytes> WriteThenRead(SerialLink& link, CommHandle handle, std::span<const std::uint8_t> frame) {
  link.receivedCount = 0;
  if (!WriteFrame(link, handle, frame)) return std::nullopt;
  link.received.fill(0);
  ReadReply(link, handle);
  return CopyOfReceived(link);
}

}  // namespace pcat
