// The serial link: the ports it holds with the CI-V line settings, and the
// exchanges on them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/CivProtocol.h"
#include "core/CommApi.h"
#include "core/LineSpeeds.h"
#include "core/Ui.h"
#include "link/PortNames.h"

namespace pcat {

inline constexpr std::uint32_t kQueueSize = 2048;
// An open not finished within this bound is given up. A wired port opens in
// milliseconds; a Bluetooth port makes Windows reach its device, seconds
// either way (about 2.5 s a port in users' reports), and the radio may be
// behind one (CI-V over Bluetooth), so the bound lets such an open finish
// with room. A driver that hangs costs no more than this.
inline constexpr std::uint32_t kOpenBoundMs = 5000;
// While an open is under way the window is drawn at least this often.
inline constexpr std::uint32_t kOpenWaitStepMs = 50;
inline constexpr int kUnansweredReadsToStop = 22;  // unanswered frequency reads in a row that stop the program

// The ports the program holds and what the last read brought.
struct SerialLink {
  explicit SerialLink(CommApi& commApi) : comm(commApi) {}

  CommApi& comm;
  // Slot n holds the handle of COMn; slot 0 is unused.
  std::array<CommHandle, kHighestPortNumber + 1> portHandles{};
  std::uint32_t lineSpeed = kFirstLineSpeed;  // baud of every port the link opens
  int catPortNumber = 0;
  std::array<std::uint8_t, civ::kReadBufferSize> received{};
  int receivedCount = 0;    // bytes the last read brought into `received`
  int unansweredReads = 0;  // unanswered read-frequency exchanges in a row
};

// The line settings of every port the program opens: 8N2, binary only, at
// `speed` baud (9600 unless the search found the radio at another speed).
void ApplyLineSettings(CommState& state, std::uint32_t speed = kFirstLineSpeed);
CommTimeouts LinkTimeouts();
// Opens the port `name` (COM1..COM255) as CreateFileA would, keeping the
// window drawn while the open takes time and giving it up past kOpenBoundMs
// (the invalid-handle value then, for kErrorTimeout). `whileSlow` runs once,
// when the open has not finished at the first look.
OpenResult OpenPortByName(CommApi& comm, Ui& ui, const Text& name, const std::function<void()>& whileSlow = {});
// Closes a handle that no slot holds: one that opened but failed its first
// set-up steps, or one its slot let go of; 0 and the invalid-handle value are
// left alone.
void ReleaseUnstoredHandle(CommApi& comm, CommHandle handle);

// What a use of a port does when a step of its open fails: the CAT open
// releases a handle that failed its first steps and the slot keeps what it
// held; the PTT open stores whatever it got; the search releases and skips
// like the CAT open, and closes a port that refuses the line settings.
enum class PortUse { Cat, Ptt, Search };
// How far an open came: no handle from the system, a handle that refused
// its queue sizes or its state (neither kept in the slot, but by the PTT
// open), a handle without the line settings, or a port ready for the link.
enum class PortOpening { NotOpened, SetUpRefused, LineRefused, Ready };
// How far an open came, and why the system gave no handle where it gave none.
struct PortOpened {
  PortOpening opening = PortOpening::NotOpened;
  std::uint32_t openError = 0;
};
// Opens the port `name` into slot portNo: queue sizes, the line settings and
// the time-outs, in that order; `whileSlow` as for OpenPortByName.
PortOpened OpenPortInSlot(SerialLink& link, Ui& ui, int portNo, const Text& name, PortUse use,
                          const std::function<void()>& whileSlow = {});

// The CAT and PTT opens of the port their text names, into the slot of its
// last digit; a text without one raises ConversionError before any port is
// touched. A port the program already holds refuses a second open: the CAT
// slot keeps the handle it has and the link runs on that; the PTT slot
// stores the refusal and closes the handle it held.
PortOpened OpenCatPort(SerialLink& link, Ui& ui, const Text& catPortName);
void OpenPttPort(SerialLink& link, Ui& ui, const Text& pttPortName);
// Every slot of COM1..COM9, held or not, and every held slot above them.
void CloseAllPorts(SerialLink& link);
// Moves an open port to another speed with the link's other settings, and
// drops what the line brought at the old one. False when the port refuses.
bool ChangeLineSpeed(SerialLink& link, int portNo, std::uint32_t speed);
// Purges and closes one slot and leaves it empty; results are ignored.
void ClosePort(SerialLink& link, int portNo);

// The bytes a read brought, the caller's own: they stay as they are
// whatever the link reads next.
using ReadBytes = std::vector<std::uint8_t>;

// What a poll exchange brought back, and whether the link is dead: its
// 22nd unanswered frequency read in a row (the count starts afresh then).
struct PollReply {
  ReadBytes received;
  bool linkDead = false;
};
// One exchange of the poll: writes `frame` as the poll's 11 bytes, zero
// fillers after it, reads the reply, and counts an unanswered read-frequency
// request toward the stop on a dead link.
PollReply PollExchange(SerialLink& link, std::span<const std::uint8_t> frame);
// Reads what came back within one read window into the receive buffer and
// notes how many bytes that was.
void ReadReply(SerialLink& link, CommHandle handle);
// Writes a whole frame of any length; false when the write failed.
bool WriteFrame(SerialLink& link, CommHandle handle, std::span<const std::uint8_t> frame);
// What one read of a round brought: several ports were written to first and
// are read one after another. `windowOver` says the read window has run out
// by the read's end.
struct RoundRead {
  ReadBytes received;
  bool windowOver = false;
};
// Reads one port of a round into a cleared receive buffer. Until a read has
// waited the window out, each read waits it; once one has, the others take
// at once what has come in, so that the ports of a round share one window.
// The port keeps the link's time-outs after it.
RoundRead ReadInRound(SerialLink& link, CommHandle handle, bool windowOver);
// An exchange outside the poll's count: writes a whole frame of any length,
// then reads into a cleared receive buffer and gives what came back.
// Nothing when the write failed.
std::optional<ReadBytes> WriteThenRead(SerialLink& link, CommHandle handle, std::span<const std::uint8_t> frame);

// The bytes the last exchange or probe read brought.
std::span<const std::uint8_t> ReceivedBytes(const SerialLink& link);
// True when a read brought a frame from the radio at `address`: a whole
// one, or one under way when the read window closed.
bool IsAnsweredByRadio(std::span<const std::uint8_t> received, std::uint8_t address);

}  // namespace pcat
