#include "VirtualBus.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "link/PortNames.h"

namespace pcat::test {
namespace {

// Win32 reads at once what the port holds when the interval time-out is at
// its most and both total ones are zero; every other setting the program
// uses waits for the buffer to fill or the window to close.
bool ReadsArrivedOnly(const CommTimeouts& timeouts) {
  return timeouts.readIntervalTimeout == 0xFFFFFFFFu && timeouts.readTotalTimeoutMultiplier == 0 &&
         timeouts.readTotalTimeoutConstant == 0;
}

}  // namespace

VirtualBus::VirtualBus() = default;

VirtualPort& VirtualBus::Port(int portNo) {
  if (portNo < 1 || portNo > kHighestPortNo) throw std::out_of_range("no port COM" + std::to_string(portNo));
  return ports_[portNo];
}

VirtualPort& VirtualBus::AddPort(int portNo) {
  VirtualPort& port = Port(portNo);
  port.exists = true;
  return port;
}

sim::RadioModel& VirtualBus::AddRadio(int portNo, sim::RadioSettings settings) {
  VirtualPort& port = AddPort(portNo);
  port.radio = std::make_unique<sim::RadioModel>(settings);
  port.radio->SetControllerSpeed(port.lastState.baudRate);  // a speed set before the radio came
  return *port.radio;
}

bool VirtualBus::IsOpen(int portNo) const {
  return std::any_of(open_.begin(), open_.end(), [&](const auto& e) { return e.second.portNo == portNo; });
}

int VirtualBus::PortOfHandle(CommHandle handle) const {
  const auto it = open_.find(handle);
  return it == open_.end() ? 0 : it->second.portNo;
}

std::vector<CommHandle> VirtualBus::OpenHandles() const {
  std::vector<CommHandle> handles;
  for (const auto& entry : open_) handles.push_back(entry.first);
  return handles;
}

std::int64_t VirtualBus::ByteTimeMicros(const VirtualPort& port) const {
  if (port.radio) return port.radio->ByteTimeMicros();
  return sim::ByteTimeMicros(port.lastState.baudRate != 0 ? port.lastState.baudRate : sim::kStartLineSpeed);
}

VirtualBus::OpenPort* VirtualBus::Find(CommHandle handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

CommHandle VirtualBus::CreateFileA(const std::string& name, std::uint32_t access, std::uint32_t shareMode,
                                   std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  opens.push_back({name, access, shareMode, creationDisposition, flagsAndAttributes});
  AdvanceMillis(OpenMillisOf(name));
  return FinishOpen(name).handle;
}

CommApi::OpenTicket VirtualBus::BeginOpen(const std::string& name, std::uint32_t access, std::uint32_t shareMode,
                                          std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  opens.push_back({name, access, shareMode, creationDisposition, flagsAndAttributes});
  const OpenTicket ticket = nextTicket_++;
  pendingOpens_[ticket] = PendingOpen{name, OpenMillisOf(name) * 1000};
  return ticket;
}

std::optional<OpenResult> VirtualBus::AwaitOpen(OpenTicket ticket, std::uint32_t waitMs) {
  PendingOpen& pending = pendingOpens_.at(ticket);
  const std::int64_t waitMicros = std::int64_t{waitMs} * 1000;
  if (pending.remainingMicros > waitMicros) {
    nowMicros_ += waitMicros;
    pending.remainingMicros -= waitMicros;
    return std::nullopt;
  }
  nowMicros_ += pending.remainingMicros;
  const std::string name = pending.name;
  pendingOpens_.erase(ticket);
  return FinishOpen(name);
}

void VirtualBus::AbandonOpen(OpenTicket ticket) {
  // The open that would finish later is closed as it comes: the port is never held.
  pendingOpens_.erase(ticket);
  ++abandonedOpens;
}

std::int64_t VirtualBus::OpenMillisOf(const std::string& name) const {
  const auto known = ports_.find(SerialPortNumber(name));
  return known == ports_.end() || !known->second.exists ? 0 : known->second.openMillis;
}

OpenResult VirtualBus::FinishOpen(const std::string& name) {
  // Windows takes "com3" for COM3; anything else names no port here.
  const int portNo = SerialPortNumber(name);
  const auto known = ports_.find(portNo);
  // Never added, or added without existing: no such port.
  if (known == ports_.end() || !known->second.exists) return {kInvalidHandle, kErrorFileNotFound};
  const VirtualPort& port = known->second;
  if (port.refuseOpen) return {kInvalidHandle, port.openError};
  // Windows grants one open handle per serial port.
  if (IsOpen(portNo)) return {kInvalidHandle, kErrorAccessDenied};
  const CommHandle handle = nextHandle_++;
  open_[handle] = OpenPort{portNo};
  return {handle, 0};
}

bool VirtualBus::SetupComm(CommHandle handle, std::uint32_t, std::uint32_t) {
  const OpenPort* open = Find(handle);
  if (!open) return false;
  const VirtualPort& port = ports_.at(open->portNo);
  nowMicros_ += port.setupCommMicros;
  return !port.failSetupComm;
}

bool VirtualBus::GetCommState(CommHandle handle, CommState& state) {
  OpenPort* open = Find(handle);
  if (!open) return false;
  const VirtualPort& port = ports_.at(open->portNo);
  const int call = ++open->getStateCalls;
  if ((call == 1 && port.failFirstGetState) || (call >= 2 && port.failSecondGetState)) return false;
  state = port.lastState;
  return true;
}

bool VirtualBus::SetCommState(CommHandle handle, const CommState& state) {
  const OpenPort* open = Find(handle);
  if (!open) return false;
  VirtualPort& port = ports_.at(open->portNo);
  if (port.failSetState) return false;
  if (std::find(port.refusedSpeeds.begin(), port.refusedSpeeds.end(), state.baudRate) != port.refusedSpeeds.end()) {
    return false;
  }
  port.lastState = state;
  ++port.setStateCount;
  if (port.radio) port.radio->SetControllerSpeed(state.baudRate);
  return true;
}

bool VirtualBus::SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) {
  const OpenPort* open = Find(handle);
  if (!open) return false;
  VirtualPort& port = ports_.at(open->portNo);
  port.lastTimeouts = timeouts;
  ++port.setTimeoutsCount;
  return true;
}

bool VirtualBus::WriteFile(CommHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  OpenPort* open = Find(handle);
  if (!open) return false;
  VirtualPort& port = ports_.at(open->portNo);
  ++port.writeCalls;
  if (port.failWritesFrom > 0 && port.writeCalls >= port.failWritesFrom) return false;
  port.written.insert(port.written.end(), data, data + count);
  if (port.crafted) {
    const sim::Bytes answer = port.crafted(sim::Bytes(data, data + count));
    open->craftedArrived.insert(open->craftedArrived.end(), answer.begin(), answer.end());
  }
  std::int64_t doneMicros = nowMicros_ + static_cast<std::int64_t>(count) * ByteTimeMicros(port);
  if (port.radio) doneMicros = port.radio->ReceiveFromController({data, count}, nowMicros_);
  nowMicros_ = doneMicros;
  written = count;
  return true;
}

std::int64_t VirtualBus::ReadEndMicros(const VirtualPort& port, const OpenPort& open, std::uint32_t count) const {
  if (ReadsArrivedOnly(port.lastTimeouts)) return nowMicros_;
  const std::int64_t deadline = nowMicros_ + kReadWindowMicros;
  // Bytes made by hand are all there at once.
  if (port.crafted) return open.craftedArrived.size() >= count ? nowMicros_ : deadline;
  if (!port.radio) return deadline;
  const auto lastWanted = port.radio->ArrivalMicrosOf(count - 1);
  return lastWanted && *lastWanted <= deadline ? std::max(*lastWanted, nowMicros_) : deadline;
}

bool VirtualBus::ReadFile(CommHandle handle, std::uint8_t* data, std::uint32_t count, std::uint32_t& read) {
  read = 0;
  ++readCount;
  OpenPort* open = Find(handle);
  if (!open || count == 0) return false;
  VirtualPort& port = ports_.at(open->portNo);
  const std::int64_t until = ReadEndMicros(port, *open, count);
  if (until > nowMicros_) ++waitingReads;
  nowMicros_ = until;
  if (port.crafted) {
    sim::Bytes& arrived = open->craftedArrived;
    read = static_cast<std::uint32_t>(std::min<std::size_t>(count, arrived.size()));
    std::copy_n(arrived.begin(), read, data);
    arrived.erase(arrived.begin(), arrived.begin() + read);
    return true;
  }
  if (!port.radio) return true;
  const sim::Bytes arrived = port.radio->TakeArrived(until, count);
  std::copy(arrived.begin(), arrived.end(), data);
  read = static_cast<std::uint32_t>(arrived.size());
  return true;
}

bool VirtualBus::PurgeComm(CommHandle handle, std::uint32_t flags) {
  purges.push_back(flags);
  const OpenPort* open = Find(handle);
  if (!open) return false;
  VirtualPort& port = ports_.at(open->portNo);
  if (port.radio) port.radio->TakeArrived(nowMicros_, SIZE_MAX);  // what has arrived so far
  return true;
}

bool VirtualBus::CloseHandle(CommHandle handle) {
  closes.push_back(handle);
  return open_.erase(handle) == 1;
}

}  // namespace pcat::test
