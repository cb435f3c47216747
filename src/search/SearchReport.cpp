/*
 * Turns what a search recorded about each port into a short text and writes it to a file beside
 * the program. While the search runs, Port and NoteSpeedAsked collect the entries;
 * FormatSearchReport then walks them in the order they were added, and PortReportLine words each
 * one from its outcome. A start whose CAT port fails to open takes a shorter path:
 * RefusedOpenReport builds a single entry, worded by the same PortReportLine. Both paths write to
 * the same file, so the later report replaces the earlier.
 */
#include "search/SearchReport.h"

#include <algorithm>
#include <string>

#include "core/CommApi.h"
#include "core/ConfigLayout.h"
#include "link/PortNames.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string SpeedList(const std::vector<std::uint32_t>& speeds) {
  std::string list;
  // The separator is chosen before the append, so the first speed gets none: 9600 and 19200 give
  // "9600, 19200", and no speeds give an empty string.
  for (const std::uint32_t speed : speeds) list += (list.empty() ? "" : ", ") + std::to_string(speed);
  return list;
}

std::string FoundByText(FoundBy foundBy) {
  switch (foundBy) {
    case FoundBy::kFactoryAddress: return "found at its factory address";
    case FoundBy::kTransceiverId: return "found by its transceiver ID";
    case FoundBy::kLaterModelAddress: return "found at a later model's factory address";
    case FoundBy::kAddressWithoutId: return "found at its factory address (a radio without the ID command)";
  }
  // Reached only by a value outside the enum. Without a default case, a compiler that checks enum
  // switches can point out a new enumerator that has no text.
  return {};
}

std::string SavedText(const SearchReport& report) {
  switch (report.saved) {
    case SearchSaved::kSaved: return "Saved in dunmir.ini: the next start opens this port without a search.";
    case SearchSaved::kNothingFound: return "No radio found: nothing saved; dunmir.ini and zuzavo.mem are deleted.";
    case SearchSaved::kNotWritten: return "dunmir.ini could not be written: the next start searches again.";
  }
  return {};
}

// "COM4: " as ever, or "COM4  Standard Serial over Bluetooth link: asked
// last; " for a port whose device the system named.
std::string PortLineHead(const PortReport& port) {
  std::string head = PortName(port.portNo) + (port.device.empty() ? "" : "  " + port.device) + ": ";
  if (port.turn == PortTurn::kFirst) head += "asked first; ";
  if (port.turn == PortTurn::kLast) head += "asked last; ";
  return head;
}

}  // namespace

// The reference points into the vector, so a later call that adds another port may invalidate it;
// don't hold it across calls. A new entry starts as kNoAnswer and reads that way until the caller
// sets another outcome.
PortReport& SearchReport::Port(int portNo) {
  const auto known =
      std::find_if(ports.begin(), ports.end(), [portNo](const PortReport& port) { return port.portNo == portNo; });
  if (known != ports.end()) return *known;
  PortReport& port = ports.emplace_back();
  port.portNo = portNo;
  return port;
}

void SearchReport::NoteSpeedAsked(int portNo, std::uint32_t speed) {
  std::vector<std::uint32_t>& speeds = Port(portNo).speedsAsked;
  // The linear search keeps the order of asking, which a sorted set would lose: 9600, 4800, 9600
  // is kept as 9600, 4800.
  if (std::find(speeds.begin(), speeds.end(), speed) == speeds.end()) speeds.push_back(speed);
}

