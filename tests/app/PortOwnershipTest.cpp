// Every handle the program opens is held by a port slot until the slot's
// owner closes it: after any way through the start-up, the search and the
// settings dialog, the handles open on the bus are exactly the ones in the
// slots, and closing all ports leaves none open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "ProgramUnderTest.h"
#include "app/MainWindowLogic.h"
#include "app/StartUp.h"
#include "search/Search.h"

namespace pcat {
namespace {

using test::ProgramUnderTest;

std::set<CommHandle> HandlesInSlots(const AppState& app) {
  std::set<CommHandle> held;
  for (int portNo = 1; portNo <= kPortsWithEntries; ++portNo) {
    const CommHandle handle = app.link.portHandles[portNo];
    if (IsOpenHandle(handle)) held.insert(handle);
  }
  return held;
}

std::set<CommHandle> HandlesOpenOnBus(const test::VirtualBus& bus) {
  const auto open = bus.OpenHandles();
  return {open.begin(), open.end()};
}

struct OwnershipCase {
  const char* what;
  std::function<void(ProgramUnderTest&)> run;
  int handlesHeld;  // open handles the way leaves, each in its slot
};

// The first start, then the settings dialog's OK with `ptt` chosen.
std::function<void(ProgramUnderTest&)> SettingsWithPtt(const char* ptt) {
  return [ptt](ProgramUnderTest& p) {
    OnMainWindowShown(p.app);
    OnConfigCommand(p.app);
    p.app.selection.pttPortName = ptt;
    OnConfigOk(p.app, p.app.selection.pttPortName);
  };
}

TEST(PortOwnershipTest, EveryOpenHandleHasASlotAndCloseAllLeavesNone) {
  const OwnershipCase cases[] = {
      // The search leaves the CAT port open in its slot; the start-up's own
      // CAT open after it runs the link on that handle.
      {"search, then the CAT open",
       [](ProgramUnderTest& p) {
         ASSERT_TRUE(RunSearch(p.app));
         OpenCatPort(p.app.link, p.app.ui, p.app.selection.catPortName);
       },
       1},
      {"first start without a file", [](ProgramUnderTest& p) { OnMainWindowShown(p.app); }, 1},
      {"settings dialog, PTT on the CAT port", SettingsWithPtt("COM3"), 1},
      {"settings dialog, PTT on a port of its own", SettingsWithPtt("COM4"), 2},
      // A table naming one port twice for PTT: the second open is refused,
      // and the slot lets go of the handle it held before taking that.
      {"the same PTT port opened twice",
       [](ProgramUnderTest& p) {
         p.app.selection.pttPortName = "COM4";
         OpenPttPort(p.app.link, p.app.ui, p.app.selection.pttPortName);
         OpenPttPort(p.app.link, p.app.ui, p.app.selection.pttPortName);
       },
       0},
      {"PTT open of the port the search holds",
       [](ProgramUnderTest& p) {
         ASSERT_TRUE(RunSearch(p.app));
         p.app.selection.pttPortName = p.app.selection.catPortName;
         OpenPttPort(p.app.link, p.app.ui, p.app.selection.pttPortName);
         OpenCatPort(p.app.link, p.app.ui, p.app.selection.catPortName);
       },
       1},
  };
  for (const auto& c : cases) {
    ProgramUnderTest p;
    p.bus.AddPort(1);
    p.bus.AddRadio(3);
    p.bus.AddPort(4);
    c.run(p);
    EXPECT_EQ(HandlesOpenOnBus(p.bus), HandlesInSlots(p.app)) << c.what;
    EXPECT_EQ(p.bus.OpenHandleCount(), c.handlesHeld) << c.what;
    CloseAllPorts(p.app.link);
    EXPECT_EQ(p.bus.OpenHandleCount(), 0) << c.what;
  }
}

}  // namespace
}  // namespace pcat
