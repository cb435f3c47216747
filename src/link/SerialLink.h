// The serial link: opening and closing ports with the CI-V line settings,
// the poll's 11-byte exchange, and the stop on a dead link.
#pragma once

#include <span>

#include "core/AppState.h"
#include "link/PortNames.h"

namespace pcat {

inline constexpr std::uint32_t kQueueSize = 2048;
inline constexpr int kUnansweredReadsToStop = 22;  // unanswered frequency reads in a row that stop the program

// The line settings of every port the program opens: 8N2, binary only, at
// `speed` baud (9600 unless the search found the radio at another speed).
void ApplyLineSettings(CommState& state, std::uint32_t speed = kFirstLineSpeed);
CommTimeouts LinkTimeouts();
CommHandle OpenPortByName(CommApi& comm, const Text& name);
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
// Opens the port `name` into slot portNo: queue sizes, the line settings and
// the time-outs, in that order.
PortOpening OpenPortInSlot(AppState& app, int portNo, const Text& name, PortUse use);

// The CAT and PTT opens of the port their text names, into the slot of its
// last digit; a text without one raises ConversionError before any port is
// touched. A port the program already holds refuses a second open: the CAT
// slot keeps the handle it has and the link runs on that; the PTT slot
// stores the refusal and closes the handle it held.
PortOpening OpenCatPort(AppState& app);
void OpenPttPort(AppState& app);
// Every slot of COM1..COM9, held or not, and every held slot above them.
void CloseAllPorts(AppState& app);
// Moves an open port to another speed with the link's other settings, and
// drops what the line brought at the old one. False when the port refuses.
bool ChangeLineSpeed(AppState& app, int portNo, std::uint32_t speed);
// Purges and closes one slot and leaves it empty; results are ignored.
void ClosePort(AppState& app, int portNo);
// One exchange of the poll: writes `frame` as the poll's 11 bytes, zero
// fillers after it, reads the reply, and counts an unanswered read-frequency
// request toward the stop on a dead link.
void PollExchange(AppState& app, std::span<const std::uint8_t> frame);
// Reads what came back within one read window into the receive buffer and notes how
// many bytes that was in receivedCount.
void ReadReply(AppState& app, CommHandle handle);
// An exchange outside the poll's count: writes a whole frame of any length,
// then, unless the write failed, reads into a cleared receive buffer. False when
// the write failed.
bool WriteThenRead(AppState& app, CommHandle handle, std::span<const std::uint8_t> frame);
void FatalStop(AppState& app, const Text& message);

// True when the last read brought a frame from the radio at `address`: a
// whole one, or one under way when the read window closed.
bool IsAnsweredByRadio(const AppState& app, std::uint8_t address);

}  // namespace pcat
