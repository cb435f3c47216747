#include "app/MainWindowLogic.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "CoreFixture.h"

namespace pcat {
namespace {

using test::ReadBytes;
using test::WriteBytes;
using Table = std::array<Text, kConfigEntryCount>;

constexpr int kCatPort = 3;
const Text kExportBytes = "export record";
const Text kFrequencyShown = "014.150,000";

// One run of the program on a bus where COM1 and COM2 open with nothing
// behind them and an IC-7600 answers on COM3: the search finds all three and
// leaves them open. The program has been polling as the start-up leaves it,
// with CAT ON or OFF. The menu item runs as the frontend runs it, and what the
// user does in the dialog runs while it is up.
class DialogRun : public test::ProgramUnderTest {
 public:
  // What the search left, taken when the dialog came up.
  Table tableShown{};
  std::string fileShown;
  std::size_t opensShown = 0;

  explicit DialogRun(int catOn = 1) {
    bus.AddPort(1);
    bus.AddPort(2);
    bus.AddRadio(kCatPort);
    app.catOn = catOn;
    app.pollingOn = catOn;
    WriteBytes(test::ExportFileIn(dir.path()), kExportBytes);
  }

  void ChooseConfig(const std::function<void()>& inDialog) {
    // Boxes opened from inside the dialog (an error report) run their own loop.
    bool dialogUp = false;
    ui.whileModal = [this, inDialog, &dialogUp] {
      if (dialogUp) return;
      dialogUp = true;
      tableShown = app.configEntries;
      fileShown = ReadBytes(test::ConfigFileIn(dir.path()));
      opensShown = bus.opens.size();
      inDialog();
      dialogUp = false;
    };
    RunEventHandler(app, [this] { OnConfigCommand(app); });
    ui.whileModal = nullptr;
  }
  // What the user picks or types in the PTT selector.
  void Pick(const Text& pttText) { ui.pttSelectorText = pttText; }
  void PressOk() {
    RunEventHandler(app, [this] { OnConfigOk(app, ui.pttSelectorText); });
  }
  void PressExit() {
    RunEventHandler(app, [this] { OnConfigExit(app); });
  }