std::string PortReportLine(const PortReport& port) {
  const std::string name = PortLineHead(port);
  // Each outcome reads only its own fields, which must be filled in beforehand: openError for
  // kNotOpened, radioFoundOn for kPassedOver, echoes and speedsAsked for kNoAnswer, and the
  // radio's fields for kFound.
  switch (port.outcome) {
    case PortOutcome::kInUse: return name + "in use by another program (access denied)";
    case PortOutcome::kNotOpened: return name + "could not be opened (error " + std::to_string(port.openError) + ")";
    // Whole-number division drops any part of a second: a bound of 2500 ms would read "2 s".
    case PortOutcome::kOpenTimedOut: return name + "did not open within " + std::to_string(kOpenBoundMs / 1000) + " s";
    case PortOutcome::kSetUpRefused: return name + "opened, but refused its set-up";
    case PortOutcome::kLineRefused: return name + "opened, but refused the line settings (8N2)";
    case PortOutcome::kNotAsked: return name + "opened; not asked, the radio was found before";
    case PortOutcome::kPassedOver: return name + "not opened, a radio was found on " + PortName(port.radioFoundOn);
    case PortOutcome::kNoAnswer:
      return name + "opened, " + (port.echoes ? "echo" : "no echo") + "; nothing answered at " +
             SpeedList(port.speedsAsked) + " baud";
    case PortOutcome::kFound:
      return name + port.model + " at address " + UpperHex(port.address, 2) + ", " + std::to_string(port.speed) +
             " baud, " + FoundByText(port.foundBy);
  }
  return name;
}

Text SearchProgressText(int portNo, std::uint32_t speed, int step) {
  // The step is printed as given, so the caller counts from 1 to kSearchSteps.
  return "Searching " + PortName(portNo) + " at " + std::to_string(speed) + " (" + std::to_string(step) + "/" +
         std::to_string(kSearchSteps) + ")";
}

Text OpeningProgressText(int portNo) { return "Opening " + PortName(portNo) + "..."; }

std::string FormatSearchReport(const SearchReport& report) {
  std::string text = "PCat: the last search for a radio, COM1 to COM255.";
  text += kLineEnd;
  for (const PortReport& port : report.ports) text += PortReportLine(port) + std::string(kLineEnd);
  if (report.ports.empty()) text += "No serial port was found." + std::string(kLineEnd);
  // Tenths of a second, rounded half up.
  const std::int64_t tenths = (std::max<std::int64_t>(report.millis, 0) + 50) / 100;
  // Integer arithmetic throughout: 1249 ms gives 12 tenths, "1.2", while 1250 ms gives 13, "1.3".
  // A negative duration counts as zero.
  text += "The search took " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s." +
          std::string(kLineEnd);
  // The default of `saved` is kNothingFound, so a search that found a radio must set it before the
  // text is made.
  text += SavedText(report) + std::string(kLineEnd);
  return text;
}

void WriteSearchReport(const NativePath& programDir, const SearchReport& report) {
  ReplaceWholeFile(SearchReportPath(programDir), FormatSearchReport(report));
}

std::optional<PortReport> RefusedOpenReport(int portNo, std::uint32_t openError) {
  if (openError == kErrorFileNotFound || openError == kErrorPathNotFound) return std::nullopt;
  PortReport port;
  port.portNo = portNo;
  port.outcome = openError == kErrorAccessDenied ? PortOutcome::kInUse
                 : openError == kErrorTimeout    ? PortOutcome::kOpenTimedOut
                                                 : PortOutcome::kNotOpened;
  // Kept for every outcome, though only kNotOpened prints it: an otherwise unlisted error 31 ends
  // the line with "(error 31)".
  port.openError = openError;
  return port;
}

void WriteCatPortRefusedReport(const NativePath& programDir, int portNo, std::uint32_t openError) {
  const std::optional<PortReport> port = RefusedOpenReport(portNo, openError);
  // Returning here leaves the report of an earlier run in place.
  if (!port) return;  // unplugged: nothing the user could act on that the stop does not say
  std::string text = "PCat: the CAT port that dunmir.ini names, at this start (no search ran).";
  text += kLineEnd;
  text += PortReportLine(*port) + std::string(kLineEnd);
  text += port->outcome == PortOutcome::kOpenTimedOut
              ? "Its driver did not answer: unplug the radio or interface and plug it in again, then start PCat again."
              : "Close the program that holds the port, or switch off its radio control, and start PCat again.";
  text += kLineEnd;
  ReplaceWholeFile(SearchReportPath(programDir), text);
}

}  // namespace pcat
