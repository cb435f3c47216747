#include "app/PollCycle.h"

#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "ProgramMessages.h"
#include "app/MainWindowLogic.h"
#include "core/SharedFile.h"
#include "export/ExportFile.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

using namespace std::string_literals;
using test::CoreFixture;

using PollCycleTest = test::RunningLinkFixture;

const sim::Bytes kFrequencyRequest{0xFE, 0xFE, 0x66, 0xE0, 0x03, 0xFD, 0, 0, 0, 0, 0};
const sim::Bytes kModeRequest{0xFE, 0xFE, 0x66, 0xE0, 0x04, 0xFD, 0, 0, 0, 0, 0};

sim::Bytes Joined(const sim::Bytes& first, const sim::Bytes& second) {
  sim::Bytes joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  return joined;
}

// What one timer tick puts on the line and shows, with polling on or off.
struct TickCase {
  const char* what;
  int pollingOn;
  sim::Bytes sent;
  int reads;
  int pollingOnAfter;
  Text frequencyLabel, modeLabel;
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.what; }

class TickTest : public PollCycleTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(TickTest, SendsAndShows) {
  const TickCase& c = GetParam();
  radio.settings().address = 0x66;  // an IC-7400: the requests go to the address found
  app.selection.radioAddress = 0x66;
  app.pollingOn = c.pollingOn;

  Tick();

  EXPECT_EQ(bus.Port(1).written, c.sent);
  EXPECT_EQ(bus.readCount, c.reads);
  EXPECT_EQ(app.pollingOn, c.pollingOnAfter);
  EXPECT_EQ(ui.frequencyLabel, c.frequencyLabel);
  EXPECT_EQ(ui.modeLabel, c.modeLabel);
  EXPECT_TRUE(ui.standardErrors.empty());
}