  std::vector<Text> OpensSinceShown() const {
    std::vector<Text> names;
    for (std::size_t i = opensShown; i < bus.opens.size(); ++i) names.push_back(bus.opens[i].name);
    return names;
  }
  std::set<int> OpenPorts() const {
    std::set<int> open;
    for (int portNo = 1; portNo <= kPortsWithEntries; ++portNo) {
      if (bus.IsOpen(portNo)) open.insert(portNo);
    }
    return open;
  }
  Text ConfigFileBytes() const { return ReadBytes(ConfigFile()); }
  Text ExportFileBytes() const { return ReadBytes(ExportFile()); }
  // Bytes the program puts on the CAT port in one timer tick.
  std::size_t BytesSentInOneTick() {
    const std::size_t before = bus.Port(kCatPort).written.size();
    RunEventHandler(app, [this] { OnPollTimer(app); });
    bus.AdvanceMillis(100);
    return bus.Port(kCatPort).written.size() - before;
  }
};

// OK with each kind of PTT text: every port closed and opened again as
// chosen, the role marked in memory, the file left as the search wrote it.
TEST(ConfigDialogTest, OkReopensThePortsAsChosen) {
  struct Case {
    const char* what;
    Text ptt;
    int catOn;
    int markedEntry;  // 0: none
    Text markedAs;
    std::vector<Text> opensOnOk;
    std::set<int> openAfter;
  } cases[] = {
      {"no separate PTT port", "CAT", 1, 0, "", {"COM3"}, {3}},
      {"a port found without a role", "COM2", 1, 2, "yCOM2     PTT", {"COM2", "COM3"}, {2, 3}},
      // The PTT open takes the port; the CAT open is refused and the link
      // runs on the PTT open's handle.
      {"the CAT port itself", "COM3", 1, 3, "yCOM3     PTT", {"COM3", "COM3"}, {3}},
      {"a port that did not open in the search", "COM7", 1, 7, "nCOM7     PTT", {"COM7", "COM3"}, {3}},
      {"a name typed in lower case matches no entry", "com2", 1, 0, "", {"com2", "COM3"}, {2, 3}},
      {"chosen while CAT is OFF", "COM2", 0, 2, "yCOM2     PTT", {"COM2", "COM3"}, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogRun run(c.catOn);

    run.ChooseConfig([&] {
      run.Pick(c.ptt);
      run.PressOk();
    });

    EXPECT_TRUE(run.ui.standardErrors.empty());
    EXPECT_EQ(run.ui.configDialogCloses, 1);
    EXPECT_EQ(run.OpensSinceShown(), c.opensOnOk) << "the PTT port first, then the CAT port";
    EXPECT_EQ(run.OpenPorts(), c.openAfter) << "the other ports the search held are closed";
    for (const int portNo : c.openAfter) EXPECT_EQ(run.bus.PortOfHandle(run.app.link.portHandles[portNo]), portNo);
    EXPECT_EQ(run.app.link.catPortNumber, kCatPort);
    Table expected = run.tableShown;
    if (c.markedEntry != 0) expected[c.markedEntry] = c.markedAs;
    EXPECT_EQ(run.app.configEntries, expected);
    ASSERT_FALSE(run.fileShown.empty());
    EXPECT_EQ(run.ConfigFileBytes(), run.fileShown) << "the role is not written to the file";
    EXPECT_EQ(run.ExportFileBytes(), kExportBytes);
    // Polling resumes whatever CAT showed; only CAT ON puts frames on the line.
    EXPECT_TRUE(run.app.pollingOn);
    EXPECT_EQ(run.app.catOn, c.catOn);
    EXPECT_EQ(run.BytesSentInOneTick(), c.catOn == 1 ? 22u : 0u);
    EXPECT_EQ(run.ui.frequencyLabel, c.catOn == 1 ? kFrequencyShown : "000.000,000");
  }
}

// The conversion fails in OpenPttPort: the error is reported, the ports stay
// closed and the dialog open, and a good choice then goes through.
TEST(ConfigDialogTest, PttTextWithoutFinalDigitFailsAndTheDialogStaysOpen) {
  DialogRun run;
  run.ChooseConfig([&] {
    run.Pick("COMX");
    run.PressOk();

    EXPECT_EQ(run.ui.standardErrors, std::vector<Text>{"'X' is not a valid integer value"});
    EXPECT_TRUE(run.ui.errorBoxes.empty()) << "the toolkit's report, not the system's own box";
    EXPECT_EQ(run.ui.configDialogCloses, 0);
    EXPECT_TRUE(run.OpensSinceShown().empty()) << "the CAT port is not reopened";
    EXPECT_EQ(run.bus.OpenHandleCount(), 0);
    for (int portNo = 1; portNo <= kPortsWithEntries; ++portNo) EXPECT_EQ(run.app.link.portHandles[portNo], kNoHandle);
    EXPECT_EQ(run.app.configEntries, run.tableShown) << "no entry is named COMX";
    EXPECT_EQ(run.ui.quitRequests, 0);

    run.Pick("COM2");
    run.PressOk();
  });

  EXPECT_EQ(run.ui.standardErrors.size(), 1u);
  EXPECT_EQ(run.ui.configDialogCloses, 1);
  EXPECT_EQ(run.OpenPorts(), (std::set<int>{2, 3}));
  EXPECT_EQ(run.app.configEntries[2], "yCOM2     PTT");
  EXPECT_EQ(run.ConfigFileBytes(), run.fileShown);
  EXPECT_EQ(run.BytesSentInOneTick(), 22u);
}

// The close box: no port changes, even with a port named in the selector.
TEST(ConfigDialogTest, CloseBoxLeavesThePortsAsTheSearchLeftThem) {
  DialogRun run;
  std::set<int> openWhileShown;
  run.ChooseConfig([&] {
    openWhileShown = run.OpenPorts();
    run.Pick("COM2");
  });

  EXPECT_EQ(openWhileShown, std::set<int>{3}) << "the search keeps the CAT port alone";
  EXPECT_EQ(run.OpenPorts(), openWhileShown);
  EXPECT_TRUE(run.OpensSinceShown().empty());
  EXPECT_EQ(run.app.link.portHandles[2], kNoHandle) << "no PTT port opened";
  EXPECT_EQ(run.app.configEntries, run.tableShown);
  EXPECT_EQ(run.app.selection.pttPortName, "COM2") << "the selector keeps its text";
  EXPECT_TRUE(run.app.pollingOn);
  EXPECT_EQ(run.BytesSentInOneTick(), 22u) << "polling goes on through the search's handle";
  EXPECT_EQ(run.ui.frequencyLabel, kFrequencyShown);
}

// A second showing after a PTT choice: the selector shows the choice again,
// the search has closed the PTT open and reset the table; only OK opens it.
TEST(ConfigDialogTest, SecondShowingAfterAPttChoice) {
  DialogRun run;
  run.ChooseConfig([&] {
    run.Pick("COM2");
    run.PressOk();
  });
  const CommHandle pttHandle = run.app.link.portHandles[2];
  ASSERT_EQ(run.bus.PortOfHandle(pttHandle), 2);

  bool pttOpenClosedWhileShown = false;
  Text entryWhileShown;
  run.ChooseConfig([&] {
    pttOpenClosedWhileShown = run.bus.PortOfHandle(pttHandle) == 0;
    entryWhileShown = run.app.configEntries[2];
  });

  ASSERT_EQ(run.ui.configDialogs.size(), 2u);
  EXPECT_EQ(run.ui.configDialogs[1].pttPortName, "COM2");
  EXPECT_EQ(run.ui.configDialogs[1].catPortName, "COM3");
  EXPECT_EQ(run.ui.configDialogs[1].modelName, "IC7600");
  EXPECT_EQ(run.ui.configDialogs[1].foundPorts, (std::vector<Text>{"COM1", "COM2", "COM3"}));
  EXPECT_TRUE(pttOpenClosedWhileShown);
  EXPECT_EQ(entryWhileShown, "yCOM2      No ");
  EXPECT_TRUE(run.OpensSinceShown().empty()) << "closed by its close box: nothing reopened";

  run.ChooseConfig([&] { run.PressOk(); });
  EXPECT_EQ(run.OpensSinceShown(), (std::vector<Text>{"COM2", "COM3"}));
  EXPECT_EQ(run.app.configEntries[2], "yCOM2     PTT");
}

// Exit ends the program at once: no close handling, the files stay, the
// ports are left to the end of the process.
TEST(ConfigDialogTest, ExitEndsTheProgramWithoutTheCloseHandling) {
  DialogRun run;
  run.ChooseConfig([&] { run.PressExit(); });

  EXPECT_EQ(run.ui.quitRequests, 1);
  EXPECT_EQ(run.ui.closeRequests, 0);
  EXPECT_EQ(run.ui.configDialogCloses, 0);
  EXPECT_EQ(run.ExportFileBytes(), kExportBytes);
  EXPECT_EQ(run.ConfigFileBytes(), run.fileShown);
  EXPECT_EQ(run.OpenPorts(), std::set<int>{3});
  EXPECT_TRUE(run.app.pollingOn) << "the menu handler finishes as the showing ends";
}

}  // namespace
}  // namespace pcat
