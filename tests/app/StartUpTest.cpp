#include "app/StartUp.h"

#include <gtest/gtest.h>

#include <functional>

#include "CoreFixture.h"
#include "ProgramMessages.h"
#include "RecordBytes.h"
#include "config/ConfigTable.h"
#include "core/KnownModels.h"
#include "link/PortNames.h"
#include "search/Search.h"

namespace pcat {
namespace {

using sim::Bytes;
using test::CoreFixture;
using test::ReadBytes;
using test::ReadHexFixture;
using test::WriteBytes;

using Table = std::array<Text, kConfigEntryCount>;

const Text& kNoTransceiver = test::kNoTransceiverMessage;
const Text& kReadFailed = test::kReadFailedMessage;

// The record written at start, before any frequency has been decoded.
const std::string kStartExportRecord = test::ExportRecord(".", '\0', '\0');

// The table that a search writes for an IC-7600 found on COM3.
Table Ic7600OnCom3() {
  test::ProgramUnderTest scratch;
  LoadDefaultTable(scratch.app.configEntries);
  scratch.app.configEntries[3] = "yCOM3      CAT";
  scratch.app.configEntries[12] = "yIC7600      z";
  return scratch.app.configEntries;
}

class StartUpTest : public CoreFixture {
 protected:
  // pollingOn as each modal box found it; every box also delivers a tick.
  std::vector<int> pollingOnInBoxes;

  void SetUp() override {
    ui.whileModal = [this] {
      pollingOnInBoxes.push_back(app.pollingOn);
      OnPollTimer(app);
    };
  }

  void WriteConfig(const Table& table) {
    const std::string bytes = test::ConfigFileBytes(table);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kConfigFileSize));
    WriteBytes(ConfigFile(), bytes);
  }
  // The show handler as the frontend runs it: an escaping error is reported.
  void Show() {
    RunEventHandler(app, [this] { OnMainWindowShown(app); });
  }

  void ExpectPolling() {
    EXPECT_TRUE(app.catOn);
    EXPECT_TRUE(app.pollingOn);
    EXPECT_EQ(ReadBytes(ExportFile()), kStartExportRecord);
  }
  void ExpectStoppedBeforePolling() {
    EXPECT_FALSE(app.catOn);
    EXPECT_FALSE(app.pollingOn);
    for (const int flag : pollingOnInBoxes) EXPECT_EQ(flag, 0) << "a tick in a box must not start a cycle";
  }
  std::vector<Text> OpenedNames() const {
    std::vector<Text> names;
    for (const test::OpenRecord& open : bus.opens) names.push_back(open.name);
    return names;
  }
  // Frames the probe put on a port: 6 bytes each.
  std::size_t ProbeTries(int portNo) { return bus.Port(portNo).written.size() / civ::kProbeFrameSize; }
};

