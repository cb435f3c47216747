#include "link/PollCycle.h"

#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "app/MainWindowLogic.h"
#include "core/SharedFile.h"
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

// What one timer tick puts on the line and shows, by the flags the tick finds.
struct TickCase {
  const char* what;
  int pollEnabled, readFreqEnabled, readModeEnabled;
  sim::Bytes sent;
  int reads;
  int pollEnabledAfter;
  Text frequencyLabel, modeLabel;
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.what; }

class TickTest : public PollCycleTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(TickTest, SendsAndShows) {
  const TickCase& c = GetParam();
  radio.settings().address = 0x66;  // an IC-7400: the requests go to the address found
  app.CivAddress = 0x66;
  app.PollEnabled = c.pollEnabled;
  app.ReadFreqEnabled = c.readFreqEnabled;
  app.ReadModeEnabled = c.readModeEnabled;

  Tick();

  EXPECT_EQ(bus.Port(1).written, c.sent);
  EXPECT_EQ(bus.readCount, c.reads);
  EXPECT_EQ(app.PollEnabled, c.pollEnabledAfter);
  EXPECT_EQ(ui.frequencyLabel, c.frequencyLabel);
  EXPECT_EQ(ui.modeLabel, c.modeLabel);
  EXPECT_TRUE(ui.standardErrors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Flags, TickTest,
    ::testing::Values(TickCase{"PollingOnSendsBothRequests", 1, 1, 1, Joined(kFrequencyRequest, kModeRequest), 2, 1,
                               "014.150,000", "USB"},
                      TickCase{"PollingOffDoesNothing", 0, 1, 1, {}, 0, 0, "000.000,000", "Mode"},
                      TickCase{"FrequencyPassOnly", 1, 1, 0, kFrequencyRequest, 1, 1, "014.150,000", "Mode"},
                      TickCase{"ModePassOnly", 1, 0, 1, kModeRequest, 1, 1, "000.000,000", "USB"},
                      TickCase{"BothPassesOffSendNothing", 1, 0, 0, {}, 0, 1, "000.000,000", "Mode"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PollCycleTest, FrequencyWorkedExamples) {
  struct Case {
    std::int64_t hz;
    Text label, freqText;
  } cases[] = {
      {14'150'000, "014.150,000", "14150"},
      {7'074'500, "007.074,500", "7074"},  // an exact half goes to the even kHz
      {7'075'500, "007.075,500", "7076"},
      {1'296'500'000, "296.500,000", "1296500"},  // the 1 GHz digit is not shown
      {3'456'789'012, "456.789,012", "3456789"},  // above the 32-bit range
      {9'999'999'999, "999.999,999", "10000000"},
      {136'000, "000.136,000", "136"},
  };
  for (const auto& c : cases) {
    radio.settings().frequencyHz = c.hz;
    Tick();
    EXPECT_EQ(ui.frequencyLabel, c.label) << c.hz;
    EXPECT_EQ(app.FreqText, c.freqText) << c.hz;
    EXPECT_EQ(app.PollEnabled, 1) << c.hz;
  }
}

TEST_F(PollCycleTest, BadBcdDigitKeepsTheLabelAndLeavesTheHexText) {
  Tick();
  radio.settings().badBcdDigit = true;
  radio.settings().frequencyHz = 7'000'000;
  Tick();
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
  EXPECT_EQ(app.FreqText, "00071A0000");
  EXPECT_EQ(app.FreqValue, 14150);
}

struct UndecodableCase {
  const char* what;
  sim::RadioSettings settings;
};

class UndecodableReplyTest : public PollCycleTest, public ::testing::WithParamInterface<UndecodableCase> {};

TEST_P(UndecodableReplyTest, ChangesNothing) {
  radio.settings() = GetParam().settings;
  Tick();
  Tick();
  EXPECT_EQ(ui.frequencyLabel, "000.000,000");
  EXPECT_EQ(ui.modeLabel, "Mode");
  EXPECT_EQ(app.FreqText, "");
  EXPECT_EQ(app.ModeChar, 0);
  EXPECT_EQ(app.PollEnabled, 1);
}

INSTANTIATE_TEST_SUITE_P(Buffers, UndecodableReplyTest,
                         ::testing::Values(UndecodableCase{"EchoOnly", {.poweredOn = false}},
                                           UndecodableCase{"NoEcho", {.echo = false}},
                                           UndecodableCase{"PartialReply", {.replyByteLimit = 7}},
                                           UndecodableCase{"NoiseAheadOfTheReply", {.noiseBytes = 3}},
                                           UndecodableCase{"LateReplies", {.replyDelayMicros = 65'000}}),
                         [](const auto& info) { return std::string(info.param.what); });

// Every byte the frequency frame test looks at, spoilt one at a time in an
// otherwise good echo and reply: nothing is decoded.
TEST_F(PollCycleTest, FrequencyFrameTestChecksEachOfItsBytes) {
  radio.settings().poweredOn = false;  // the buffer is built by hand below
  struct Case {
    int position;
    std::uint8_t value;
  } cases[] = {{9, 0x01}, {10, 0x01}, {11, 0x00}, {12, 0x00}, {15, 0x04}, {21, 0x00}};
  const sim::Bytes good{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD, 0,    0,    0,    0,    0,
                        0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
  for (const auto& c : cases) {
    sim::Bytes reply = good;
    reply[c.position] = c.value;
    app.ReadModeEnabled = 0;
    app.CatActive = 0;  // the exchange leaves RxBuffer as it is
    std::copy(reply.begin(), reply.end(), app.RxBuffer.begin());
    Tick();
    EXPECT_EQ(ui.frequencyLabel, "000.000,000") << c.position;
  }
  std::copy(good.begin(), good.end(), app.RxBuffer.begin());
  Tick();
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
}

// With CAT OFF a cycle still runs when polling is on, as the Config item
// leaves it whatever CAT shows; its exchanges then neither send nor read, so
// the buffer, the no-reply count and the labels stay as they were.
TEST_F(PollCycleTest, WithCatOffACycleSendsNothingAndChangesNothingVisible) {
  radio.settings().mode = 0x03;
  Tick();
  ASSERT_EQ(ui.modeLabel, "CW");
  RBCatStopClick(app);
  app.PollEnabled = 1;
  radio.settings().frequencyHz = 7'000'000;
  radio.settings().mode = 0x00;
  const auto bufferBefore = app.RxBuffer;
  const std::size_t sent = bus.Port(1).written.size();
  const int reads = bus.readCount;

  Tick();

  EXPECT_EQ(bus.Port(1).written.size(), sent);
  EXPECT_EQ(bus.readCount, reads);
  EXPECT_EQ(app.RxBuffer, bufferBefore);
  EXPECT_EQ(app.NoReplyCount, 0);
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
  EXPECT_EQ(ui.modeLabel, "CW");
  EXPECT_EQ(app.PollEnabled, 1);
  EXPECT_TRUE(ui.standardErrors.empty());
}

TEST(DecodeMode, ModeAndFilterTables) {
  struct Case {
    std::uint8_t startMode, startFilter, mode, filter;
    const char* label;
    std::uint8_t modeChar, filterChar;
  } cases[] = {
      {0, 0, 0x00, 0x01, "LSB", '0', '1'},     {0, 0, 0x01, 0x02, "USB", '1', '2'},
      {0, 0, 0x02, 0x03, "AM", '2', '3'},      {0, 0, 0x03, 0x01, "CW", '3', '1'},
      {0, 0, 0x04, 0x01, "RTTY", '4', '1'},    {0, 0, 0x05, 0x01, "FM", '5', '1'},
      {0, 0, 0x06, 0x01, "WFM", '6', '1'},     {0, 0, 0x07, 0x01, "CW-R", '7', '1'},
      {0, 0, 0x08, 0x01, "RTTY-R", '8', '1'},  {'1', '1', 0x09, 0x01, "", '9', '1'},
      {'1', '2', 0x12, 0x00, "PSK", '1', '2'}, {'3', '2', 0x13, 0x04, "PSK-R", '3', '2'},
      {0, 0, 0x20, 0x01, "", 0, '1'},          {'5', '3', 0x0A, 0x00, "FM", '5', '3'},
      {0, 0, 0x12, 0x02, "PSK", 0, '2'},
  };
  for (const auto& c : cases) {
    test::ProgramUnderTest program;
    AppState& app = program.app;
    const test::RecordingUi& ui = program.ui;
    app.ModeChar = c.startMode;
    app.FilterChar = c.startFilter;
    const sim::Bytes reply{0xFE, 0xFE, 0xE0, 0x7A, 0x04, c.mode, c.filter, 0xFD};
    std::copy(reply.begin(), reply.end(), app.RxBuffer.begin() + 11);
    DecodeMode(app);
    EXPECT_EQ(ui.modeLabel, c.label) << int(c.mode);
    EXPECT_EQ(app.ModeChar, c.modeChar) << int(c.mode);
    EXPECT_EQ(app.FilterChar, c.filterChar) << int(c.mode);
  }
}

// Every byte the mode frame test looks at, spoilt one at a time in an
// otherwise good reply: label, mode and filter stay as they were.
TEST(DecodeMode, FrameTestChecksEachOfItsBytes) {
  // The echo of the read-mode request, then FE FE E0 7A 04 03 02 FD: CW, filter 2.
  const sim::Bytes good{0xFE, 0xFE, 0x7A, 0xE0, 0x04, 0xFD, 0,    0,    0,   0,
                        0,    0xFE, 0xFE, 0xE0, 0x7A, 0x04, 0x03, 0x02, 0xFD};
  const test::ByteChanges cases[] = {{}, {{11, 0x00}}, {{12, 0xFD}}, {{15, 0x03}}, {{18, 0x00}}};
  for (const test::ByteChanges& spoilt : cases) {
    const int position = spoilt.empty() ? -1 : spoilt[0].first;
    test::ProgramUnderTest program;
    AppState& app = program.app;
    const test::RecordingUi& ui = program.ui;
    const sim::Bytes reply = test::Changed(good, spoilt);
    std::copy(reply.begin(), reply.end(), app.RxBuffer.begin());
    DecodeMode(app);
    const bool decoded = spoilt.empty();
    EXPECT_EQ(ui.modeLabel, decoded ? "CW" : "Mode") << position;
    EXPECT_EQ(app.ModeChar, decoded ? '3' : 0) << position;
    EXPECT_EQ(app.FilterChar, decoded ? '2' : 0) << position;
  }
}

TEST_F(PollCycleTest, TicksDuringTheFatalStopBoxStartNoCycle) {
  radio.settings().poweredOn = false;
  app.NoReplyCount = 21;
  test::WriteBytes(ExportFile(), "old");
  std::size_t sentWhenBoxOpened = 0;
  int pollEnabledInBox = -1;
  ui.whileModal = [&] {
    sentWhenBoxOpened = bus.Port(1).written.size();
    pollEnabledInBox = app.PollEnabled;
    for (int i = 0; i < 5; ++i) Timer1Timer(app);
    EXPECT_EQ(bus.Port(1).written.size(), sentWhenBoxOpened);
  };
  Tick();
  ASSERT_EQ(ui.errorBoxes.size(), 1u);
  EXPECT_EQ(pollEnabledInBox, 0);
  // The cycle ran to its end without further traffic: the mode request was not sent.
  EXPECT_EQ(bus.Port(1).written.size(), 11u);
  EXPECT_FALSE(FileExists(ExportFile()));
  EXPECT_EQ(ui.quitRequests, 1);
}

}  // namespace
}  // namespace pcat