INSTANTIATE_TEST_SUITE_P(Flags, TickTest,
                         ::testing::Values(TickCase{"PollingOnSendsBothRequests", 1,
                                                    Joined(kFrequencyRequest, kModeRequest), 2, 1, "014.150,000",
                                                    "USB"},
                                           TickCase{"PollingOffDoesNothing", 0, {}, 0, 0, "000.000,000", "Mode"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(PollCycleTest, FrequencyWorkedExamples) {
  struct Case {
    std::int64_t hz;
    Text label, freqText;
  } cases[] = {
      {14'150'000, "014.150,000", "14150"},
      {7'074'500, "007.074,500", "7074"},  // an exact half goes to the even kHz
      {7'075'500, "007.075,500", "7076"},
      {999'999'999, "999.999,999", "1000000"},
      {1'296'500'000, "1296.500,000", "1296500"},  // from 1 GHz every MHz digit
      {3'456'789'012, "3456.789,012", "3456789"},  // above the 32-bit range
      {9'999'999'999, "9999.999,999", "10000000"},
      {136'000, "000.136,000", "136"},
  };
  for (const auto& c : cases) {
    radio.settings().frequencyHz = c.hz;
    Tick();
    EXPECT_EQ(ui.frequencyLabel, c.label) << c.hz;
    EXPECT_EQ(ExportFrequencyDigits(app.reading), c.freqText) << c.hz;
    EXPECT_TRUE(app.pollingOn) << c.hz;
  }
}

TEST_F(PollCycleTest, BadBcdDigitKeepsTheLabelAndLeavesTheHexText) {
  Tick();
  radio.settings().badBcdDigit = true;
  radio.settings().frequencyHz = 7'000'000;
  Tick();
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
  EXPECT_EQ(ExportFrequencyDigits(app.reading), "00071A0000");
  EXPECT_EQ(app.reading.frequencyHz, 14'150'000);
  // The next report that decodes gives the record whole kilohertz again.
  radio.settings().badBcdDigit = false;
  Tick();
  EXPECT_EQ(ui.frequencyLabel, "007.000,000");
  EXPECT_EQ(ExportFrequencyDigits(app.reading), "7000");
}

struct ReplyCase {
  const char* what;
  sim::RadioSettings settings;
  bool frequencyDecoded, modeDecoded;
};

class ReplyFoundByItsFrameTest : public PollCycleTest, public ::testing::WithParamInterface<ReplyCase> {};

// A reply is taken wherever it stands and only when whole.
TEST_P(ReplyFoundByItsFrameTest, WholeReplyOnly) {
  const ReplyCase& c = GetParam();
  radio.settings() = c.settings;
  Tick();
  Tick();
  EXPECT_EQ(ui.frequencyLabel, c.frequencyDecoded ? "014.150,000" : "000.000,000");
  EXPECT_EQ(ExportFrequencyDigits(app.reading), c.frequencyDecoded ? "14150" : "");
  EXPECT_EQ(ui.modeLabel, c.modeDecoded ? "USB" : "Mode");
  EXPECT_EQ(app.reading.modeDigit, c.modeDecoded ? '1' : 0);
  EXPECT_TRUE(app.pollingOn);
}

INSTANTIATE_TEST_SUITE_P(Buffers, ReplyFoundByItsFrameTest,
                         ::testing::Values(ReplyCase{"EchoOnly", {.poweredOn = false}, false, false},
                                           ReplyCase{"NoEchoReplyAtByteZero", {.echo = false}, true, true},
                                           ReplyCase{"PartialReply", {.replyByteLimit = 7}, false, false},
                                           ReplyCase{"NoiseAheadOfTheReply", {.noiseBytes = 3}, true, true},
                                           ReplyCase{"AnotherStationAnswers", {.answerAs = 0x66}, false, false},
                                           // The frequency reply's end misses each window; the whole
                                           // mode reply stands behind that tail and the echo.
                                           ReplyCase{"LateReplies", {.replyDelayMicros = 65'000}, false, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// The frequency exchange's buffer as a table of cases: the echo of the
// request and the radio's reply, with one byte spoilt at a time. Only a
// whole frame from the radio to this controller with command 03 is taken;
// the echo's filler bytes are not looked at.
TEST_F(PollCycleTest, FrequencyReplyIsTakenOnlyFromAWholeFrame) {
  struct Case {
    int position;
    std::uint8_t value;
    bool decoded;
  } cases[] = {{-1, 0, true},     {9, 0x01, true},   {10, 0x01, true},  {11, 0x00, false}, {12, 0x00, false},
               {13, 0xE1, false}, {14, 0x66, false}, {15, 0x04, false}, {21, 0x00, false}, {18, 0xFC, false}};
  const sim::Bytes good{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD, 0,    0,    0,    0,    0,
                        0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
  for (const auto& c : cases) {
    test::ProgramUnderTest p;
    p.app.selection.radioAddress = 0x7A;
    sim::Bytes reply = good;
    if (c.position >= 0) reply[c.position] = c.value;
    std::copy(reply.begin(), reply.end(), p.app.link.received.begin());
    p.app.link.receivedCount = static_cast<int>(reply.size());
    TakeRadioReports(ReceivedBytes(p.app.link), p.app.selection.radioAddress, civ::kCmdReadFrequency, p.app.reading,
                     p.app.ui);
    EXPECT_EQ(p.ui.frequencyLabel, c.decoded ? "014.150,000" : "000.000,000") << c.position;
  }
}

// What one read may bring besides the reply, taken in the order of arrival.
TEST(TakeRadioReports, BroadcastsCarryThePresentStateAndTheLastWins) {
  const sim::Bytes echo{0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD, 0, 0, 0, 0, 0};
  const sim::Bytes reply14150{0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
  const sim::Bytes broadcast7074{0xFE, 0xFE, 0x00, 0x94, 0x00, 0x00, 0x40, 0x07, 0x07, 0x00, 0xFD};
  const sim::Bytes broadcastCw{0xFE, 0xFE, 0x00, 0x94, 0x01, 0x03, 0x02, 0xFD};
  const sim::Bytes otherRadio7074{0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x40, 0x07, 0x07, 0x00, 0xFD};
  const sim::Bytes lateModeReplyAm{0xFE, 0xFE, 0xE0, 0x94, 0x04, 0x02, 0x01, 0xFD};
  const sim::Bytes refusal{0xFE, 0xFE, 0xE0, 0x94, 0xFA, 0xFD};
  const sim::Bytes toOtherController{0xFE, 0xFE, 0xE1, 0x94, 0x03, 0x00, 0x40, 0x07, 0x07, 0x00, 0xFD};
  const auto cat = [](std::initializer_list<sim::Bytes> parts) {
    sim::Bytes joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
  };
  const struct Case {
    const char* what;
    sim::Bytes line;
    Text frequencyLabel, modeLabel;
  } cases[] = {
      {"reply alone", reply14150, "014.150,000", "Mode"},
      {"a broadcast after the reply wins", cat({reply14150, broadcast7074}), "007.074,000", "Mode"},
      {"the reply after a broadcast wins", cat({broadcast7074, reply14150}), "014.150,000", "Mode"},
      {"broadcasts without echo or reply", cat({broadcastCw, broadcast7074}), "007.074,000", "CW"},
      {"echo, a broadcast, the reply", cat({echo, broadcastCw, reply14150}), "014.150,000", "CW"},
      {"another radio's broadcast", cat({otherRadio7074, reply14150}), "014.150,000", "Mode"},
      {"a late reply to the mode question is not this one's", cat({lateModeReplyAm, reply14150}), "014.150,000",
       "Mode"},
      {"a refusal carries no value", refusal, "000.000,000", "Mode"},
      {"a reply to another controller", toOtherController, "000.000,000", "Mode"},
  };
  for (const Case& c : cases) {
    test::ProgramUnderTest p;
    p.app.selection.radioAddress = 0x94;
    ASSERT_LE(c.line.size(), p.app.link.received.size()) << c.what;
    std::copy(c.line.begin(), c.line.end(), p.app.link.received.begin());
    p.app.link.receivedCount = static_cast<int>(c.line.size());
    TakeRadioReports(ReceivedBytes(p.app.link), p.app.selection.radioAddress, civ::kCmdReadFrequency, p.app.reading,
                     p.app.ui);
    EXPECT_EQ(p.ui.frequencyLabel, c.frequencyLabel) << c.what;
    EXPECT_EQ(p.ui.modeLabel, c.modeLabel) << c.what;
  }
}

// Only what the read brought counts: a reply's first bytes, completed by
// bytes left from the staged request, are no frame.
TEST(TakeRadioReports, LooksOnlyAtTheBytesTheReadBrought) {
  test::ProgramUnderTest p;
  p.app.selection.radioAddress = 0x7A;
  const sim::Bytes whole{0xFE, 0xFE, 0xE0, 0x7A, 0x04, 0x03, 0x02, 0xFD};
  std::copy(whole.begin(), whole.end(), p.app.link.received.begin());
  p.app.link.receivedCount = 7;
  TakeRadioReports(ReceivedBytes(p.app.link), p.app.selection.radioAddress, civ::kCmdReadMode, p.app.reading, p.app.ui);
  EXPECT_EQ(p.ui.modeLabel, "Mode");
  p.app.link.receivedCount = 8;
  TakeRadioReports(ReceivedBytes(p.app.link), p.app.selection.radioAddress, civ::kCmdReadMode, p.app.reading, p.app.ui);
  EXPECT_EQ(p.ui.modeLabel, "CW");
}

TEST(DecodeFrequency, FourFiveOrSixDigitPairs) {
  const struct Case {
    const char* what;
    sim::Bytes pairs;
    Text label, freqText;
  } cases[] = {
      {"IC-9700 on 1 296.5 MHz", {0x00, 0x00, 0x50, 0x96, 0x12}, "1296.500,000", "1296500"},
      {"IC-905 on 10 368.1 MHz, six pairs", {0x00, 0x00, 0x10, 0x68, 0x03, 0x01}, "10368.100,000", "10368100"},
      {"IC-905 on 5 760.1 MHz, six pairs", {0x00, 0x00, 0x10, 0x60, 0x57, 0x00}, "5760.100,000", "5760100"},
      {"six pairs below 1 GHz", {0x00, 0x00, 0x15, 0x14, 0x00, 0x00}, "014.150,000", "14150"},
      {"four pairs, as a radio in 731 mode sends them", {0x00, 0x00, 0x15, 0x14}, "014.150,000", "14150"},
      {"four pairs at their highest", {0x99, 0x99, 0x99, 0x99}, "099.999,999", "100000"},
      {"four pairs round as five do", {0x00, 0x05, 0x15, 0x14}, "014.150,500", "14150"},
      {"a bad digit in four pairs changes nothing", {0x00, 0x1A, 0x15, 0x14}, "000.000,000", ""},
      {"three pairs: not a frequency", {0x00, 0x15, 0x14}, "000.000,000", ""},
      {"seven pairs: not a frequency", {0, 0, 0x15, 0x14, 0, 0, 0}, "000.000,000", ""},
      {"a bad digit in five pairs leaves the hex text", {0x00, 0x1A, 0x15, 0x14, 0x00}, "000.000,000", "0014151A00"},
      {"a bad digit in six pairs changes nothing", {0x00, 0x1A, 0x10, 0x68, 0x03, 0x01}, "000.000,000", ""},
  };
  for (const Case& c : cases) {
    RadioReading reading;
    test::RecordingUi ui;
    TakeFrequency(reading, ui, c.pairs);
    EXPECT_EQ(ui.frequencyLabel, c.label) << c.what;
    EXPECT_EQ(ExportFrequencyDigits(reading), c.freqText) << c.what;
  }
}

// With CAT OFF a cycle still runs when polling is on, as the Config item
// leaves it whatever CAT shows; its exchanges then neither send nor read, so
// the buffer, the no-reply count and the labels stay as they were.
TEST_F(PollCycleTest, WithCatOffACycleSendsNothingAndChangesNothingVisible) {
  radio.settings().mode = 0x03;
  Tick();
  ASSERT_EQ(ui.modeLabel, "CW");
  OnCatOff(app);
  app.pollingOn = true;
  radio.settings().frequencyHz = 7'000'000;
  radio.settings().mode = 0x00;
  const auto bufferBefore = app.link.received;
  const std::size_t sent = bus.Port(1).written.size();
  const int reads = bus.readCount;

  Tick();

  EXPECT_EQ(bus.Port(1).written.size(), sent);
  EXPECT_EQ(bus.readCount, reads);
  EXPECT_EQ(app.link.received, bufferBefore);
  EXPECT_EQ(app.link.unansweredReads, 0);
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
  EXPECT_EQ(ui.modeLabel, "CW");
  EXPECT_TRUE(app.pollingOn);
  EXPECT_TRUE(ui.standardErrors.empty());
}

TEST(DecodeMode, ModeAndFilterTables) {
  struct Case {
    std::uint8_t startMode, startFilter, mode, filter;
    const char* label;
    std::uint8_t modeChar, filterChar;
  } cases[] = {
      {0, 0, 0x00, 0x01, "LSB", '0', '1'},
      {0, 0, 0x01, 0x02, "USB", '1', '2'},
      {0, 0, 0x02, 0x03, "AM", '2', '3'},
      {0, 0, 0x03, 0x01, "CW", '3', '1'},
      {0, 0, 0x04, 0x01, "RTTY", '4', '1'},
      {0, 0, 0x05, 0x01, "FM", '5', '1'},
      {0, 0, 0x06, 0x01, "WFM", '6', '1'},
      {0, 0, 0x07, 0x01, "CW-R", '7', '1'},
      {0, 0, 0x08, 0x01, "RTTY-R", '8', '1'},
      {'1', '1', 0x09, 0x01, "", '9', '1'},
      {'1', '2', 0x12, 0x00, "PSK", '1', '2'},
      {'3', '2', 0x13, 0x04, "PSK-R", '3', '2'},
      {0, 0, 0x12, 0x02, "PSK", 0, '2'},
      {'5', '3', 0x11, 0x01, "S-AM", '5', '1'},
      {'5', '3', 0x14, 0x01, "S-AM(L)", '5', '1'},
      {'5', '3', 0x15, 0x01, "S-AM(U)", '5', '1'},
      {'5', '3', 0x16, 0x01, "P25", '5', '1'},
      {'5', '3', 0x17, 0x01, "DV", '5', '1'},
      {'5', '3', 0x18, 0x01, "dPMR", '5', '1'},
      {'5', '3', 0x19, 0x01, "NXDN-VN", '5', '1'},
      {0, 0, 0x20, 0x01, "NXDN-N", 0, '1'},
      {'5', '3', 0x21, 0x02, "DCR", '5', '2'},
      {'1', '1', 0x22, 0x01, "DD", '1', '1'},
      // Codes in no table: a neutral text, never the mode shown before.
      {'5', '3', 0x0A, 0x00, "Mode 0A", '5', '3'},
      {'1', '3', 0x23, 0x01, "Mode 23", '1', '1'},
      {0, 0, 0x10, 0x01, "Mode 10", 0, '1'},
  };
  for (const auto& c : cases) {
    RadioReading reading;
    test::RecordingUi ui;
    reading.modeDigit = c.startMode;
    reading.filterDigit = c.startFilter;
    TakeMode(reading, ui, sim::Bytes{c.mode, c.filter});
    EXPECT_EQ(ui.modeLabel, c.label) << int(c.mode);
    EXPECT_EQ(reading.modeDigit, c.modeChar) << int(c.mode);
    EXPECT_EQ(reading.filterDigit, c.filterChar) << int(c.mode);
  }
}

// The mode exchange's buffer with one byte spoilt at a time: label, mode and
// filter stay as they were unless the radio's whole reply to 04 is there.
TEST(DecodeMode, TakenOnlyFromAWholeModeReply) {
  // The echo of the read-mode request, then FE FE E0 7A 04 03 02 FD: CW, filter 2.
  const sim::Bytes good{0xFE, 0xFE, 0x7A, 0xE0, 0x04, 0xFD, 0,    0,    0,   0,
                        0,    0xFE, 0xFE, 0xE0, 0x7A, 0x04, 0x03, 0x02, 0xFD};
  const test::ByteChanges cases[] = {{}, {{11, 0x00}}, {{12, 0xFD}}, {{15, 0x03}}, {{18, 0x00}}, {{14, 0x94}}};
  for (const test::ByteChanges& spoilt : cases) {
    const int position = spoilt.empty() ? -1 : spoilt[0].first;
    test::ProgramUnderTest program;
    AppState& app = program.app;
    const test::RecordingUi& ui = program.ui;
    app.selection.radioAddress = 0x7A;
    const sim::Bytes reply = test::Changed(good, spoilt);
    std::copy(reply.begin(), reply.end(), app.link.received.begin());
    app.link.receivedCount = static_cast<int>(reply.size());
    TakeRadioReports(ReceivedBytes(app.link), app.selection.radioAddress, civ::kCmdReadMode, app.reading, app.ui);
    const bool decoded = spoilt.empty();
    EXPECT_EQ(ui.modeLabel, decoded ? "CW" : "Mode") << position;
    EXPECT_EQ(app.reading.modeDigit, decoded ? '3' : 0) << position;
    EXPECT_EQ(app.reading.filterDigit, decoded ? '2' : 0) << position;
  }
}

TEST_F(PollCycleTest, TicksDuringTheFatalStopBoxStartNoCycle) {
  radio.settings().poweredOn = false;
  app.link.unansweredReads = 21;
  test::WriteBytes(ExportFile(), "old");
  std::size_t sentWhenBoxOpened = 0;
  int pollingOnInBox = -1;
  ui.whileModal = [&] {
    sentWhenBoxOpened = bus.Port(1).written.size();
    pollingOnInBox = app.pollingOn;
    for (int i = 0; i < 5; ++i) OnPollTimer(app);
    EXPECT_EQ(bus.Port(1).written.size(), sentWhenBoxOpened);
  };
  Tick();
  ASSERT_EQ(ui.errorBoxes.size(), 1u);
  EXPECT_EQ(pollingOnInBox, 0);
  // The cycle ran to its end without further traffic: the mode request was not sent.
  EXPECT_EQ(bus.Port(1).written.size(), 11u);
  EXPECT_FALSE(FileExists(ExportFile()));
  EXPECT_EQ(ui.quitRequests, 1);
}

// The stop on a dead link: the cycle whose frequency read is the 22nd
// unanswered one in a row shows the box, then deletes both files and asks
// the program to end; CAT is off from then on.
class DeadLinkStopTest : public PollCycleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeadLinkStopTest, TwentySecondUnansweredReadStops) {
  const bool filesPresent = GetParam();
  if (filesPresent) {
    test::WriteBytes(ConfigFile(), "cfg");
    test::WriteBytes(ExportFile(), "exp");
  }
  // An answered cycle first, then 21 with their frequency reads unanswered
  // (and the mode reads in between).
  Tick();
  radio.settings().poweredOn = false;
  for (int i = 0; i < 21; ++i) Tick();
  EXPECT_EQ(app.link.unansweredReads, 21);
  EXPECT_TRUE(ui.errorBoxes.empty());
  EXPECT_EQ(FileExists(ConfigFile()), filesPresent);

  int pollingOnDuringBox = -1;
  int quitRequestsDuringBox = -1;
  bool configFileDuringBox = false;
  ui.whileModal = [&] {
    pollingOnDuringBox = app.pollingOn;
    quitRequestsDuringBox = ui.quitRequests;
    configFileDuringBox = FileExists(ConfigFile());
  };
  Tick();  // its frequency read is the 22nd

  ASSERT_EQ(ui.errorBoxes.size(), 1u);
  EXPECT_EQ(ui.errorBoxes[0], test::kNoReplyMessage);
  // The box comes before the deletions and the end request: a quit request
  // already waiting would close a Win32 message box at once.
  EXPECT_EQ(pollingOnDuringBox, 0);
  EXPECT_EQ(quitRequestsDuringBox, 0);
  EXPECT_EQ(configFileDuringBox, filesPresent);
  EXPECT_FALSE(app.catOn);
  EXPECT_FALSE(app.pollingOn);
  EXPECT_EQ(app.link.unansweredReads, 0);
  EXPECT_EQ(ui.quitRequests, 1);
  EXPECT_FALSE(FileExists(ConfigFile()));
  EXPECT_FALSE(FileExists(ExportFile()));

  // Afterwards a cycle sends and counts nothing.
  const std::size_t sent = bus.Port(1).written.size();
  PollCycle(app);
  EXPECT_EQ(bus.Port(1).written.size(), sent);
  EXPECT_EQ(app.link.unansweredReads, 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutFiles, DeadLinkStopTest, ::testing::Bool());

}  // namespace
}  // namespace pcat
