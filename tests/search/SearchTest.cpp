#include "search/Search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "CoreFixture.h"
#include "ProgramMessages.h"
#include "RecordBytes.h"
#include "app/StartUp.h"
#include "config/ConfigEntries.h"
#include "config/ConfigTable.h"
#include "core/KnownModels.h"
#include "core/LineSpeeds.h"

namespace pcat {
namespace {

using sim::Bytes;
using test::CoreFixture;
using test::ReadBytes;
using test::WriteBytes;

using test::ReadHexFixture;
const Text& kNoTransceiver = test::kNoTransceiverMessage;

constexpr int kFirstPassTries = 10;
constexpr int kSecondPassTries = 19;
constexpr int kIdRequests = static_cast<int>(std::size(kSearchSpeeds));  // one at each speed
constexpr int kWithoutIdTries = static_cast<int>(std::size(kModelsWithoutIdCommand));
// What follows the first pass on one port: the ID request at each speed,
// the later models' addresses, and on a port that echoes the addresses of
// the radios without the ID command.
constexpr int kLaterExchangesWithoutEcho = kIdRequests + kSecondPassTries;
constexpr int kEveryLaterExchange = kLaterExchangesWithoutEcho + kWithoutIdTries;

// The address of each exchange on one port, in order; none for an ID request.
std::vector<std::optional<std::uint8_t>> ExchangeAddresses() {
  std::vector<std::optional<std::uint8_t>> addresses;
  for (const KnownModel& model : kFirstPassModels) addresses.push_back(model.address);
  addresses.insert(addresses.end(), kIdRequests, std::nullopt);
  for (const KnownModel& model : kSecondPassModels) addresses.push_back(model.address);
  for (const std::uint8_t address : kModelsWithoutIdCommand) addresses.push_back(address);
  return addresses;
}

const Bytes kIdRequest{0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x00, 0xFD};

// The frames of the first `count` exchanges on one port, back to back.
Bytes ExchangeFrames(int count) {
  const auto addresses = ExchangeAddresses();
  Bytes bytes;
  for (int k = 0; k < count; ++k) {
    const auto& address = addresses.at(static_cast<std::size_t>(k));
    if (address) {
      bytes.insert(bytes.end(), {0xFE, 0xFE, *address, 0xE0, 0x03, 0xFD});
    } else {
      bytes.insert(bytes.end(), kIdRequest.begin(), kIdRequest.end());
    }
  }
  return bytes;
}

// The 6-byte probe frames of the first `tries` first-pass tries.
Bytes ProbeFrames(int tries) { return ExchangeFrames(tries); }

// What the search writes to one port: the ten first-pass probes, then the
// first `laterExchanges` of what follows them.
Bytes SearchFrames(int laterExchanges) { return ExchangeFrames(kFirstPassTries + laterExchanges); }

// The address the last probe of the first `exchanges` exchanges asked.
std::uint8_t LastAddressAsked(int exchanges) {
  const auto addresses = ExchangeAddresses();
  for (int k = exchanges - 1; k >= 0; --k) {
    if (const auto& address = addresses.at(static_cast<std::size_t>(k))) return *address;
  }
  return 0;
}

// FE FE E0 <address> 19 00 <id> FD: a radio naming its model and address.
Bytes IdAnswer(std::uint8_t address, std::uint8_t id) { return {0xFE, 0xFE, 0xE0, address, 0x19, 0x00, id, 0xFD}; }

// True when `written` is the search's traffic on one port: its exchanges in
// order, up to any of them.
bool IsSearchTraffic(const Bytes& written) {
  for (int count = 0; count <= kFirstPassTries + kEveryLaterExchange; ++count) {
    if (written == ExchangeFrames(count)) return true;
  }
  return false;
}

class SearchTest : public CoreFixture {
 protected:
  // The wait cursor as it was whenever an error box opened.
  std::vector<bool> cursorDuringBoxes;
  void SetUp() override {
    ui.whileModal = [this] { cursorDuringBoxes.push_back(ui.waitCursor); };
  }
  void ExpectWaitCursorShownOnceAndRestored() {
    EXPECT_EQ(ui.waitCursorShown, 1);
    EXPECT_FALSE(ui.waitCursor);
    for (const bool waiting : cursorDuringBoxes) EXPECT_FALSE(waiting);
  }
  void ExpectFailurePath() {
    EXPECT_EQ(ui.errorBoxes, std::vector<Text>{kNoTransceiver});
    EXPECT_EQ(ui.quitRequests, 1);
    EXPECT_FALSE(app.catOn);
    EXPECT_FALSE(FileExists(ConfigFile()));
    EXPECT_FALSE(FileExists(ExportFile()));
  }
};

TEST_F(SearchTest, NoPortOpensEndsTheProgramAndDeletesBothFiles) {
  WriteBytes(ConfigFile(), "old configuration");
  WriteBytes(ExportFile(), "old export");
  app.catOn = true;

  app.selection.radioAddress = 0x12;  // nothing was probed, so nothing changes it
  EXPECT_FALSE(RunSearch(app));
  EXPECT_EQ(app.selection.radioAddress, 0x12);
  // Every port number is asked once: COM1..COM9 by name, the rest by device form.
  ASSERT_EQ(bus.opens.size(), 255u);
  EXPECT_EQ(bus.opens[8].name, "COM9");
  EXPECT_EQ(bus.opens[9].name, "\\\\.\\COM10");
  EXPECT_EQ(bus.opens[254].name, "\\\\.\\COM255");
  EXPECT_TRUE(app.selection.foundPorts.empty());
  EXPECT_EQ(ui.captions, std::vector<Text>{"CAT  No  No"});
  ExpectFailurePath();
  ExpectWaitCursorShownOnceAndRestored();
}

TEST_F(SearchTest, TransceiverOnTheThirdPortAfterTwoSilentOnes) {
  bus.AddPort(1);
  bus.AddPort(2);
  bus.AddRadio(3, {.address = 0x7A});

  ASSERT_TRUE(RunSearch(app));
  // Ten tries on each silent port, three on the radio's port.
  EXPECT_EQ(bus.Port(1).written, ProbeFrames(10));
  EXPECT_EQ(bus.Port(2).written, ProbeFrames(10));
  EXPECT_EQ(bus.Port(3).written, ProbeFrames(3));
  EXPECT_EQ(bus.readCount, 23);

  EXPECT_EQ(app.selection.modelName, "IC7600");
  EXPECT_EQ(app.selection.radioAddress, 0x7A);
  EXPECT_EQ(app.selection.catPortName, "COM3");
  EXPECT_EQ(app.selection.pttPortName, "CAT");
  EXPECT_EQ(app.selection.foundPorts, (std::vector<Text>{"COM1", "COM2", "COM3"}));
  EXPECT_EQ(app.configEntries[1], "yCOM1      No ");
  EXPECT_EQ(app.configEntries[3], "yCOM3      CAT");
  EXPECT_EQ(app.configEntries[4], "nCOM4      No ");
  EXPECT_EQ(app.configEntries[12], "yIC7600      z");
  EXPECT_EQ(ui.captions, std::vector<Text>{"CAT  IC7600  COM3"});
  EXPECT_TRUE(ui.errorBoxes.empty());
  EXPECT_EQ(ui.quitRequests, 0);
  ExpectWaitCursorShownOnceAndRestored();

  // Only the CAT port stays open: the silent ports are purged, closed and
  // their slots emptied. OpenCatPort's own open was refused and the CAT slot
  // keeps the search's handle with the link settings.
  EXPECT_FALSE(bus.IsOpen(1));
  EXPECT_FALSE(bus.IsOpen(2));
  EXPECT_EQ(bus.OpenHandleCount(), 1);
  EXPECT_EQ(bus.PortOfHandle(app.link.portHandles[3]), 3);
  for (const int n : {1, 2, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(app.link.portHandles[n], kNoHandle) << n;
  EXPECT_EQ(bus.purges, std::vector<std::uint32_t>(9 + 2, 0x0F));  // the nine of the first close, then COM1 and COM2
  EXPECT_EQ(bus.opens.back().name, "COM3");
  EXPECT_EQ(bus.opens.size(), 256u);  // every port number, then OpenCatPort's
  EXPECT_EQ(app.link.catPortNumber, 3);
  EXPECT_EQ(bus.Port(3).lastState.baudRate, 9600u);
  EXPECT_EQ(bus.Port(3).lastState.stopBits, 2);
  EXPECT_EQ(bus.Port(3).lastTimeouts.readTotalTimeoutConstant, 70u);

  EXPECT_EQ(ReadBytes(ConfigFile()), ReadHexFixture("dunmir-ic7600-on-com3.hex"));
}

// A keyer on COM12 is opened by the search like any port, and must be free
// for the rest of the run: above COM9 as below it, only the CAT port stays held.
TEST_F(SearchTest, PortsAfterTheFoundOneAreOpenedMarkedAndListedButNotProbed) {
  bus.AddRadio(2, {.address = 0x7A});
  bus.AddRadio(4, {.address = 0x6A});  // would answer the very first try
  bus.AddPort(9);
  bus.AddPort(12);

  ASSERT_TRUE(RunSearch(app));
  EXPECT_EQ(app.selection.modelName, "IC7600");
  for (const int n : {4, 9, 12}) EXPECT_TRUE(bus.Port(n).written.empty()) << n;
  EXPECT_EQ(app.selection.foundPorts, (std::vector<Text>{"COM2", "COM4", "COM9", "COM12"}));
  EXPECT_EQ(app.configEntries[4], "yCOM4      No ");
  EXPECT_EQ(app.configEntries[9], "yCOM9      No ");
  EXPECT_EQ(app.configEntries[10], "nIC7800      j");
  // They were set up as the link does, then released with the search.
  EXPECT_EQ(bus.Port(4).lastState.baudRate, 9600u);
  for (const int n : {4, 9, 12}) {
    EXPECT_EQ(bus.Port(n).setTimeoutsCount, 1) << n;
    EXPECT_EQ(app.link.portHandles[n], kNoHandle) << n;
    EXPECT_FALSE(bus.IsOpen(n)) << n;
  }
  EXPECT_EQ(bus.OpenHandleCount(), 1);
  EXPECT_TRUE(bus.IsOpen(2));
}

// What the probe makes of the bytes that come back, one silent-but-open
// port or one radio on COM1. A radio whose Transceive is off does not answer
// the ID request at any speed, so the later addresses follow it; on a port
// that echoes, the radios without the ID command come last.
TEST_F(SearchTest, ProbeAcceptance) {
  struct Case {
    const char* what;
    sim::RadioSettings radio;
    const char* model;  // nullptr: no try accepted
    int modelEntry;
    int exchanges;  // on COM1, first pass included
  } cases[] = {
      {"first address", {.address = 0x6A}, "IC7800", 10, 1},
      {"tenth address", {.address = 0x48}, "IC706MK2", 19, 10},
      {"ninth address", {.address = 0x5C}, "IC756PRO", 18, 9},
      {"no echo: the answer at byte 0", {.address = 0x7A, .echo = false}, "IC7600", 12, 3},
      {"noise ahead of the answer", {.address = 0x7A, .noiseBytes = 2}, "IC7600", 12, 3},
      {"second pass, first address", {.address = 0x94}, "IC7300", 20, kFirstPassTries + kIdRequests + 1},
      {"second pass, last address", {.address = 0x96}, "ICR8600", 38, kFirstPassTries + kLaterExchangesWithoutEcho},
      {"the IC-706MKII's own address", {.address = 0x4E}, "IC706MK2", 25, kFirstPassTries + kIdRequests + 6},
      {"second pass without echo", {.address = 0x94, .echo = false}, "IC7300", 20, kFirstPassTries + kIdRequests + 1},
      {"an answer cut after its sender byte is no answer",
       {.address = 0x74, .replyByteLimit = 4},
       nullptr,
       0,
       kFirstPassTries + kEveryLaterExchange},
      {"another station answers",
       {.address = 0x7A, .answerAs = 0x10},
       nullptr,
       0,
       kFirstPassTries + kEveryLaterExchange},
      {"radio switched off", {.address = 0x94, .poweredOn = false}, nullptr, 0, kFirstPassTries + kEveryLaterExchange},
      {"radio switched off, no echo",
       {.address = 0x94, .echo = false, .poweredOn = false},
       nullptr,
       0,
       kFirstPassTries + kLaterExchangesWithoutEcho},
  };
  for (const Case& c : cases) {
    test::ProgramUnderTest p;
    p.bus.AddRadio(1, c.radio);

    const bool found = RunSearch(p.app);
    EXPECT_EQ(found, c.model != nullptr) << c.what;
    EXPECT_EQ(p.bus.Port(1).written, ExchangeFrames(c.exchanges)) << c.what;
    EXPECT_EQ(p.app.selection.radioAddress, LastAddressAsked(c.exchanges)) << c.what;
    if (c.model) {
      EXPECT_EQ(p.app.selection.modelName, c.model) << c.what;
      EXPECT_EQ(p.app.selection.catPortName, "COM1") << c.what;
      EXPECT_EQ(p.app.configEntries[1], "yCOM1      CAT") << c.what;
      EXPECT_EQ(p.app.configEntries[c.modelEntry][0], 'y') << c.what;
      EXPECT_EQ(p.app.link.lineSpeed, 9600u) << c.what;
    } else {
      EXPECT_EQ(p.app.selection.modelName, "No") << c.what;
      EXPECT_EQ(p.ui.errorBoxes, std::vector<Text>{kNoTransceiver}) << c.what;
    }
    // At most one model entry is marked, the one of the answering address.
    int marked = 0;
    for (int entry = kFirstModelScanEntry; entry <= kLastModelScanEntry; ++entry) {
      marked += LeftText(p.app.configEntries[entry], 1) == "y";
    }
    EXPECT_EQ(marked, c.model ? 1 : 0) << c.what;
  }
}

// The probe takes the answer by its frame: FE FE E0 <the address asked> ...
// FD, wherever it stands; the echo is not needed. Each row spoils bytes of
// the probe's echo (0..5) and an answer made by hand (6..16) that is
// otherwise accepted at the first try, and may put another frame after it
// in the same read.
TEST_F(SearchTest, ProbeTakesTheAnswerByItsFrame) {
  // FE FE 00 <radio> 00 <14.150 MHz> FD: a broadcast of the radio's dial.
  const Bytes kBroadcast{0xFE, 0xFE, 0x00, 0x6A, 0x00, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
  const Bytes kOtherStation{0xFE, 0xFE, 0xE0, 0x10, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
  struct Case {
    const char* what;
    test::ByteChanges spoilt;
    bool accepted;
    Bytes following = {};
  } cases[] = {
      {"echo and answer as they should be", {}, true},
      {"the echo spoilt", {{0, 0xFD}, {1, 0x00}, {2, 0x10}, {4, 0x04}}, true},
      {"the answer's command and data are not looked at", {{10, 0x04}, {11, 0x99}, {15, 0x1A}}, true},
      {"answer's first preamble byte", {{6, 0x00}}, false},
      {"answer's second preamble byte", {{7, 0xFD}}, false},
      {"answer to another controller", {{8, 0xE1}}, false},
      {"answer's sender", {{9, 0x10}}, false},
      {"answer's end byte", {{16, 0x00}}, false},
      {"a collision in the answer", {{10, 0xFC}}, false},
      {"a broadcast follows the answer", {}, true, kBroadcast},
      {"another station's answer follows it", {}, true, kOtherStation},
      {"another station's answer alone", {{9, 0x10}}, false, kBroadcast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    // The echo of the probe, then FE FE E0 <address> 03 and 14.150 MHz.
    p.bus.AddPort(1).crafted = [&c](const Bytes& sent) {
      Bytes line = sent;
      line.insert(line.end(), {0xFE, 0xFE, 0xE0, sent[2], 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD});
      line.resize(17, 0x00);
      line = test::Changed(line, c.spoilt);
      line.insert(line.end(), c.following.begin(), c.following.end());
      return line;
    };

    EXPECT_EQ(RunSearch(p.app), c.accepted);
    EXPECT_EQ(p.bus.Port(1).written, c.accepted ? ProbeFrames(1) : SearchFrames(kEveryLaterExchange));
    EXPECT_EQ(p.app.selection.modelName, c.accepted ? "IC7800" : "No");
    EXPECT_EQ(p.app.selection.catPortName, c.accepted ? "COM1" : "No");
  }
}

// A port with nothing behind it does not echo: the radios without the ID
// command, which sit behind an interface that does, are not asked there.
TEST_F(SearchTest, SilentPortGetsEveryTryOfBothPasses) {
  bus.AddPort(5);
  EXPECT_FALSE(RunSearch(app));
  EXPECT_EQ(bus.Port(5).written, SearchFrames(kLaterExchangesWithoutEcho));
  EXPECT_EQ(bus.readCount, kFirstPassTries + kLaterExchangesWithoutEcho);
  EXPECT_EQ(app.selection.radioAddress, 0x96);  // the last address tried
  EXPECT_EQ(app.selection.foundPorts, std::vector<Text>{"COM5"});
  EXPECT_EQ(ui.captions, std::vector<Text>{"CAT  No  No"});
  ExpectFailurePath();
}

// A write that fails ends the probe on that port at once: no read for that
// try, no further tries, and radioAddress left at the address of that try.
// The later passes come back to the port, and its writes fail the same way:
// the ID request at each speed, the first later address and, as the
// interface echoed the first two probes, the first radio without the ID
// command.
TEST_F(SearchTest, FailedProbeWriteEndsTheProbeOnThatPortAtOnce) {
  // The radio would answer the fourth try; the line fails at the third write.
  bus.AddRadio(1, {.address = 0x66});
  bus.Port(1).failWritesFrom = 3;

  EXPECT_FALSE(RunSearch(app));
  EXPECT_EQ(bus.Port(1).writeCalls, 3 + kIdRequests + 1 + 1);
  EXPECT_EQ(bus.Port(1).written, ProbeFrames(2));
  EXPECT_EQ(bus.readCount, 2);
  EXPECT_EQ(app.selection.radioAddress, 0x5C);  // the address of the last try: the first radio without the ID command
  EXPECT_EQ(app.selection.foundPorts, std::vector<Text>{"COM1"});
  ExpectFailurePath();
}

// The search goes on with listing that port and probing the next one.
TEST_F(SearchTest, FailedProbeWriteLeavesTheNextPortToBeProbed) {
  bus.AddPort(1).failWritesFrom = 1;
  bus.AddRadio(2, {.address = 0x7A});

  ASSERT_TRUE(RunSearch(app));
  EXPECT_EQ(bus.Port(1).writeCalls, 1);
  EXPECT_EQ(bus.Port(2).writeCalls, 3);
  EXPECT_EQ(bus.readCount, 3);  // none on COM1, three tries on COM2
  EXPECT_EQ(app.selection.foundPorts, (std::vector<Text>{"COM1", "COM2"}));
  EXPECT_EQ(app.selection.catPortName, "COM2");
  EXPECT_EQ(app.configEntries[1], "yCOM1      No ");
}

// Ports that fail before their handle is stored are skipped quietly, and the
// handle that did open is released at once.
TEST_F(SearchTest, PortsFailingTheirFirstSetUpStepsAreSkippedAndReleased) {
  bus.AddPort(1).failSetupComm = true;
  bus.AddPort(2).failFirstGetState = true;
  bus.AddPort(3).refuseOpen = true;
  bus.AddRadio(4, {.address = 0x7A});

  ASSERT_TRUE(RunSearch(app));
  EXPECT_EQ(app.selection.foundPorts, std::vector<Text>{"COM4"});
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(app.link.portHandles[n], kNoHandle) << n;
    EXPECT_FALSE(bus.IsOpen(n)) << n;
    EXPECT_TRUE(bus.Port(n).written.empty()) << n;
    EXPECT_EQ(app.configEntries[n][0], 'n') << n;
  }
  EXPECT_EQ(bus.OpenHandleCount(), 1);
  EXPECT_TRUE(ui.errorBoxes.empty());
}

// A port that refuses its line settings ends the search there, without a
// report; what an earlier port's probe found stays in memory.
// A port that opens but refuses the line settings is closed and passed over,
// keeping its mark; the search goes on and finds the radio on a later port.
TEST_F(SearchTest, PortRefusingItsSettingsIsPassedOver) {
  struct Case {
    const char* what;
    void (*configure)(test::VirtualPort&);
  } cases[] = {
      {"second state read", [](test::VirtualPort& p) { p.failSecondGetState = true; }},
      {"state write", [](test::VirtualPort& p) { p.failSetState = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    p.bus.AddPort(1);
    c.configure(p.bus.AddPort(2));
    p.bus.AddRadio(3, {.address = 0x7A});

    EXPECT_TRUE(RunSearch(p.app));
    EXPECT_TRUE(p.bus.Port(2).written.empty());
    EXPECT_EQ(p.bus.Port(2).setTimeoutsCount, 0);
    EXPECT_FALSE(p.bus.IsOpen(2));
    EXPECT_EQ(p.app.link.portHandles[2], kNoHandle);
    EXPECT_EQ(p.app.configEntries[2], "yCOM2      No ");
    EXPECT_EQ(p.app.selection.foundPorts, (std::vector<Text>{"COM1", "COM3"}));
    EXPECT_EQ(p.app.selection.modelName, "IC7600");
    EXPECT_EQ(p.app.selection.catPortName, "COM3");
    EXPECT_EQ(p.app.link.catPortNumber, 3);
    EXPECT_EQ(p.ui.captions, std::vector<Text>{"CAT  IC7600  COM3"});
    EXPECT_TRUE(p.ui.errorBoxes.empty());
    EXPECT_EQ(p.ui.quitRequests, 0);
    // The same file as with COM2 open and silent: its 'y' mark stays.
    EXPECT_EQ(ReadBytes(p.ConfigFile()), ReadHexFixture("dunmir-ic7600-on-com3.hex"));
    EXPECT_FALSE(p.ui.waitCursor);
  }
}

TEST_F(SearchTest, SecondSearchRebuildsEverythingAndWritesTheSameBytes) {
  bus.AddPort(1);
  bus.AddRadio(2, {.address = 0x64});
  ASSERT_TRUE(RunSearch(app));
  const std::string firstFile = ReadBytes(ConfigFile());
  const auto firstTable = app.configEntries;

  // What the configuration dialog and a run may leave behind.
  app.configEntries[1] = "yCOM1     PTT";
  app.configEntries[100] = "left over";
  app.selection.pttPortName = "COM1";
  app.selection.foundPorts.push_back("COM7");
  WriteBytes(ConfigFile(), "changed on disk");

  ASSERT_TRUE(RunSearch(app));
  EXPECT_EQ(ReadBytes(ConfigFile()), firstFile);
  EXPECT_EQ(app.configEntries, firstTable);
  EXPECT_EQ(app.selection.pttPortName, "CAT");
  EXPECT_EQ(app.selection.foundPorts, (std::vector<Text>{"COM1", "COM2"}));
  EXPECT_EQ(app.selection.modelName, "IC756PRO2");
  // Both ports were opened and probed again; the CAT port alone stays open.
  EXPECT_EQ(bus.OpenHandleCount(), 1);
  EXPECT_TRUE(bus.IsOpen(2));
  EXPECT_EQ(bus.Port(1).written.size(), 2 * ProbeFrames(10).size());
  EXPECT_EQ(app.configEntries[kLinkEntry], "");  // COM2 at 9600 needs none
}

TEST_F(SearchTest, FileWriteFailureIsReportedAndTheCatPortStillOpens) {
  WriteBytes(ConfigFile(), "from the last run");
  const test::HeldByAnotherProgram held(ConfigFile());
  bus.AddRadio(6, {.address = 0x7A});

  EXPECT_TRUE(RunSearch(app));
  EXPECT_EQ(ui.errorBoxes, std::vector<Text>{test::kWriteFailedMessage});
  EXPECT_EQ(ui.quitRequests, 0);
  // Neither rewritten nor deleted: the holder lets nobody do either.
  EXPECT_EQ(ReadBytes(ConfigFile()), "from the last run");
  EXPECT_EQ(app.link.catPortNumber, 6);
  EXPECT_EQ(bus.opens.back().name, "COM6");
}

// Every later model, found on COM3 in the second pass, with and without the
// interface's echo. COM1's radio is off, COM2 has nothing behind it, COM4's
// radio is off too. Each port first gets the ID request at every speed,
// which none answers (Transceive is off); then every port gets the later
// addresses up to the radio's, each asked of all four at once. COM4 got the
// round that found the radio, but was not read in it.
TEST_F(SearchTest, LaterModelFoundInTheSecondPassBehindARadioOffPort) {
  const std::string firstPassFile = ReadHexFixture("dunmir-ic7600-on-com3.hex");
  for (const bool echo : {true, false}) {
    for (int k = 0; k < kSecondPassTries; ++k) {
      const KnownModel& model = kSecondPassModels[k];
      SCOPED_TRACE(std::string(model.name) + (echo ? " with echo" : " without echo"));
      test::ProgramUnderTest p;
      p.bus.AddRadio(1, {.poweredOn = false});
      p.bus.AddPort(2);
      p.bus.AddRadio(3, {.address = model.address, .echo = echo});
      p.bus.AddRadio(4, {.poweredOn = false});

      ASSERT_TRUE(RunSearch(p.app));
      for (const int n : {1, 2, 3, 4}) EXPECT_EQ(p.bus.Port(n).written, SearchFrames(kIdRequests + k + 1)) << n;
      EXPECT_EQ(p.bus.readCount, 4 * (kFirstPassTries + kIdRequests) + 4 * k + 3);
      EXPECT_EQ(p.app.link.lineSpeed, 9600u);
      EXPECT_EQ(p.bus.Port(3).lastState.baudRate, 9600u);

      EXPECT_EQ(p.app.selection.modelName, model.name);
      EXPECT_EQ(p.app.selection.radioAddress, model.address);
      EXPECT_EQ(p.app.selection.catPortName, "COM3");
      EXPECT_EQ(p.app.selection.foundPorts, (std::vector<Text>{"COM1", "COM2", "COM3", "COM4"}));
      EXPECT_EQ(p.ui.captions, std::vector<Text>{"CAT  " + std::string(model.name) + "  COM3"});
      EXPECT_TRUE(p.ui.errorBoxes.empty());
      EXPECT_EQ(p.bus.OpenHandleCount(), 1);
      EXPECT_EQ(p.app.link.catPortNumber, 3);
      EXPECT_EQ(p.bus.PortOfHandle(p.app.link.portHandles[3]), 3);

      // Entry 20 + k: "y", the name filled up to 12 characters, the address
      // byte as it is, also above 7F. Entry 12 keeps its "n".
      Text entry = "y" + std::string(model.name);
      entry.resize(13, ' ');
      entry += static_cast<char>(model.address);
      EXPECT_EQ(p.app.configEntries[20 + k], entry);
      std::string expectedFile = firstPassFile;
      expectedFile.replace(4 * kConfigRecordSize, kConfigRecordSize, test::ConfigRecord("yCOM4      No "));
      expectedFile.replace(12 * kConfigRecordSize, kConfigRecordSize, test::ConfigRecord("nIC7600      z"));
      expectedFile.replace(static_cast<std::size_t>(20 + k) * kConfigRecordSize, kConfigRecordSize,
                           test::ConfigRecord(entry));
      EXPECT_EQ(ReadBytes(p.ConfigFile()), expectedFile);
    }
  }
}

// The second pass runs only when the first found nothing anywhere: a
// first-pass radio on COM3 behind a radio-off COM1 and a later model on COM2
// (which ignores the first pass's addresses) is found as before, with the
// same tries on every port and the same file.
TEST_F(SearchTest, FirstPassRadioOnALaterPortIsFoundWithNoSecondPassAnywhere) {
  bus.AddRadio(1, {.poweredOn = false});
  bus.AddRadio(2, {.address = 0x94});
  bus.AddRadio(3, {.address = 0x7A});
  bus.AddRadio(4, {.address = 0xA4});

  ASSERT_TRUE(RunSearch(app));
  EXPECT_EQ(bus.Port(1).written, ProbeFrames(kFirstPassTries));
  EXPECT_EQ(bus.Port(2).written, ProbeFrames(kFirstPassTries));
  EXPECT_EQ(bus.Port(3).written, ProbeFrames(3));
  EXPECT_TRUE(bus.Port(4).written.empty());
  EXPECT_EQ(bus.readCount, 23);
  EXPECT_EQ(app.selection.modelName, "IC7600");
  EXPECT_EQ(app.selection.radioAddress, 0x7A);
  EXPECT_EQ(ui.captions, std::vector<Text>{"CAT  IC7600  COM3"});
  std::string expectedFile = ReadHexFixture("dunmir-ic7600-on-com3.hex");
  expectedFile.replace(4 * kConfigRecordSize, kConfigRecordSize, test::ConfigRecord("yCOM4      No "));
  EXPECT_EQ(ReadBytes(ConfigFile()), expectedFile);
}

// Nothing answers in any pass: the failure path as before, after the ID
// request at each speed and the later addresses on every port that took its
// settings, and the radios without the ID command on those that echo.
TEST_F(SearchTest, NothingFoundInEitherPassEndsTheProgram) {
  WriteBytes(ConfigFile(), "old configuration");
  WriteBytes(ExportFile(), "old export");
  bus.AddRadio(1, {.poweredOn = false});
  bus.AddRadio(2, {.address = 0x10, .echo = false});
  bus.AddPort(3);
  bus.AddRadio(5, {.address = 0x10});

  EXPECT_FALSE(RunSearch(app));
  for (const int n : {1, 5}) EXPECT_EQ(bus.Port(n).written, SearchFrames(kEveryLaterExchange)) << n;
  for (const int n : {2, 3}) EXPECT_EQ(bus.Port(n).written, SearchFrames(kLaterExchangesWithoutEcho)) << n;
  EXPECT_EQ(bus.readCount, 4 * kFirstPassTries + 2 * kEveryLaterExchange + 2 * kLaterExchangesWithoutEcho);
  EXPECT_EQ(app.selection.radioAddress, 0x48);  // the last address tried
  EXPECT_EQ(app.selection.modelName, "No");
  EXPECT_EQ(app.selection.foundPorts, (std::vector<Text>{"COM1", "COM2", "COM3", "COM5"}));
  EXPECT_EQ(ui.captions, std::vector<Text>{"CAT  No  No"});
  ExpectFailurePath();
  ExpectWaitCursorShownOnceAndRestored();
}

// A failed write in the second pass ends the tries on that port; the next
// port still gets its second pass.
TEST_F(SearchTest, FailedWriteInTheSecondPassEndsItOnThatPortOnly) {
  bus.AddRadio(1, {.poweredOn = false});
  // The ID requests go, the first later address fails.
  bus.Port(1).failWritesFrom = kFirstPassTries + kIdRequests + 1;
  bus.AddRadio(2, {.address = 0xA4});

  ASSERT_TRUE(RunSearch(app));
  EXPECT_EQ(bus.Port(1).writeCalls, kFirstPassTries + kIdRequests + 1);
  EXPECT_EQ(bus.Port(1).written, SearchFrames(kIdRequests));
  EXPECT_EQ(bus.Port(2).written, SearchFrames(kIdRequests + 3));
  EXPECT_EQ(app.selection.modelName, "IC705");
  EXPECT_EQ(app.selection.catPortName, "COM2");
  EXPECT_EQ(app.configEntries[22], "yIC705       \xA4");
}

// The second pass asks every port that took its settings for the
// transceiver ID before any later address. A known model's ID is accepted
// with the address the answer came from, which the model entry keeps.
TEST_F(SearchTest, TransceiverIdFindsTheModelAtTheAddressItAnswers) {
  const auto answeringOnly = [](Bytes answer, bool echo) {
    return [answer, echo](const Bytes& sent) {
      Bytes line = echo ? sent : Bytes{};
      if (sent == kIdRequest) line.insert(line.end(), answer.begin(), answer.end());
      return line;
    };
  };
  const struct Case {
    const char* what;
    Bytes answer;
    bool echo;
    const char* model;  // nullptr: not accepted
    int entry;
    std::uint8_t address;
  } cases[] = {
      {"an IC-7300 moved to 33, no echo", IdAnswer(0x33, 0x94), false, "IC7300", 20, 0x33},
      {"an IC-7300 at its own address, with echo", IdAnswer(0x94, 0x94), true, "IC7300", 20, 0x94},
      {"an IC-7600 moved to 02", IdAnswer(0x02, 0x7A), false, "IC7600", 12, 0x02},
      {"an IC-9700 at A2 behind broadcasts",
       [] {
         Bytes line{0xFE, 0xFE, 0x00, 0xA2, 0x00, 0x00, 0x00, 0x50, 0x96, 0x12, 0xFD};
         const Bytes id = IdAnswer(0xA2, 0xA2);
         line.insert(line.end(), id.begin(), id.end());
         return line;
       }(),
       false, "IC9700", 23, 0xA2},
      {"an unknown model", IdAnswer(0x42, 0x42), false, nullptr, 0, 0},
      {"an answer cut off", Bytes{0xFE, 0xFE, 0xE0, 0x94, 0x19, 0x00, 0x94}, false, nullptr, 0, 0},
      {"another command from the radio", Bytes{0xFE, 0xFE, 0xE0, 0x94, 0x1A, 0x00, 0x94, 0xFD}, false, nullptr, 0, 0},
      {"an answer from the broadcast address", IdAnswer(0x00, 0x94), false, nullptr, 0, 0},
      {"an answer to another controller", Bytes{0xFE, 0xFE, 0xE1, 0x94, 0x19, 0x00, 0x94, 0xFD}, false, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    p.bus.AddRadio(1, {.poweredOn = false});
    p.bus.AddPort(2).crafted = answeringOnly(c.answer, c.echo);
    p.bus.AddPort(3);

    EXPECT_EQ(RunSearch(p.app), c.model != nullptr);
    if (!c.model) {
      EXPECT_EQ(p.bus.Port(1).written, SearchFrames(kEveryLaterExchange));
      EXPECT_EQ(p.bus.Port(2).written, SearchFrames(c.echo ? kEveryLaterExchange : kLaterExchangesWithoutEcho));
      EXPECT_EQ(p.bus.Port(3).written, SearchFrames(kLaterExchangesWithoutEcho));
      EXPECT_EQ(p.app.selection.modelName, "No");
      continue;
    }
    // The three were asked at once; COM1's reply was taken first, COM3's not
    // at all; no later address anywhere.
    for (const int n : {1, 2, 3}) EXPECT_EQ(p.bus.Port(n).written, SearchFrames(1)) << n;
    EXPECT_EQ(p.app.selection.modelName, c.model);
    EXPECT_EQ(p.app.selection.radioAddress, c.address);
    EXPECT_EQ(p.app.selection.catPortName, "COM2");
    EXPECT_EQ(p.app.configEntries[2], "yCOM2      CAT");
    const KnownModel* model = ModelNamed(c.model);
    ASSERT_NE(model, nullptr);
    Text entry = "y" + std::string(model->name);
    entry.resize(13, ' ');
    EXPECT_EQ(p.app.configEntries[c.entry], entry + static_cast<char>(c.address));
    EXPECT_EQ(p.ui.captions, std::vector<Text>{"CAT  " + std::string(c.model) + "  COM2"});
    EXPECT_EQ(p.bus.OpenHandleCount(), 1);
    // The file holds the entry with its address, for the next start.
    const std::string file = ReadBytes(p.ConfigFile());
    EXPECT_EQ(file.substr(static_cast<std::size_t>(c.entry) * kConfigRecordSize, kConfigRecordSize),
              test::ConfigRecord(entry + static_cast<char>(c.address)));
  }
}

// The search holds the window's thread for up to 32 exchanges a port after
// the first pass. After every
// exchange, before the next is written, the frontend is asked to keep the
// window drawn, never more than 250 ms of the search apart (the system takes
// a window that has not looked at its queue for 5 s for hung). Nothing of the
// program's own runs inside those calls: the wait cursor is up, no caption is
// set and the only traffic is probe frames.
TEST_F(SearchTest, SearchKeepsTheWindowDrawnBetweenEveryTwoTries) {
  struct Case {
    const char* name;
    std::function<void(test::VirtualBus&)> addPorts;
    bool found;
  };
  const auto radiosOff = [](test::VirtualBus& b, int last) {
    for (int n = 1; n <= last; ++n) b.AddRadio(n, {.poweredOn = false});
  };
  const Case cases[] = {
      {"nine radio-off ports, both passes, nothing found", [&](auto& b) { radiosOff(b, 9); }, false},
      {"a later model on COM9 behind eight radio-off ports",
       [&](auto& b) {
         radiosOff(b, 8);
         b.AddRadio(9, {.address = 0x94});
       },
       true},
      {"an IC-7600 on COM9 behind eight radio-off ports",
       [&](auto& b) {
         radiosOff(b, 8);
         b.AddRadio(9, {.address = 0x7A});
       },
       true},
      {"ports without echo, without a radio, missing, failing writes",
       [](auto& b) {
         b.AddPort(1);
         b.AddRadio(3, {.address = 0x94, .echo = false});
         b.AddRadio(4, {.poweredOn = false});
         b.Port(4).failWritesFrom = 14;
         b.AddRadio(6, {.address = 0xA4});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramUnderTest p;
    c.addPorts(p.bus);
    const auto writesSoFar = [&p] {
      int writes = 0;
      for (int n = 1; n <= kPortsWithEntries; ++n) {
        if (p.bus.Port(n).exists) writes += p.bus.Port(n).writeCalls;
      }
      return writes;
    };
    struct Sample {
      std::int64_t micros;
      int writes;
    };
    std::vector<Sample> samples{{p.bus.NowMicros(), 0}};
    p.ui.whileKeepingDrawn = [&] {
      samples.push_back({p.bus.NowMicros(), writesSoFar()});
      EXPECT_TRUE(p.ui.waitCursor);
      EXPECT_TRUE(p.ui.captions.empty());
      EXPECT_TRUE(p.ui.errorBoxes.empty());
    };

    EXPECT_EQ(RunSearch(p.app), c.found);
    samples.push_back({p.bus.NowMicros(), writesSoFar()});
    std::int64_t longestGap = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
      longestGap = std::max(longestGap, samples[i].micros - samples[i - 1].micros);
      EXPECT_LE(samples[i].writes - samples[i - 1].writes, 1) << "two exchanges without a call between them";
    }
    EXPECT_LE(longestGap, 250'000);
    EXPECT_GT(samples.back().writes, 0);
    for (int n = 1; n <= kPortsWithEntries; ++n) EXPECT_TRUE(IsSearchTraffic(p.bus.Port(n).written)) << "COM" << n;
  }
}

// A port that takes 200 ms to open (an adapter waking up, a wireless link)
// holds the search that long, with no exchange after it when a model is
// already known or the port refuses its set-up. The window is drawn after
// every port, so slow ports in a row never add up: the window never goes
// more than 250 ms of the search undrawn.
TEST(SearchSlowPorts, WindowIsDrawnAfterEveryPortThatTakesTimeToOpen) {
  constexpr std::int64_t kOpenMillis = 200;
  struct Case {
    const char* name;
    std::function<void(test::VirtualBus&)> addPorts;
    bool found;
  };
  const Case cases[] = {
      {"an IC-7600 found on COM1, eight ports after it",
       [](auto& b) {
         b.AddRadio(1, {.address = 0x7A});
         for (int n = 2; n <= 9; ++n) b.AddPort(n);
       },
       true},
      {"eight ports that refuse the line settings, an IC-7600 on COM9",
       [](auto& b) {
         for (int n = 1; n <= 8; ++n) b.AddPort(n).failSetState = true;
         b.AddRadio(9, {.address = 0x7A});
       },
       true},
      {"nine ports that refuse to open",
       [](auto& b) {
         for (int n = 1; n <= 9; ++n) b.AddPort(n).refuseOpen = true;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramUnderTest p;
    c.addPorts(p.bus);
    for (int n = 1; n <= kPortsWithEntries; ++n) p.bus.Port(n).openMillis = kOpenMillis;
    p.ui.clockMicros = [&p] { return p.bus.NowMicros(); };

    EXPECT_EQ(RunSearch(p.app), c.found);
    ASSERT_EQ(p.ui.waitCursorAtMicros.size(), 2u);
    EXPECT_GE(p.ui.waitCursorAtMicros[1] - p.ui.waitCursorAtMicros[0], 9 * kOpenMillis * 1000) << "every port was slow";
    EXPECT_LE(p.ui.LongestUndrawnWhileWaitingMicros(), 250'000);
  }
}

// Many ports that open and refuse their set-up, as every unused number of a
// Wine prefix does and a PC with a multiport card may: each takes a moment,
// in its open or in its refusal, and a run of them above COM9 must not add up
// to a window left alone.
TEST(SearchSlowPorts, ARunOfPortsThatRefuseTheirSetUpNeverLeavesTheWindowAlone) {
  struct Case {
    const char* name;
    std::int64_t openMillis;
    std::int64_t setupCommMicros;
  };
  const Case cases[] = {
      {"each open takes 5 ms", 5, 0},
      {"each opens at once and takes 2 ms to refuse its set-up", 0, 2'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramUnderTest p;
    p.bus.AddRadio(3, {.address = 0x7A});
    for (int n = 10; n <= test::VirtualBus::kHighestPortNo; ++n) {
      test::VirtualPort& port = p.bus.AddPort(n);
      port.failSetupComm = true;
      port.openMillis = c.openMillis;
      port.setupCommMicros = c.setupCommMicros;
    }
    p.ui.clockMicros = [&p] { return p.bus.NowMicros(); };

    ASSERT_TRUE(RunSearch(p.app));
    EXPECT_LE(p.ui.LongestUndrawnWhileWaitingMicros(), 250'000);
  }
}

// A port whose open never finishes (a Bluetooth device away, a driver that
// hangs) is given up after the bound and changes nothing else: the radio
// behind a later port is found with the same bytes on every port, the same
// table and selection, as when the hung port is not there at all. The title
// says which port is opening, the window is drawn throughout, the hung port
// is not held, and the report says what became of it. (Under Wine opens are
// made in its server and are never slow: this is where a hung one is tested.)
TEST(SearchSlowPorts, APortThatNeverOpensIsGivenUpAndChangesNothingElse) {
  const auto searchWith = [](bool hungCom2, test::ProgramUnderTest& p) {
    p.bus.AddRadio(1, {.address = 0x7A, .poweredOn = false});
    if (hungCom2) p.bus.AddPort(2).openMillis = 1'000'000;
    p.bus.AddRadio(3, {.address = 0x7A});
    p.ui.clockMicros = [&p] { return p.bus.NowMicros(); };
    return RunSearch(p.app);
  };
  test::ProgramUnderTest reference, hung;
  ASSERT_TRUE(searchWith(false, reference));
  ASSERT_TRUE(searchWith(true, hung));

  for (const int n : {1, 3}) EXPECT_EQ(hung.bus.Port(n).written, reference.bus.Port(n).written) << "COM" << n;
  EXPECT_EQ(hung.app.configEntries, reference.app.configEntries);
  EXPECT_EQ(hung.app.selection.catPortName, "COM3");
  EXPECT_EQ(hung.app.selection.modelName, reference.app.selection.modelName);
  EXPECT_FALSE(hung.bus.IsOpen(2));
  EXPECT_EQ(hung.bus.abandonedOpens, 1);
  const std::int64_t extraMicros = hung.ui.waitCursorAtMicros[1] - reference.ui.waitCursorAtMicros[1];
  EXPECT_EQ(extraMicros, std::int64_t{kOpenBoundMs} * 1000) << "the hung port costs its bound and no more";
  EXPECT_LE(hung.ui.LongestUndrawnWhileWaitingMicros(), reference.ui.LongestUndrawnWhileWaitingMicros());
  const auto& progress = hung.ui.searchProgress;
  const auto opening = std::find(progress.begin(), progress.end(), "Opening COM2...");
  ASSERT_NE(opening, progress.end());
  ASSERT_NE(opening + 1, progress.end());
  EXPECT_EQ(*(opening + 1), "Searching COM3 at 9600 (1/4)");
  const std::string report = ReadBytes(hung.dir.path() / "pcat-search.txt");
  EXPECT_NE(report.find("\r\nCOM2: did not open within 5 s\r\nCOM3: IC7600"), std::string::npos) << report;
}

// The order of every exchange after the first pass, over two ports whose
// interface echoes and whose radio is off: the ID request on every port at
// one speed before the next speed, from 9600 on; the later models' addresses
// at 9600, each on every port before the next; the radios without the ID
// command at 19200 the same way. The progress names each port's turn at
// every step, with the speed it runs at.
TEST_F(SearchTest, LaterPassesAskEveryPortAtEachSpeedInOrder) {
  struct Write {
    int port;
    std::uint32_t speed;
    Bytes frame;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
  for (const int n : {2, 12}) {
    bus.AddPort(n).crafted = [this, n, &writes](const Bytes& sent) {
      writes.push_back({n, bus.Port(n).lastState.baudRate, sent});
      return sent;  // the echo, and nothing behind it
    };
  }

  EXPECT_FALSE(RunSearch(app));

  const auto probe = [](std::uint8_t address) { return Bytes{0xFE, 0xFE, address, 0xE0, 0x03, 0xFD}; };
  std::vector<Write> expected;
  for (const int n : {2, 12}) {
    for (const KnownModel& model : kFirstPassModels) expected.push_back({n, 9600, probe(model.address)});
  }
  for (const std::uint32_t speed : {9600u, 115200u, 19200u, 38400u, 57600u, 4800u}) {
    for (const int n : {2, 12}) expected.push_back({n, speed, kIdRequest});
  }
  for (const KnownModel& model : kSecondPassModels) {
    for (const int n : {2, 12}) expected.push_back({n, 9600, probe(model.address)});
  }
  for (const std::uint8_t address : {0x5C, 0x64, 0x6E, 0x50, 0x58, 0x4E, 0x48}) {
    for (const int n : {2, 12}) expected.push_back({n, 19200, probe(address)});
  }
  ASSERT_EQ(writes.size(), expected.size());
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i], expected[i]) << "write " << i << " to COM" << writes[i].port << " at " << writes[i].speed;
  }
  std::vector<Text> progress;
  const auto turn = [&progress](int step, std::uint32_t speed) {
    for (const char* port : {"COM2", "COM12"}) {
      progress.push_back("Searching " + std::string(port) + " at " + std::to_string(speed) + " (" +
                         std::to_string(step) + "/4)");
    }
  };
  turn(1, 9600);
  for (const std::uint32_t speed : {9600u, 115200u, 19200u, 38400u, 57600u, 4800u}) turn(2, speed);
  turn(3, 9600);
  turn(4, 19200);
  EXPECT_EQ(ui.searchProgress, progress);
  EXPECT_EQ(app.selection.foundPorts, (std::vector<Text>{"COM2", "COM12"}));
  ExpectFailurePath();
}

// Radios the search finds beyond COM1..COM9 at 9600: where, at which speed,
// after which exchanges, what the table keeps for the next start, and how
// the report says it found them.
TEST_F(SearchTest, RadiosOnPortsAboveNineAndAtOtherSpeeds) {
  struct Case {
    const char* what;
    int radioPort;
    sim::RadioSettings radio;
    const char* model;
    int modelEntry;
    int laterExchanges;  // on the radio's port after the first pass
    std::uint32_t speed;
    const char* linkEntry;  // "": none
    const char* reportLine;
  } cases[] = {
      {"an IC-7300 on its USB factory settings on COM11",
       11,
       {.address = 0x94, .echo = false, .transceive = true},
       "IC7300",
       20,
       1,
       9600,
       "COM11 9600",
       "COM11: IC7300 at address 94, 9600 baud, found by its transceiver ID"},
      {"an IC-7300 at 115200 on COM3",
       3,
       {.address = 0x94, .echo = false, .transceive = true, .lineSpeed = 115200},
       "IC7300",
       20,
       2,
       115200,
       "COM3 115200",
       "COM3: IC7300 at address 94, 115200 baud, found by its transceiver ID"},
      {"an IC-7610 at 57600 on COM200",
       200,
       {.address = 0x98, .echo = false, .transceive = true, .lineSpeed = 57600},
       "IC7610",
       21,
       5,
       57600,
       "COM200 57600",
       "COM200: IC7610 at address 98, 57600 baud, found by its transceiver ID"},
      {"an IC-7300 at 38400 on COM9, the last port with an entry",
       9,
       {.address = 0x94, .echo = false, .transceive = true, .lineSpeed = 38400},
       "IC7300",
       20,
       4,
       38400,
       "COM9 38400",
       "COM9: IC7300 at address 94, 38400 baud, found by its transceiver ID"},
      {"an IC-9700 with Transceive off on COM12",
       12,
       {.address = 0xA2, .echo = false},
       "IC9700",
       23,
       kIdRequests + 4,
       9600,
       "COM12 9600",
       "COM12: IC9700 at address A2, 9600 baud, found at a later model's factory address"},
      {"an IC-756PRO at 19200, without the ID command, on COM2",
       2,
       {.address = 0x5C, .lineSpeed = 19200},
       "IC756PRO",
       18,
       kLaterExchangesWithoutEcho + 1,
       19200,
       "COM2 19200",
       "COM2: IC756PRO at address 5C, 19200 baud, found at its factory address (a radio without the ID command)"},
      // 58 is a later model's address too, asked at 9600 before 19200.
      {"an IC-706MKIIG at 19200 on COM10",
       10,
       {.address = 0x58, .lineSpeed = 19200},
       "IC706MK2G",
       26,
       kLaterExchangesWithoutEcho + 5,
       19200,
       "COM10 19200",
       "COM10: IC706MK2G at address 58, 19200 baud, found at its factory address (a radio without the ID command)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    p.bus.AddRadio(1, {.poweredOn = false});
    p.bus.AddRadio(c.radioPort, c.radio);

    ASSERT_TRUE(RunSearch(p.app));
    EXPECT_EQ(p.bus.Port(c.radioPort).written, SearchFrames(c.laterExchanges));
    EXPECT_EQ(p.app.selection.modelName, c.model);
    EXPECT_EQ(p.app.selection.catPortName, PortName(c.radioPort));
    EXPECT_EQ(p.app.link.lineSpeed, c.speed);
    EXPECT_EQ(p.app.configEntries[c.modelEntry][0], 'y');
    EXPECT_EQ(p.app.configEntries[kLinkEntry], c.linkEntry);
    // The link runs on the search's handle, at the speed the radio answered.
    EXPECT_EQ(p.bus.OpenHandleCount(), 1);
    EXPECT_EQ(p.bus.PortOfHandle(p.app.link.portHandles[c.radioPort]), c.radioPort);
    EXPECT_EQ(p.app.link.catPortNumber, c.radioPort);
    EXPECT_EQ(p.bus.Port(c.radioPort).lastState.baudRate, c.speed);
    EXPECT_EQ(p.ui.captions, std::vector<Text>{"CAT  " + std::string(c.model) + "  " + PortName(c.radioPort)});
    const std::string report = ReadBytes(p.dir.path() / "pcat-search.txt");
    EXPECT_NE(report.find("\r\n" + std::string(c.reportLine) + "\r\n"), std::string::npos) << report;
    // Only COM1..COM9 have port entries: one above them is named by the link
    // entry alone, and no model entry takes a port's mark.
    for (int entry = 1; entry <= kPortsWithEntries; ++entry) {
      EXPECT_EQ(ParsePortEntry(p.app.configEntries[entry]).role == PortRole::kCat, entry == c.radioPort) << entry;
    }
    test::ProgramUnderTest defaults;
    LoadDefaultTable(defaults.app.configEntries);
    for (int entry = kPortsWithEntries + 1; entry < kConfigEntryCount; ++entry) {
      if (entry != c.modelEntry && entry != kLinkEntry) {
        EXPECT_EQ(p.app.configEntries[entry], defaults.app.configEntries[entry]) << entry;
      }
    }
    const std::string file = ReadBytes(p.ConfigFile());
    EXPECT_EQ(file.substr(kLinkEntry * kConfigRecordSize, kConfigRecordSize), test::ConfigRecord(c.linkEntry));
  }
}

// A port whose driver refuses 115200 stays at the speed it last took, so it
// is not asked at 115200: a radio on Auto behind it, switched on while the
// search runs, would answer there at 9600 and be saved at a speed its port
// never ran at. It is found at the next speed the port takes, and saved so.
TEST_F(SearchTest, PortRefusingALaterSpeedIsNotAskedAtIt) {
  bus.AddPort(1);
  sim::RadioModel& radio = bus.AddRadio(2, {.address = 0x94, .echo = false, .poweredOn = false, .transceive = true});
  bus.Port(2).refusedSpeeds = {115200};
  // Switched on once COM1 has moved to 115200, before COM2's turn there.
  ui.whileKeepingDrawn = [&] {
    if (bus.Port(1).lastState.baudRate == 115200) radio.settings().poweredOn = true;
  };

  ASSERT_TRUE(RunSearch(app));
  EXPECT_EQ(app.selection.modelName, "IC7300");
  EXPECT_EQ(app.selection.catPortName, "COM2");
  // The ID request at 9600, then at 19200; none at 115200.
  EXPECT_EQ(bus.Port(2).written, SearchFrames(2));
  EXPECT_EQ(app.link.lineSpeed, 19200u);
  EXPECT_EQ(bus.Port(2).lastState.baudRate, 19200u);
  EXPECT_EQ(app.configEntries[kLinkEntry], "COM2 19200");
}

// An absent port number above COM9 gets its one failing open and nothing
// more: no exchange, and no stop to draw the window, which COM1..COM9 and
// every port that opened get.
TEST_F(SearchTest, AbsentPortsAboveNineGetOneOpenEach) {
  for (const int n : {1, 3}) bus.AddRadio(n, {.poweredOn = false});
  bus.AddRadio(11, {.address = 0x94, .echo = false, .transceive = true});
  ASSERT_TRUE(RunSearch(app));
  // The first pass on each of the three, then the ID request at 9600.
  const int exchanges = 3 * (kFirstPassTries + 1);
  EXPECT_EQ(bus.readCount, exchanges);
  std::map<std::string, int> opensByName;
  for (const test::OpenRecord& open : bus.opens) ++opensByName[open.name];
  EXPECT_EQ(opensByName.size(), 255u);
  EXPECT_EQ(opensByName["\\\\.\\COM200"], 1);
  EXPECT_EQ(opensByName["COM3"], 1);
  EXPECT_EQ(opensByName["\\\\.\\COM11"], 2) << "the search's, then OpenCatPort's refused one";
  // One draw before each exchange, one after each of COM1..COM9, one after COM11.
  EXPECT_EQ(ui.keepDrawnCalls, exchanges + kPortsWithEntries + 1);
}

// After the first pass each try goes to every port at once, and the replies
// are read in port order after one shared window. Which radio is found when
// two could answer, each port's tries, and a reply that comes late in the
// window: COM1's radio is off in every row unless the row says otherwise.
TEST_F(SearchTest, RoundsTakeTheLowestPortThatAnswersWithinTheSharedWindow) {
  constexpr std::int64_t kLateInTheWindowMicros = 60'000;
  const sim::RadioSettings kIc7300Transceive{.address = 0x94, .echo = false, .transceive = true};
  struct Case {
    const char* what;
    std::function<void(test::VirtualBus&)> addPorts;
    int foundOn;
    const char* model;
    std::map<int, int> laterExchanges;  // each port's after the first pass
    const char* afterTheWinner;         // the report's line of a port after it; "": none
    std::uint32_t speed = 9600;         // found at
  };
  const Case cases[] = {
      // COM5 got the request at 115200 too, but its line tells only what
      // was read: as when it was never asked there.
      {"two radios answer the ID in the same round: the lower port",
       [&](auto& b) {
         sim::RadioSettings ic7300 = kIc7300Transceive;
         ic7300.lineSpeed = 115200;
         b.AddRadio(2, ic7300);
         b.AddRadio(5, {.address = 0xA4, .echo = false, .transceive = true, .lineSpeed = 115200});
       },
       2,
       "IC7300",
       {{1, 2}, {2, 2}, {5, 2}},
       "COM5: opened, no echo; nothing answered at 9600 baud",
       115200},
      {"two radios at the same later address: the lower port",
       [](auto& b) {
         b.AddRadio(3, {.address = 0xA2});
         b.AddRadio(7, {.address = 0xA2});
       },
       3,
       "IC9700",
       {{1, kIdRequests + 4}, {3, kIdRequests + 4}, {7, kIdRequests + 4}},
       "COM7: opened, echo; nothing answered at 9600, 115200, 19200, 38400, 57600, 4800 baud"},
      // Asked port after port, COM2 would have had every later address
      // before COM6 had its first.
      {"the earlier round wins over the lower port",
       [](auto& b) {
         b.AddRadio(2, {.address = 0xA2});
         b.AddRadio(6, {.address = 0x94});
       },
       6,
       "IC7300",
       {{1, kIdRequests + 1}, {2, kIdRequests + 1}, {6, kIdRequests + 1}},
       ""},
      {"a reply late in the window, on the last port",
       [&](auto& b) {
         b.AddPort(2);
         sim::RadioSettings late = kIc7300Transceive;
         late.replyDelayMicros = kLateInTheWindowMicros;
         b.AddRadio(4, late);
       },
       4,
       "IC7300",
       {{1, 1}, {2, 1}, {4, 1}},
       ""},
      {"the first port's read fills its buffer at once: the next one waits the window",
       [&](auto& b) {
         b.Port(1).radio.reset();
         b.Port(1).crafted = [](const Bytes&) { return Bytes(40, 0x00); };  // a line full of noise
         sim::RadioSettings late = kIc7300Transceive;
         late.replyDelayMicros = kLateInTheWindowMicros;
         b.AddRadio(3, late);
       },
       3,
       "IC7300",
       {{1, 1}, {3, 1}},
       ""},
      {"a port whose write fails before the one that answers",
       [&](auto& b) {
         b.AddPort(2).failWritesFrom = kFirstPassTries + 1;
         b.AddRadio(4, kIc7300Transceive);
         b.AddPort(6);
       },
       4,
       "IC7300",
       {{1, 1}, {2, 0}, {4, 1}, {6, 1}},
       "COM6: opened, no echo; nothing answered at 9600 baud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    p.bus.AddRadio(1, {.poweredOn = false});
    c.addPorts(p.bus);

    ASSERT_TRUE(RunSearch(p.app));
    EXPECT_EQ(p.app.selection.catPortName, PortName(c.foundOn));
    EXPECT_EQ(p.app.selection.modelName, c.model);
    EXPECT_EQ(p.app.link.lineSpeed, c.speed);
    for (const auto& [portNo, exchanges] : c.laterExchanges) {
      EXPECT_EQ(p.bus.Port(portNo).written, SearchFrames(exchanges)) << "COM" << portNo;
    }
    // Its reply may have been read at once, after another port's window: the
    // CAT port keeps the link's time-outs all the same.
    const CommTimeouts& timeouts = p.bus.Port(c.foundOn).lastTimeouts;
    EXPECT_EQ(timeouts.readIntervalTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(timeouts.readTotalTimeoutConstant, 70u);
    const std::string report = ReadBytes(p.dir.path() / "pcat-search.txt");
    if (*c.afterTheWinner) {
      EXPECT_NE(report.find(std::string(c.afterTheWinner) + "\r\n"), std::string::npos) << report;
    }
  }
}

// A write that fails in a round drops that port from the rest of the round's
// tries, as it ended them when the ports were asked one after the other; the
// other ports go on, no read follows the failed write, and the report lists
// the speed the port was tried at.
TEST_F(SearchTest, FailedWriteInARoundDropsThatPortAlone) {
  struct Case {
    const char* what;
    int failFromLaterExchange;  // of COM1, 1-based
    std::optional<std::uint8_t> radioOnCom3;
    int com1Writes;
    int com1Written;  // exchanges that went out on COM1 after the first pass
    int otherLaterExchanges;
    int reads;
  } cases[] = {
      {"every ID request fails, nothing found", 1, std::nullopt, kFirstPassTries + kIdRequests + 1 + 1, 0,
       kEveryLaterExchange, kFirstPassTries * 2 + kEveryLaterExchange},
      // 0xA2 is the fourth later address.
      {"the third later address fails, a later model on COM3", kIdRequests + 3, 0xA2, kFirstPassTries + kIdRequests + 3,
       kIdRequests + 2, kIdRequests + 4, 3 * (kFirstPassTries + kIdRequests) + 2 * 3 + 2 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    p.bus.AddRadio(1, {.poweredOn = false});
    p.bus.Port(1).failWritesFrom = kFirstPassTries + c.failFromLaterExchange;
    p.bus.AddRadio(2, {.poweredOn = false});
    if (c.radioOnCom3) p.bus.AddRadio(3, {.address = *c.radioOnCom3});

    EXPECT_EQ(RunSearch(p.app), c.radioOnCom3.has_value());
    EXPECT_EQ(p.bus.Port(1).writeCalls, c.com1Writes);
    EXPECT_EQ(p.bus.Port(1).written, SearchFrames(c.com1Written));
    EXPECT_EQ(p.bus.Port(2).written, SearchFrames(c.otherLaterExchanges));
    if (c.radioOnCom3) {
      EXPECT_EQ(p.bus.Port(3).written, SearchFrames(c.otherLaterExchanges));
    }
    EXPECT_EQ(p.bus.readCount, c.reads);
    const std::string report = ReadBytes(p.dir.path() / "pcat-search.txt");
    EXPECT_NE(
        report.find("\r\nCOM1: opened, echo; nothing answered at 9600, 115200, 19200, 38400, 57600, 4800 baud\r\n"),
        std::string::npos)
        << report;
  }
}

// Each round waits one read window, on the first port read; the others of
// the round are read at once with what has come in. Nine interfaces with
// their radios off: every port of the first pass waits its own window, every
// round of the later passes one.
TEST_F(SearchTest, PortsOfARoundShareOneReadWindow) {
  for (int n = 1; n <= kPortsWithEntries; ++n) bus.AddRadio(n, {.poweredOn = false});
  constexpr int kLaterRounds = kIdRequests + kSecondPassTries + kWithoutIdTries;

  EXPECT_FALSE(RunSearch(app));
  for (int n = 1; n <= kPortsWithEntries; ++n) EXPECT_EQ(bus.Port(n).written, SearchFrames(kEveryLaterExchange)) << n;
  EXPECT_EQ(bus.readCount, kPortsWithEntries * (kFirstPassTries + kLaterRounds));
  EXPECT_EQ(bus.waitingReads, kPortsWithEntries * kFirstPassTries + kLaterRounds);
  ExpectFailurePath();
}

}  // namespace
}  // namespace pcat
