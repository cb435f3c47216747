/*
 * Calls the main window's handlers directly on a simulated bus and a recording front end, and
 * checks what they do to the polling flag, the ports, the files and the boxes shown. Tests that
 * need traffic call StartPolling, advance time with Tick and count bytes at the radio's port: a
 * cycle sends two requests of 11 bytes. Code that must run while a box or dialog is up is hung on
 * ui.whileModal before the handler is called.
 */
#include "app/MainWindowLogic.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "CoreFixture.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

using test::CoreFixture;
using test::ReadBytes;
using test::WriteBytes;

// The tests also spell these ports out as "COM3" and "COM4", so numbers and names have to change
// together.
constexpr int kCatPort = 3;
constexpr int kPttPort = 4;
const Text kExportBytes = "export record";

// The main window's handlers over a link in the state the start-up leaves
// it: CAT port open to a radio, both reads enabled, polling on.
class MainWindowLogicTest : public CoreFixture {
 protected:
  void StartPolling() {
    bus.AddRadio(kCatPort);
    test::StartPolling(app, "COM3");
  }
  // One timer tick, then the rest of the 100 ms interval passes.
  void Tick() {
    OnPollTimer(app);
    bus.AdvanceMillis(100);
  }
  std::size_t BytesSentToRadio() { return bus.Port(kCatPort).written.size(); }
};

TEST_F(MainWindowLogicTest, CatOffAndOnResumePollingOnTheOpenPort) {
  StartPolling();
  // A silent radio leaves the no-reply count at 1 after one cycle, so a reset by CAT OFF or CAT ON
  // would show; with a count of 0 it would go unnoticed.
  bus.Radio(kCatPort).settings().poweredOn = false;
  Tick();
  ASSERT_EQ(app.link.unansweredReads, 1);
  // Differs from the radio's own 14.150 MHz and from the start label, so the check below notices a
  // handler that redraws or clears it.
  ui.SetFrequencyLabel("007.050,000");
  WriteBytes(ExportFile(), kExportBytes);
  const CommHandle catHandle = app.link.portHandles[kCatPort];
  const std::size_t opensBefore = bus.opens.size();

  OnCatOff(app);
  EXPECT_FALSE(ui.exportGroupEnabled) << "CAT OFF disables the Fox group";
  Tick();
  EXPECT_EQ(BytesSentToRadio(), 11u * 2) << "a tick with CAT OFF puts nothing on the line";
  OnCatOn(app);
  EXPECT_TRUE(ui.exportGroupEnabled) << "CAT ON enables it again";

  // The port, the no-reply count, the labels and the export file are left as they were.
  EXPECT_EQ(app.link.portHandles[kCatPort], catHandle);
  EXPECT_TRUE(bus.IsOpen(kCatPort));
  EXPECT_EQ(bus.opens.size(), opensBefore);
  EXPECT_EQ(app.link.unansweredReads, 1);
  EXPECT_EQ(ui.frequencyLabel, "007.050,000");
  EXPECT_EQ(ReadBytes(ExportFile()), kExportBytes);

  bus.Radio(kCatPort).settings().poweredOn = true;
  Tick();
  // 22 bytes from the cycle before CAT OFF and 22 from this one; the tick in between added none.
  EXPECT_EQ(BytesSentToRadio(), 11u * 4);
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
  EXPECT_EQ(ui.modeLabel, "USB");
}

