// The program's state on the virtual bus, with the recording window, in a
// temporary program directory; and the state the start-up leaves a running
// link in. Free of GoogleTest, so the benchmarks and fuzz targets use it too.
#pragma once

#include <filesystem>

#include "RecordingUi.h"
#include "TestFiles.h"
#include "VirtualBus.h"
#include "app/AppState.h"
#include "link/SerialLink.h"

namespace pcat::test {

struct ProgramUnderTest {
  TempDir dir;
  VirtualBus bus;
  RecordingUi ui;
  AppState app{bus, ui, dir.path()};

  std::filesystem::path ConfigFile() const { return ConfigFileIn(dir.path()); }
  std::filesystem::path ExportFile() const { return ExportFileIn(dir.path()); }
};

// As the start-up leaves the link: the CAT port open to an IC-7600 (CI-V
// address 7A), both poll passes on, CAT active, polling on.
inline void StartPolling(AppState& app, const Text& catPort) {
  app.selection.catPortName = catPort;
  OpenCatPort(app.link, app.ui, app.selection.catPortName);
  app.selection.radioAddress = 0x7A;
  app.catOn = true;
  app.pollingOn = true;
}

}  // namespace pcat::test
