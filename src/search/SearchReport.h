// What the last search did on each port, written beside the program as a
// short text for the user (and for whoever helps them): one line a port that
// exists, in search order, then how long it took and what was saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ProgramFiles.h"
#include "text/TextHelpers.h"

namespace pcat {

enum class PortOutcome {
  kInUse,         // the open was denied: another program holds the port
  kNotOpened,     // the open failed for another reason (openError)
  kOpenTimedOut,  // the open did not finish within its bound and was given up
  kSetUpRefused,  // opened, but refused its queue sizes or its state
  kLineRefused,   // opened, but refused the line settings
  kNotAsked,      // took its settings after the radio was found elsewhere
  kPassedOver,    // not opened: the radio was found before its turn (radioFoundOn)
  kNoAnswer,      // asked, and no radio the program knows answered
  kFound,
};

// How the radio answered: at its model's address in the first pass or among
// the later models, by its transceiver ID, or at the address of a radio
// without the ID command at 19200.
enum class FoundBy { kFactoryAddress, kTransceiverId, kLaterModelAddress, kAddressWithoutId };

// Where the port's turn came: in number order, or moved by what the system
// lists it as (the USB port of a radio this program knows first, a Bluetooth
// link last).
enum class PortTurn { kInItsPlace, kFirst, kLast };

struct PortReport {
  int portNo = 0;
  // The device the system lists for the port; empty keeps the line as it
  // was before the search knew any device.
  std::string device;
  PortTurn turn = PortTurn::kInItsPlace;
  PortOutcome outcome = PortOutcome::kNoAnswer;
  int radioFoundOn = 0;  // of a port passed over
  std::uint32_t openError = 0;
  bool echoes = false;                     // the interface returned what was sent
  std::vector<std::uint32_t> speedsAsked;  // in the order asked, each once
  // Of the radio found.
  Text model;
  std::uint8_t address = 0;
  std::uint32_t speed = 0;
  FoundBy foundBy = FoundBy::kFactoryAddress;
};

enum class SearchSaved { kSaved, kNothingFound, kNotWritten };

struct SearchReport {
  std::vector<PortReport> ports;
  std::int64_t millis = 0;
  SearchSaved saved = SearchSaved::kNothingFound;

  // The port's line, made when the search first meets the port.
  PortReport& Port(int portNo);
  void NoteSpeedAsked(int portNo, std::uint32_t speed);
};

// The report's text: ASCII lines ending in CR LF, as Notepad reads them.
std::string FormatSearchReport(const SearchReport& report);

// Writes the report beside the program, whole or not at all. A failure is
// passed over: the report never changes what the search or the start does.
void WriteSearchReport(const NativePath& programDir, const SearchReport& report);

// At a start without a search: the saved CAT port could not be opened, and
// the reason is one the user can act on (another program holds it). The
// program goes on as ever, to the stop after 22 unanswered reads; the report
// tells why beforehand.
void WriteCatPortRefusedReport(const NativePath& programDir, int portNo, std::uint32_t openError);

// The report of a port whose open failed with `openError`, or none when
// the error says there is no such port: held by another program (access
// denied), given up unfinished (time-out), or not opened for another reason.
std::optional<PortReport> RefusedOpenReport(int portNo, std::uint32_t openError);

// The line of one port, without its end.
std::string PortReportLine(const PortReport& port);

// The steps the progress text counts: the first pass, the transceiver ID at
// each speed, the later models, the radios without the ID command.
inline constexpr int kSearchSteps = 4;
// "Searching COM11 at 115200 (2/4)", for the caption while the search runs:
// short enough that the port and the speed show in full on the narrow title
// bar of the main window, whatever the screen's scale.
Text SearchProgressText(int portNo, std::uint32_t speed, int step);
// "Opening COM4...", while an open takes time.
Text OpeningProgressText(int portNo);

}  // namespace pcat