// What the start-up takes from a saved table into the link selection.
TEST_F(StartUpTest, LinkSelectionFromTheTable) {
  struct Case {
    const char* what;
    std::function<void(Table&)> edit;
    Text cat, model;
    std::uint8_t address;
    bool searches;  // no CAT entry: the search in the start-up, which finds COM3
  } cases[] = {
      {"a saved IC-7600 on COM3", [](Table&) {}, "COM3", "IC7600", 0x7A, false},
      {"two CAT entries: the later one wins", [](Table& t) { t[2] = "yCOM2      CAT", t[5] = "yCOM5      CAT"; },
       "COM5", "IC7600", 0x7A, false},
      {"the mark before the port name is not looked at", [](Table& t) { t[3] = "nCOM3      CAT"; }, "COM3", "IC7600",
       0x7A, false},
      {"no CAT entry: the search's model wins over the one the file marks",
       [](Table& t) { t[3] = "yCOM3      No ", t[12] = "nIC7600      z", t[13] = "yIC7400      f"; }, "COM3", "IC7600",
       0x7A, true},
      {"a role in lower case is no role", [](Table& t) { t[3] = "yCOM3      cat"; }, "COM3", "IC7600", 0x7A, true},
      {"'Y' is not taken", [](Table& t) { t[12] = "nIC7600      z", t[13] = "YIC7400      f"; }, "COM3", "No", 0,
       false},
      {"a 'y' beyond entry 19 is taken, and the last one wins",
       [](Table& t) { t[60] = "yMYRIG       \xA2", t[112] = "yLATER       \x01"; }, "COM3", "MYRIG", 0xA2, false},
      {"a padded name is trimmed of blanks and control codes",
       [](Table& t) { t[12] = "n", t[15] = "y\tIC7000\x01    p"; }, "COM3", "IC7000", 0x70, false},
      {"no 'y' at all", [](Table& t) { t[12] = "nIC7600      z"; }, "COM3", "No", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    p.bus.AddPort(2);
    p.bus.AddRadio(3);
    p.bus.AddPort(5);
    Table table = Ic7600OnCom3();
    c.edit(table);
    WriteBytes(p.ConfigFile(), test::ConfigFileBytes(table));

    RunEventHandler(p.app, [&] { OnMainWindowShown(p.app); });

    EXPECT_EQ(p.app.selection.catPortName, c.cat);
    EXPECT_EQ(p.app.selection.pttPortName, "CAT");
    EXPECT_EQ(p.app.selection.modelName, c.model);
    EXPECT_EQ(p.app.selection.radioAddress, c.address);
    EXPECT_EQ(p.ui.caption, "CAT  " + c.model + "  " + c.cat);
    EXPECT_EQ(p.ui.captions.size(), c.searches ? 2u : 1u);
    EXPECT_EQ(p.bus.Port(3).written.empty(), !c.searches) << "probe frames only from a search";
    const int catPortNo = c.cat.back() - '0';
    EXPECT_EQ(p.app.link.catPortNumber, catPortNo);
    EXPECT_EQ(p.bus.PortOfHandle(p.app.link.portHandles[catPortNo]), catPortNo);
    EXPECT_TRUE(p.app.pollingOn);
    EXPECT_TRUE(p.app.catOn);
    EXPECT_TRUE(p.ui.errorBoxes.empty());
    EXPECT_TRUE(p.ui.standardErrors.empty());
  }
}

TEST_F(StartUpTest, FirstRunSearchesOnceAndStartsPolling) {
  bus.AddPort(1);
  bus.AddPort(2);
  bus.AddRadio(3);

  Show();

  // One search: ten tries on each silent port, three on COM3.
  EXPECT_EQ(ProbeTries(1), 10u);
  EXPECT_EQ(ProbeTries(3), 3u);
  EXPECT_EQ(ui.captions, std::vector<Text>(2, "CAT  IC7600  COM3"));
  const std::string file = ReadBytes(ConfigFile());
  ASSERT_EQ(file.size(), static_cast<std::size_t>(kConfigFileSize));
  EXPECT_EQ(file.substr(0, kConfigRecordSize), test::ConfigRecord("D-M V 1.0.0.0 "));
  EXPECT_EQ(app.configEntries[3], "yCOM3      CAT");
  // The search's own OpenCatPort and the start-up's are both refused: COM3 is held.
  EXPECT_EQ(bus.opens.size(), 255u + 2u);
  EXPECT_EQ(bus.PortOfHandle(app.link.portHandles[3]), 3);
  EXPECT_EQ(app.link.catPortNumber, 3);
  ExpectPolling();
  // The search's report stays: the start-up's refused open of the port the
  // search holds writes none of its own over it.
  const std::string report = ReadBytes(dir.path() / "pcat-search.txt");
  EXPECT_TRUE(
      report.starts_with("PCat: the last search for a radio, COM1 to COM255.\r\n"
                         "COM1: opened, no echo; nothing answered at 9600 baud\r\n"
                         "COM2: opened, no echo; nothing answered at 9600 baud\r\n"
                         "COM3: IC7600 at address 7A, 9600 baud, found at its factory address\r\n"))
      << report;
  EXPECT_TRUE(report.ends_with("Saved in dunmir.ini: the next start opens this port without a search.\r\n")) << report;

  const std::size_t sent = bus.Port(3).written.size();
  RunEventHandler(app, [this] { OnPollTimer(app); });
  EXPECT_EQ(bus.Port(3).written.size(), sent + 2 * civ::kRequestFrameSize);
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
  EXPECT_EQ(ui.modeLabel, "USB");
  EXPECT_TRUE(ui.standardErrors.empty());
}

// The first start's search behind eight radio-off ports keeps the window
// drawn, but input waits in the queue: a click on CAT OFF made during the
// search is handled after the start-up has switched polling on, and from
// then on no request reaches the radio. A tick inside the search would find
// polling off.
TEST_F(StartUpTest, CatOffClickedDuringTheSearchTakesEffectAfterIt) {
  for (int n = 1; n <= 8; ++n) bus.AddRadio(n, {.poweredOn = false});
  bus.AddRadio(9);
  std::vector<int> pollingOnWhileDrawn;
  ui.whileKeepingDrawn = [&] { pollingOnWhileDrawn.push_back(app.pollingOn); };

  Show();
  EXPECT_GE(pollingOnWhileDrawn.size(), 83u);  // before each of the 83 tries
  for (const int flag : pollingOnWhileDrawn) EXPECT_EQ(flag, 0);
  EXPECT_EQ(ui.captions.back(), "CAT  IC7600  COM9");
  ExpectPolling();

  // The queue, in order: the click, then the ticks.
  RunEventHandler(app, [this] { OnCatOff(app); });
  const std::size_t sent = bus.Port(9).written.size();
  for (int tick = 0; tick < 10; ++tick) {
    RunEventHandler(app, [this] { OnPollTimer(app); });
    bus.AdvanceMillis(100);
  }
  EXPECT_FALSE(app.catOn);
  EXPECT_EQ(bus.Port(9).written.size(), sent);
}

TEST_F(StartUpTest, EveryPttEntryOpensItsPortBeforeTheCatPort) {
  Table table = Ic7600OnCom3();
  table[4] = "yCOM4     PTT";
  table[6] = "nCOM6     PTT";
  WriteConfig(table);
  bus.AddRadio(3);
  bus.AddPort(4);
  bus.AddPort(6);

  Show();

  EXPECT_EQ(OpenedNames(), (std::vector<Text>{"COM4", "COM6", "COM3"}));
  EXPECT_EQ(app.selection.pttPortName, "COM6");
  EXPECT_EQ(bus.PortOfHandle(app.link.portHandles[4]), 4);
  EXPECT_EQ(bus.PortOfHandle(app.link.portHandles[6]), 6);
  EXPECT_EQ(bus.Port(6).lastState.baudRate, 9600u);
  EXPECT_EQ(ReadBytes(ConfigFile()).size(), static_cast<std::size_t>(kConfigFileSize));
  ExpectPolling();
}

TEST_F(StartUpTest, FirstRunWithoutARadioEndsWithoutAFile) {
  bus.AddPort(2);

  Show();

  EXPECT_EQ(bus.opens.size(), 255u) << "every port number once, and no open for the link";
  EXPECT_EQ(ui.errorBoxes, std::vector<Text>{kNoTransceiver});
  EXPECT_EQ(ui.quitRequests, 1);
  EXPECT_FALSE(FileExists(ConfigFile()));
  EXPECT_FALSE(FileExists(ExportFile()));
  ExpectStoppedBeforePolling();
}

TEST_F(StartUpTest, SearchFailingInTheStartUpEndsIt) {
  Table table = Ic7600OnCom3();
  table[3] = "yCOM3      No ";
  WriteConfig(table);
  WriteBytes(ExportFile(), "from the last run");
  bus.AddPort(2);

  Show();

  EXPECT_EQ(ui.errorBoxes, std::vector<Text>{kNoTransceiver});
  EXPECT_EQ(ui.quitRequests, 1);
  EXPECT_EQ(ui.captions, std::vector<Text>{"CAT  No  No"}) << "only the search's caption";
  EXPECT_FALSE(FileExists(ConfigFile()));
  EXPECT_FALSE(FileExists(ExportFile()));
  EXPECT_TRUE(ui.standardErrors.empty());
  ExpectStoppedBeforePolling();
}

TEST_F(StartUpTest, UnreadableFileEndsTheStartUpWithoutASearch) {
  WriteBytes(ConfigFile(), std::string(kConfigFileSize - 1, '\0'));
  bus.AddRadio(3);

  Show();

  EXPECT_EQ(ui.errorBoxes, std::vector<Text>{kReadFailed});
  EXPECT_EQ(ui.quitRequests, 1);
  EXPECT_TRUE(bus.opens.empty());
  EXPECT_TRUE(ui.captions.empty());
  EXPECT_FALSE(FileExists(ConfigFile()));
  EXPECT_FALSE(FileExists(ExportFile()));
  ExpectStoppedBeforePolling();
}

// A first port that refuses the line settings used to end the search before
// the radio's port: the start-up then failed on "No" as a port, and so at
// every start. Now it is passed over and the radio is found.
TEST_F(StartUpTest, PortRefusingItsSettingsDoesNotHideTheRadioBehindIt) {
  bus.AddPort(1).failSetState = true;
  bus.AddRadio(3);

  Show();

  EXPECT_TRUE(ui.standardErrors.empty());
  EXPECT_TRUE(ui.errorBoxes.empty());
  EXPECT_EQ(ui.caption, "CAT  IC7600  COM3");
  EXPECT_FALSE(bus.IsOpen(1));
  EXPECT_EQ(ReadBytes(ConfigFile()).size(), static_cast<std::size_t>(kConfigFileSize));
  ExpectPolling();
}

TEST_F(StartUpTest, FailingFirstExportWriteLeavesPollingOffUntilCatOffAndOn) {
  WriteConfig(Ic7600OnCom3());
  WriteBytes(ExportFile(), "locked");
  test::MakeReadOnly(ExportFile());
  bus.AddRadio(3);

  Show();

  ASSERT_EQ(ui.standardErrors.size(), 1u);
  EXPECT_EQ(ui.caption, "CAT  IC7600  COM3");
  EXPECT_EQ(bus.PortOfHandle(app.link.portHandles[3]), 3);
  ExpectStoppedBeforePolling();
  RunEventHandler(app, [this] { OnPollTimer(app); });
  EXPECT_TRUE(bus.Port(3).written.empty()) << "no cycle while polling is off";

  std::filesystem::permissions(ExportFile(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  OnCatOff(app);
  OnCatOn(app);
  RunEventHandler(app, [this] { OnPollTimer(app); });

  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
  EXPECT_EQ(ReadBytes(ExportFile()).size(), 43u) << "the cycle rewrites the file that is there";
  EXPECT_EQ(ui.standardErrors.size(), 1u);
}

// A CAT port that opens but fails its set-up is let go at once, so a later
// the search can open it instead of finding every port busy.
TEST_F(StartUpTest, CatPortThatFailedItsSetUpIsNotHeld) {
  WriteConfig(Ic7600OnCom3());
  WriteBytes(ExportFile(), "from the last run");
  bus.AddRadio(3);
  bus.Port(3).failSetupComm = true;

  Show();

  EXPECT_FALSE(bus.IsOpen(3));
  EXPECT_EQ(app.link.portHandles[3], kNoHandle);
  EXPECT_TRUE(app.pollingOn);

  bus.Port(3).failSetupComm = false;
  OnConfigCommand(app);

  EXPECT_TRUE(ui.errorBoxes.empty()) << "the search finds the radio on the released port";
  EXPECT_EQ(ui.configDialogs.size(), 1u);
  EXPECT_EQ(app.selection.catPortName, "COM3");
  EXPECT_TRUE(FileExists(ConfigFile()));
  EXPECT_TRUE(FileExists(ExportFile()));
}

// Every later model, found by a first start's search behind a radio-off
// COM1, saved, and taken back from the file by a second start without a
// search: the address byte, 98 and the others above 7F included, comes back
// unchanged and the radio answers the polls sent to it.
TEST_F(StartUpTest, LaterModelSavedByTheFirstStartIsPolledByTheSecond) {
  for (const KnownModel& model : kSecondPassModels) {
    SCOPED_TRACE(std::string(model.name));
    test::TempDir caseDir;
    test::VirtualBus caseBus;
    caseBus.AddRadio(1, {.poweredOn = false});
    caseBus.AddRadio(3, {.address = model.address});
    const Text caption = "CAT  " + std::string(model.name) + "  COM3";
    {
      test::RecordingUi firstUi;
      AppState first(caseBus, firstUi, caseDir.path());
      RunEventHandler(first, [&] { OnMainWindowShown(first); });
      ASSERT_EQ(firstUi.caption, caption);
      RunEventHandler(first, [&] { OnMainWindowClosing(first); });
    }
    const std::string saved = ReadBytes(caseDir.path() / "dunmir.ini");
    ASSERT_EQ(saved.size(), static_cast<std::size_t>(kConfigFileSize));
    const std::size_t record = static_cast<std::size_t>(model.entry) * kConfigRecordSize;
    EXPECT_EQ(saved[record], 14);
    EXPECT_EQ(static_cast<std::uint8_t>(saved[record + 14]), model.address);
    const std::size_t sentByTheFirstStart = caseBus.Port(3).written.size();

    test::RecordingUi secondUi;
    AppState second(caseBus, secondUi, caseDir.path());
    RunEventHandler(second, [&] { OnMainWindowShown(second); });
    EXPECT_EQ(second.selection.modelName, model.name);
    EXPECT_EQ(second.selection.radioAddress, model.address);
    EXPECT_EQ(second.selection.catPortName, "COM3");
    EXPECT_EQ(secondUi.captions, std::vector<Text>{caption}) << "no search: the start-up's caption alone";
    EXPECT_EQ(caseBus.Port(3).written.size(), sentByTheFirstStart) << "no probe frame";
    EXPECT_TRUE(second.pollingOn);

    RunEventHandler(second, [&] { OnPollTimer(second); });
    const Bytes sent(caseBus.Port(3).written.begin() + static_cast<std::ptrdiff_t>(sentByTheFirstStart),
                     caseBus.Port(3).written.end());
    ASSERT_EQ(sent.size(), 2u * civ::kRequestFrameSize);
    EXPECT_EQ(sent[2], model.address);
    EXPECT_EQ(sent[civ::kRequestFrameSize + 2], model.address);
    EXPECT_EQ(secondUi.frequencyLabel, "014.150,000");
    EXPECT_EQ(secondUi.modeLabel, "USB");
    EXPECT_TRUE(secondUi.errorBoxes.empty());
    EXPECT_TRUE(secondUi.standardErrors.empty());
  }
}

// A radio the first start found above COM9 or at another speed than 9600:
// the second start opens its port at its speed from the link entry, without
// a search, and the radio answers the polls. One on COM9 at 9600 is named by
// its port entry alone, the last of them.
TEST_F(StartUpTest, LinkEntrySavedByTheFirstStartOpensThePortAtItsSpeed) {
  const struct Case {
    const char* what;
    int port;
    sim::RadioSettings radio;
    const char* model;
    std::uint32_t speed;
  } cases[] = {
      {"an IC-7600 on COM9", 9, {.address = 0x7A}, "IC7600", 9600},
      {"an IC-7300 on COM11", 11, {.address = 0x94, .echo = false, .transceive = true}, "IC7300", 9600},
      {"an IC-7300 at 115200 on COM3",
       3,
       {.address = 0x94, .echo = false, .transceive = true, .lineSpeed = 115200},
       "IC7300",
       115200},
      {"an IC-756PRO at 19200 on COM2", 2, {.address = 0x5C, .lineSpeed = 19200}, "IC756PRO", 19200},
      {"an IC-9700 at 38400 on COM14",
       14,
       {.address = 0xA2, .echo = false, .transceive = true, .lineSpeed = 38400},
       "IC9700",
       38400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir caseDir;
    test::VirtualBus caseBus;
    caseBus.AddRadio(1, {.poweredOn = false});
    caseBus.AddRadio(c.port, c.radio);
    const Text caption = "CAT  " + std::string(c.model) + "  " + PortName(c.port);
    {
      test::RecordingUi firstUi;
      AppState first(caseBus, firstUi, caseDir.path());
      RunEventHandler(first, [&] { OnMainWindowShown(first); });
      ASSERT_EQ(firstUi.caption, caption);
      RunEventHandler(first, [&] { OnMainWindowClosing(first); });
    }
    // The report the first start leaves is the search's.
    const std::string report = ReadBytes(caseDir.path() / "pcat-search.txt");
    EXPECT_NE(report.find("\r\n" + PortName(c.port) + ": " + c.model + " at address "), std::string::npos) << report;
    const std::size_t opensByTheFirstStart = caseBus.opens.size();
    const std::size_t sentByTheFirstStart = caseBus.Port(c.port).written.size();
    caseBus.Port(c.port).lastState.baudRate = 9600;  // as a port comes after a replug
    caseBus.Radio(c.port).SetControllerSpeed(9600);

    test::RecordingUi secondUi;
    AppState second(caseBus, secondUi, caseDir.path());
    RunEventHandler(second, [&] { OnMainWindowShown(second); });
    EXPECT_EQ(secondUi.captions, std::vector<Text>{caption}) << "no search: the start-up's caption alone";
    ASSERT_EQ(caseBus.opens.size(), opensByTheFirstStart + 1) << "the CAT port's open alone";
    EXPECT_EQ(caseBus.opens.back().name, DevicePath(PortName(c.port)));
    EXPECT_EQ(second.link.lineSpeed, c.speed);
    EXPECT_EQ(caseBus.Port(c.port).lastState.baudRate, c.speed);
    EXPECT_EQ(caseBus.Port(c.port).written.size(), sentByTheFirstStart) << "no probe frame";

    RunEventHandler(second, [&] { OnPollTimer(second); });
    EXPECT_EQ(secondUi.frequencyLabel, "014.150,000");
    EXPECT_EQ(secondUi.modeLabel, "USB");
    EXPECT_EQ(second.link.unansweredReads, 0);
    EXPECT_TRUE(secondUi.errorBoxes.empty());
    EXPECT_TRUE(secondUi.standardErrors.empty());
  }
}

// What the link entry does at the start beside the port entries: one this
// version reads names the CAT port and its speed; one of a later version,
// naming a port or a speed it does not know, sends the start to the search,
// which finds the radio again and rewrites the entry; a text of any other
// form is passed over as it always was.
TEST_F(StartUpTest, LinkEntryBesideThePortEntries) {
  const struct Case {
    const char* what;
    Text linkEntry;
    bool searches;
    Text cat;
    std::uint32_t speed;
    Text savedLinkEntry;  // after the start
  } cases[] = {
      {"none: COM3 from its port entry", "", false, "COM3", 9600, ""},
      {"the speed of the port the port entry names", "COM3 19200", false, "COM3", 19200, "COM3 19200"},
      {"a port above COM9 over the port entry's", "COM12 9600", false, "COM12", 9600, "COM12 9600"},
      {"a later version's speed", "COM3 230400", true, "COM3", 9600, ""},
      {"a later version's port", "COM300 9600", true, "COM3", 9600, ""},
      {"another text", "yLATER       \x01", false, "COM3", 9600, "yLATER       \x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    p.bus.AddRadio(3);  // an IC-7600 on Auto: it answers at any speed
    p.bus.AddRadio(12);
    Table table = Ic7600OnCom3();
    table[kLinkEntry] = c.linkEntry;
    WriteBytes(p.ConfigFile(), test::ConfigFileBytes(table));

    RunEventHandler(p.app, [&] { OnMainWindowShown(p.app); });

    EXPECT_EQ(p.ui.captions.size(), c.searches ? 2u : 1u);
    EXPECT_EQ(p.app.selection.catPortName, c.cat);
    EXPECT_EQ(p.app.link.lineSpeed, c.speed);
    const int catPortNo = PortNumberOf(c.cat);
    EXPECT_EQ(p.bus.PortOfHandle(p.app.link.portHandles[catPortNo]), catPortNo);
    EXPECT_EQ(p.bus.Port(catPortNo).lastState.baudRate, c.speed);
    EXPECT_TRUE(p.app.pollingOn);
    const std::string file = ReadBytes(p.ConfigFile());
    EXPECT_EQ(file.substr(kLinkEntry * kConfigRecordSize, kConfigRecordSize), test::ConfigRecord(c.savedLinkEntry));
  }
}

// Today's start-up rules as copies already in use apply them: the last port
// entry marked CAT among COM1..COM9, and the last model entry marked "y"
// among entries 10 to 111. They know no link entry.
struct EarlierReading {
  Text cat{kNoPort};
  Text model{kNoModel};
  std::uint8_t address = 0;
};
EarlierReading ReadAsEarlierCopies(const Table& table) {
  EarlierReading reading;
  for (int entry = kFirstPortEntry; entry <= kPortsWithEntries; ++entry) {
    if (RightText(table[entry], 3) == "CAT") reading.cat = MidText(table[entry], 2, 4);
  }
  for (int entry = kFirstModelScanEntry; entry <= kLastModelScanEntry; ++entry) {
    if (LeftText(table[entry], 1) != "y") continue;
    reading.model = TrimText(MidText(table[entry], 2, 12));
    reading.address = CharCode(RightText(table[entry], 1));
  }
  return reading;
}

// Files the search writes now, read by the rules of earlier copies: a radio
// on COM1..COM9 at 9600 gives the same file as ever; one above COM9 names no
// CAT port to them (they search, as for a file without one); one at another
// speed names its port, which they open at 9600. The model is theirs to
// read in every case, and the link entry is nothing they look at.
TEST_F(StartUpTest, FilesOfThisVersionReadByEarlierCopies) {
  const struct Case {
    const char* what;
    int port;
    sim::RadioSettings radio;
    Text cat, model;
  } cases[] = {
      {"an IC-7600 on COM3", 3, {.address = 0x7A}, "COM3", "IC7600"},
      {"an IC-7300 on COM11", 11, {.address = 0x94, .echo = false, .transceive = true}, "No", "IC7300"},
      {"an IC-756PRO at 19200 on COM2", 2, {.address = 0x5C, .lineSpeed = 19200}, "COM2", "IC756PRO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    p.bus.AddRadio(c.port, c.radio);
    ASSERT_TRUE(RunSearch(p.app));
    Table saved;
    const std::string file = ReadBytes(p.ConfigFile());
    ASSERT_EQ(file.size(), static_cast<std::size_t>(kConfigFileSize));
    for (int entry = 0; entry < kConfigEntryCount; ++entry) {
      const std::size_t record = static_cast<std::size_t>(entry) * kConfigRecordSize;
      saved[entry] = file.substr(record + 1, static_cast<std::uint8_t>(file[record]));
    }
    const EarlierReading earlier = ReadAsEarlierCopies(saved);
    EXPECT_EQ(earlier.cat, c.cat);
    EXPECT_EQ(earlier.model, c.model);
    EXPECT_EQ(earlier.address, c.radio.address);
  }
  // And the file of a radio on COM3 at 9600 is the one earlier copies wrote.
  test::ProgramUnderTest p;
  p.bus.AddPort(1);
  p.bus.AddPort(2);
  p.bus.AddRadio(3, {.address = 0x7A});
  ASSERT_TRUE(RunSearch(p.app));
  EXPECT_EQ(ReadBytes(p.ConfigFile()), ReadHexFixture("dunmir-ic7600-on-com3.hex"));
}

}  // namespace
}  // namespace pcat