TEST_F(MainWindowLogicTest, CloseStopsPollingClosesPortsDeletesExportFile) {
  struct Case {
    const char* what;
    bool exportFileExists;
  } cases[] = {{"with an export file", true}, {"without an export file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own program, so the bus's purge and close records start empty and hold
    // this closing alone.
    test::ProgramUnderTest closing;
    closing.bus.AddPort(kCatPort);
    closing.bus.AddPort(kPttPort);
    closing.app.selection.catPortName = "COM3";
    closing.app.selection.pttPortName = "COM4";
    OpenPttPort(closing.app.link, closing.app.ui, closing.app.selection.pttPortName);
    OpenCatPort(closing.app.link, closing.app.ui, closing.app.selection.catPortName);
    ASSERT_EQ(closing.bus.OpenHandleCount(), 2);
    // CloseAllPorts closes slot 1 to 9 in turn, the empty ones too.
    std::vector<CommHandle> closesExpected(kPortsWithEntries, kNoHandle);
    // Slot n stands at index n - 1, so COM3's handle goes to index 2 and COM4's to index 3. The
    // handles are copied now because closing resets the slots to kNoHandle.
    closesExpected[kCatPort - 1] = closing.app.link.portHandles[kCatPort];
    closesExpected[kPttPort - 1] = closing.app.link.portHandles[kPttPort];
    closing.app.catOn = true;
    closing.app.pollingOn = true;
    WriteBytes(closing.ConfigFile(), "configuration");
    if (c.exportFileExists) WriteBytes(closing.ExportFile(), kExportBytes);

    // Run through RunEventHandler so that an error leaving the handler would land in
    // ui.standardErrors, which is checked below.
    RunEventHandler(closing.app, [&] { OnMainWindowClosing(closing.app); });

    EXPECT_FALSE(closing.app.pollingOn);
    EXPECT_EQ(closing.bus.purges, std::vector<std::uint32_t>(kPortsWithEntries, 0x0F)) << "all four purge actions";
    EXPECT_EQ(closing.bus.closes, closesExpected);
    EXPECT_EQ(closing.bus.OpenHandleCount(), 0);
    for (int portNo = 1; portNo <= kPortsWithEntries; ++portNo)
      EXPECT_EQ(closing.app.link.portHandles[portNo], kNoHandle);
    EXPECT_FALSE(FileExists(closing.ExportFile()));
    EXPECT_EQ(ReadBytes(closing.ConfigFile()), "configuration") << "only the export file goes";
    // Matters most in the case without an export file: deleting a file that is not there must stay
    // silent.
    EXPECT_TRUE(closing.ui.errorBoxes.empty());
    EXPECT_TRUE(closing.ui.standardErrors.empty());
  }
}

TEST_F(MainWindowLogicTest, AboutShowsEntryZeroOfTheTable) {
  // The empty text is tried too: the box still opens, and shows nothing in place of a version.
  for (const Text& version : {Text("D-M V 1.0.0.0 "), Text()}) {
    app.configEntries[0] = version;
    OnAboutCommand(app);
    ASSERT_FALSE(ui.aboutBoxes.empty());
    EXPECT_EQ(ui.aboutBoxes.back(), version);
  }
  EXPECT_EQ(ui.aboutBoxes.size(), 2u);
}

TEST_F(MainWindowLogicTest, PollingGoesOnBehindTheAboutBox) {
  StartPolling();
  ui.whileModal = [this] {
    Tick();
    Tick();
  };

  OnAboutCommand(app);

  // Nothing was sent before the box opened, so the 44 bytes all come from the two ticks inside it.
  EXPECT_EQ(BytesSentToRadio(), 11u * 4) << "two cycles ran while the box was open";
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
  EXPECT_TRUE(app.pollingOn);
}

// Only a close request may come out of this handler. Closing the ports and deleting the export
// file belong to OnMainWindowClosing, which is not called here, so both must still be there
// afterwards.
TEST_F(MainWindowLogicTest, ExitAsksTheWindowToCloseAndLeavesTheRestToTheClose) {
  StartPolling();
  WriteBytes(ExportFile(), kExportBytes);

  OnExitCommand(app);

  EXPECT_EQ(ui.closeRequests, 1);
  EXPECT_EQ(ui.quitRequests, 0);
  EXPECT_TRUE(bus.IsOpen(kCatPort));
  EXPECT_TRUE(FileExists(ExportFile()));
}

TEST_F(MainWindowLogicTest, AnErrorLeavingAHandlerIsReportedAndTheProgramRunsOn) {
  bool laterHandlerRan = false;

  RunEventHandler(app, [] { throw std::runtime_error("Invalid input"); });
  // Shows that the first handler's exception was stopped inside RunEventHandler and does not keep
  // later events from running.
  RunEventHandler(app, [&] { laterHandlerRan = true; });

  ASSERT_EQ(ui.standardErrors.size(), 1u);
  EXPECT_EQ(ui.standardErrors[0], "Invalid input");
  EXPECT_TRUE(ui.errorBoxes.empty()) << "not the system's own error box";
  EXPECT_EQ(ui.quitRequests, 0);
  EXPECT_TRUE(laterHandlerRan);
}

TEST_F(MainWindowLogicTest, ConfigItemSearchesShowsDialogResumesPolling) {
  bus.AddPort(1);
  bus.AddRadio(kCatPort);
  app.selection.pttPortName = "COM4";  // chosen in an earlier showing of the dialog
  app.catOn = false;                   // CAT is OFF
  app.pollingOn = false;
  // Neither flag value, so the check for 0 also fails if the dialog never came up.
  int pollingOnWhileShown = -1;
  ui.whileModal = [&] { pollingOnWhileShown = app.pollingOn; };

  OnConfigCommand(app);

  ASSERT_EQ(ui.configDialogs.size(), 1u);
  const ConfigDialogTexts& shown = ui.configDialogs[0];
  EXPECT_EQ(pollingOnWhileShown, 0);
  EXPECT_EQ(shown.catPortName, "COM3");
  EXPECT_EQ(shown.pttPortName, "COM4");
  EXPECT_EQ(shown.modelName, "IC7600");
  // COM1 opens but has no radio behind it, and is listed all the same; the CAT port is the one
  // where the radio answered.
  EXPECT_EQ(shown.foundPorts, (std::vector<Text>{"COM1", "COM3"}));
  // Polling was off before the call, so the handler switches it on rather than restoring the
  // earlier value; CAT itself stays OFF.
  EXPECT_TRUE(app.pollingOn);
  EXPECT_FALSE(app.catOn);
  EXPECT_TRUE(FileExists(ConfigFile()));
}

// COM2 opens but nothing answers there. The search then ends in one error box and a quit request,
// and polling is not resumed as it is after a dialog.
TEST_F(MainWindowLogicTest, ConfigItemShowsNoDialogWhenTheSearchFindsNothing) {
  bus.AddPort(2);
  app.pollingOn = true;
  std::vector<int> pollingOnWhileDrawn;
  // Samples the flag during the search itself, which a check after the handler returns could not
  // do.
  ui.whileKeepingDrawn = [&] { pollingOnWhileDrawn.push_back(app.pollingOn); };
  OnConfigCommand(app);
  // Polling is off before the search starts: a tick inside it starts no cycle.
  ASSERT_GE(pollingOnWhileDrawn.size(), 10u);  // before each of COM2's tries at least
  for (const int flag : pollingOnWhileDrawn) EXPECT_EQ(flag, 0);
  EXPECT_TRUE(ui.configDialogs.empty());
  EXPECT_EQ(ui.errorBoxes.size(), 1u);
  EXPECT_EQ(ui.quitRequests, 1);
  EXPECT_FALSE(app.pollingOn);
}

}  // namespace
}  // namespace pcat
