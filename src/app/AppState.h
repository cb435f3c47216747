// The program's state: one object, owned by the program entry, made of the
// parts each layer owns. Handlers take it whole; the routines below them
// take only the parts they read and change. Tests build a fresh one each.
#pragma once

#include "app/Tuning.h"
#include "config/ConfigTable.h"
#include "config/LinkSelection.h"
#include "core/ProgramFiles.h"
#include "core/RadioReading.h"
#include "core/Ui.h"
#include "export/ExportFile.h"
#include "link/SerialLink.h"
#include "search/PortLister.h"

namespace pcat {

struct AppState {
  AppState(CommApi& comm, Ui& userInterface, NativePath directory)
      : ui(userInterface), programDir(std::move(directory)), link(comm) {}

  Ui& ui;
  NativePath programDir;  // directory of the program's executable
  // What the system lists of its serial ports, read at each search; none
  // leaves every port's turn in number order.
  PortLister* portLister = nullptr;

  SerialLink link;                // the ports, their speed, what the last read brought
  ConfigEntries configEntries{};  // the table of "dunmir.ini"
  LinkSelection selection;        // CAT and PTT ports, model and address, found ports
  RadioReading reading;           // what the radio last reported
  Tuning tuning;                  // the wheel's change, not yet sent
  ExportState exportFile;         // what the export last wrote
  // CAT ON: the poll's exchanges go out. Off with CAT OFF and after the
  // program's stop.
  bool catOn = false;
  // The poll timer runs a cycle at each tick. Off while the start-up, the
  // search, the dialog or a cycle runs (PollingPause), after CAT OFF, and
  // after an error that left a handler.
  bool pollingOn = false;
};

// No poll cycle while a handler that runs the search, opens a modal loop or
// runs a cycle is under way: the ticks such a loop delivers start none.
// Polling stays off after it, unless the handler came through and resumes
// it; an error that leaves the handler leaves polling off.
class PollingPause {
 public:
  explicit PollingPause(bool& pollingOn) : pollingOn_(pollingOn) { pollingOn_ = false; }
  ~PollingPause() { pollingOn_ = resume_; }
  PollingPause(const PollingPause&) = delete;
  PollingPause& operator=(const PollingPause&) = delete;
  void ResumeAtEnd() { resume_ = true; }

 private:
  bool& pollingOn_;
  bool resume_ = false;
};

}  // namespace pcat
