// The configuration reader on any file contents, then the rest of the
// start-up: the table scan, the search when no CAT port is named, the ports,
// the first export record, and one poll cycle when polling came on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "RecordingUi.h"
#include "VirtualBus.h"
#include "app/AppState.h"
#include "app/MainWindowLogic.h"
#include "config/ConfigEntries.h"
#include "config/LinkSelection.h"
#include "link/PortNames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pcat;
  using fuzz::Require;
  const std::filesystem::path& dir = fuzz::FreshProgramDir();
  const std::string contents(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path configFile = test::ConfigFileIn(dir);
  test::WriteBytes(configFile, contents);
  // The same ports every time: a port with nothing on it, an IC-7600, a
  // spare that a PTT entry may name, and an IC-7300 at 115200 above COM9
  // that a link entry may name.
  test::VirtualBus bus;
  bus.AddPort(1);
  bus.AddRadio(3);
  bus.AddPort(8);
  bus.AddRadio(12, {.address = 0x94, .echo = false, .transceive = true, .lineSpeed = 115200});
  test::RecordingUi ui;
  AppState app(bus, ui, dir);

  RunEventHandler(app, [&] { OnMainWindowShown(app); });

  const bool searched = ui.waitCursorShown > 0;
  if (!ui.errorBoxes.empty()) {
    // The reader's or the search's stop: the program is ending, polling never came on.
    Require(ui.errorBoxes.size() == 1 && ui.quitRequests == 1, "one stop, one end request");
    Require(!app.pollingOn && !app.catOn, "no polling after a stop");
    Require(!FileExists(configFile), "a stop deletes the configuration file");
  } else if (!ui.standardErrors.empty()) {
    Require(ui.standardErrors.size() == 1, "one error leaves the start-up");
    Require(!app.pollingOn && !app.catOn, "an error leaves polling off");
  } else {
    Require(app.pollingOn && app.catOn, "a whole start-up turns polling on");
    Require(ui.caption == MainCaption(app.selection), "the caption follows the link selection");
  }
  // Only the search writes the configuration file; the reader leaves it as it was.
  if (!searched && ui.errorBoxes.empty()) Require(test::ReadBytes(configFile) == contents, "file untouched");
  // A link entry the start-up read names the CAT port and the speed it opens at.
  const LinkEntryReading link = ParseLinkEntry(app.configEntries[kLinkEntry]);
  if (!searched && ui.errorBoxes.empty() && link.state == LinkEntryState::kRead) {
    Require(app.selection.catPortName == link.link.portName && app.link.lineSpeed == link.link.speed,
            "the link entry's port and speed");
    const CommHandle handle = app.link.portHandles[SerialPortNumber(link.link.portName)];
    if (bus.PortOfHandle(handle) != 0) {
      Require(bus.Port(bus.PortOfHandle(handle)).lastState.baudRate == link.link.speed, "opened at its speed");
    }
  }
  Require(link.state != LinkEntryState::kUnreadable || searched || !ui.errorBoxes.empty(),
          "an unreadable link entry sends the start to the search");

  if (app.pollingOn) {
    RunEventHandler(app, [&] { OnPollTimer(app); });
    Require(ui.standardErrors.empty(), "no error leaves the first cycle");
    Require(fuzz::IsFrequencyLabel(ui.frequencyLabel), "frequency label shape");
    Require(fuzz::IsModeLabel(ui.modeLabel), "mode label from the table");
  }
  return 0;
}
