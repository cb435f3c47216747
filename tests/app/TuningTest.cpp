#include "app/Tuning.h"

#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "ProgramMessages.h"
#include "RecordBytes.h"
#include "app/MainWindowLogic.h"
#include "app/PollCycle.h"

namespace pcat {
namespace {

using sim::Bytes;

// The label's cells as the window draws them: Courier New 24 pixels high is
// 14 pixels a cell at 96 DPI, and the cells scale with the DPI, rounded down.
// A text of 1 GHz and more is narrowed to thirteen cells in the label's
// 154 design pixels.
struct DpiCells {
  unsigned dpi;
  int cell, narrowedCell;
} const kDpis[] = {{96, 14, 11}, {120, 17, 14}, {144, 21, 17}, {192, 28, 23}};

TEST(PlaceValueUnder, TheDigitUnderThePointerAtEachDpi) {
  const struct Case {
    const char* label;
    bool narrowed;
    int cell;  // which cell the pointer is over
    std::optional<std::int64_t> worth;
  } cases[] = {
      {"014.150,000", false, 0, 100'000'000},
      {"014.150,000", false, 2, 1'000'000},
      {"014.150,000", false, 3, 100'000},  // the point: the digit to its right
      {"014.150,000", false, 6, 1'000},
      {"014.150,000", false, 7, 100},  // the comma
      {"014.150,000", false, 8, 100},
      {"014.150,000", false, 10, 1},
      {"014.150,000", false, 11, std::nullopt},  // right of the text
      {"1296.500,000", true, 0, 1'000'000'000},
      {"1296.500,000", true, 3, 1'000'000},
      {"1296.500,000", true, 11, 1},
      {"10368.100,000", true, 0, 10'000'000'000},
      {"10368.100,000", true, 8, 1'000},
      {"10368.100,000", true, 12, 1},
      {"10368.100,000", true, 13, std::nullopt},
  };
  for (const DpiCells& dpi : kDpis) {
    for (const Case& c : cases) {
      const int width = c.narrowed ? dpi.narrowedCell : dpi.cell;
      // The first and the last pixel of the cell.
      for (const int x : {c.cell * width, c.cell * width + width - 1}) {
        EXPECT_EQ(PlaceValueUnder(c.label, width, x), c.worth)
            << c.label << " cell " << c.cell << " at " << dpi.dpi << " DPI, x " << x;
      }
    }
  }
  EXPECT_EQ(PlaceValueUnder("014.150,000", 14, -1), std::nullopt);
  EXPECT_EQ(PlaceValueUnder("014.150,000", 0, 5), std::nullopt);
  EXPECT_EQ(PlaceValueUnder("Mode", 14, 0), std::nullopt);
}

TEST(SetFrequencyFrame, FourFiveOrSixPairsLowestFirst) {
  const auto bytes = [](const std::optional<Frame>& frame) { return frame.value_or(Frame{}); };
  EXPECT_EQ(bytes(SetFrequencyFrame(0x7A, 14'151'000, 5)),
            (Bytes{0xFE, 0xFE, 0x7A, 0xE0, 0x05, 0x00, 0x10, 0x15, 0x14, 0x00, 0xFD}));
  EXPECT_EQ(bytes(SetFrequencyFrame(0xA2, 1'296'500'001, 5)),
            (Bytes{0xFE, 0xFE, 0xA2, 0xE0, 0x05, 0x01, 0x00, 0x50, 0x96, 0x12, 0xFD}));
  EXPECT_EQ(bytes(SetFrequencyFrame(0xAC, 10'368'100'000, 6)),
            (Bytes{0xFE, 0xFE, 0xAC, 0xE0, 0x05, 0x00, 0x00, 0x10, 0x68, 0x03, 0x01, 0xFD}));
  EXPECT_EQ(SetFrequencyFrame(0x7A, 10'000'000'000, 5), std::nullopt);
  EXPECT_EQ(bytes(SetFrequencyFrame(0x5C, 14'151'000, 4)),
            (Bytes{0xFE, 0xFE, 0x5C, 0xE0, 0x05, 0x00, 0x10, 0x15, 0x14, 0xFD}));
  EXPECT_EQ(SetFrequencyFrame(0x5C, 100'000'000, 4), std::nullopt);
}

// A line that stands for a radio at 7A on 14 150 999 Hz: it answers
// read-frequency with that frequency in `pairs` digit pairs, and a
// set-frequency frame with OK, taking the new frequency, or with a refusal
// when `refuse` is set.
struct TunableLine {
  std::int64_t hz = 14'150'999;
  int pairs = 5;
  bool refuse = false;
  bool answersReads = true;
  std::vector<Bytes> frames;  // every frame written, in order

  Bytes operator()(const Bytes& sent) {
    // Each cycle's mode read gets the echo alone and is left out of `frames`.
    if (sent[4] == 0x04) return sent;
    frames.push_back(sent);
    Bytes line = sent;  // the echo
    if (sent[4] == 0x05) {
      if (!refuse) {
        hz = 0;
        for (std::size_t i = sent.size() - 2; i >= 5; --i) hz = hz * 100 + (sent[i] >> 4) * 10 + (sent[i] & 0x0F);
      }
      line.insert(line.end(), {0xFE, 0xFE, 0xE0, 0x7A, static_cast<std::uint8_t>(refuse ? 0xFA : 0xFB), 0xFD});
    } else if (sent[4] == 0x03 && answersReads) {
      line.insert(line.end(), {0xFE, 0xFE, 0xE0, 0x7A, 0x03});
      const Bytes digits = sim::RadioModel::EncodeFrequency(hz, pairs);
      line.insert(line.end(), digits.begin(), digits.end());
      line.push_back(0xFD);
    }
    return line;
  }
};

class TuningTest : public test::CoreFixture {
 protected:
  std::shared_ptr<TunableLine> line = std::make_shared<TunableLine>();
  void SetUp() override {
    bus.AddPort(1).crafted = [line = line](const Bytes& sent) { return (*line)(sent); };
    test::StartPolling(app, "COM1");
    Tick();
    line->frames.clear();
  }
  void Tick() {
    RunEventHandler(app, [&] { OnPollTimer(app); });
    bus.AdvanceMillis(100);
  }
};

TEST_F(TuningTest, NotchesAddUpAndGoOutAsOneChangeBeforeTheFrequencyRead) {
  ASSERT_EQ(ui.frequencyLabel, "014.150,999");
  OnWheelOverFrequency(app, 1'000, 1);
  OnWheelOverFrequency(app, 1'000, 1);
  OnWheelOverFrequency(app, 1'000, 1);
  OnWheelOverFrequency(app, 1, 1);  // 014.150,999 and 1 Hz carry into the kHz
  OnWheelOverFrequency(app, 100, -1);
  Tick();
  ASSERT_EQ(line->frames.size(), 2u);
  EXPECT_EQ(line->frames[0], (Bytes{0xFE, 0xFE, 0x7A, 0xE0, 0x05, 0x00, 0x39, 0x15, 0x14, 0x00, 0xFD}));
  EXPECT_EQ(line->frames[1][4], 0x03);
  EXPECT_EQ(ui.frequencyLabel, "014.153,900");
  EXPECT_EQ(app.tuning.pendingHz, 0);
  // Nothing more is sent until the wheel turns again.
  Tick();
  EXPECT_EQ(line->frames.size(), 3u);
}

// The radio's OK shows the new frequency at once: the read that follows
// comes a read window later, or not at all. What the radio took is read
// back from the frame sent, in the pairs the radio reports: four in 731
// mode, five, or six on 10 GHz; the window and zuzavo.mem show it then.
TEST(TuningOnTheLine, TheRadiosOkShowsTheNewFrequencyAtOnce) {
  const struct Case {
    const char* what;
    int pairs;
    std::int64_t startHz;
    const char* shown;
    std::int64_t tunedHz;
    const char* exported;
  } cases[] = {
      {"731 mode: four pairs", 4, 14'150'999, "014.152,999", 14'152'999, "14.153"},
      {"five pairs", 5, 14'150'999, "014.152,999", 14'152'999, "14.153"},
      {"10 GHz: six pairs", 6, 10'368'100'999, "10368.102,999", 10'368'102'999, "10368.103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    TunableLine line{.hz = c.startHz, .pairs = c.pairs};
    p.bus.AddPort(1).crafted = [&line](const Bytes& sent) { return line(sent); };
    test::WriteBytes(p.ExportFile(), "");  // the poll cycle rewrites only a file that is there
    test::StartPolling(p.app, "COM1");
    const auto tick = [&p] {
      RunEventHandler(p.app, [&p] { OnPollTimer(p.app); });
      p.bus.AdvanceMillis(100);
    };
    tick();
    ASSERT_EQ(p.app.reading.frequencyDigitPairs, c.pairs);

    line.answersReads = false;
    OnWheelOverFrequency(p.app, 1'000, 2);
    tick();
    ASSERT_EQ(line.frames.at(1).size(), static_cast<std::size_t>(6 + c.pairs)) << "the set frame in the radio's form";
    EXPECT_EQ(p.ui.frequencyLabel, c.shown);
    EXPECT_EQ(p.app.reading.frequencyHz, c.tunedHz);
    EXPECT_EQ(test::ReadBytes(p.ExportFile()), test::ExportRecord(c.exported, '\0', '\0'));

    line.refuse = true;
    OnWheelOverFrequency(p.app, 1'000, 2);
    tick();
    EXPECT_EQ(p.ui.frequencyLabel, c.shown);
    EXPECT_EQ(test::ReadBytes(p.ExportFile()), test::ExportRecord(c.exported, '\0', '\0'));
  }
}

TEST_F(TuningTest, ARefusalOrSilenceLeavesTheRadioWhereItIsAndCountsNothing) {
  line->refuse = true;
  OnWheelOverFrequency(app, 1'000'000'000, 5);
  Tick();
  EXPECT_EQ(line->frames.front()[4], 0x05);
  EXPECT_EQ(ui.frequencyLabel, "014.150,999");
  EXPECT_EQ(app.link.unansweredReads, 0);
  EXPECT_TRUE(ui.errorBoxes.empty());
  EXPECT_TRUE(app.pollingOn);

  // Set-frequency exchanges that bring nothing never reach the dead-link stop.
  app.link.unansweredReads = 21;
  bus.Port(1).crafted = [](const Bytes&) { return Bytes{}; };
  for (int i = 0; i < 30; ++i) {
    OnWheelOverFrequency(app, 1'000, 1);
    SendFrequencyChange(app.link, app.selection.radioAddress, app.tuning, app.reading, app.ui);
  }
  EXPECT_EQ(app.link.unansweredReads, 21);
  EXPECT_TRUE(ui.errorBoxes.empty());
}

TEST_F(TuningTest, AChangeBelowZeroOrBeyondTheFrequencyFormIsNotSent) {
  app.reading.frequencyHz = 500;
  OnWheelOverFrequency(app, 1'000, -1);
  Tick();
  EXPECT_EQ(line->frames.front()[4], 0x03);
  app.reading.frequencyHz = 9'999'999'999;
  OnWheelOverFrequency(app, 1, 1);
  line->frames.clear();
  Tick();
  EXPECT_EQ(line->frames.front()[4], 0x03);
  EXPECT_EQ(app.tuning.pendingHz, 0);
}

// Where the wheel does nothing: nothing is kept, and nothing reaches the radio.
TEST_F(TuningTest, NothingHappensWhereTheProgramIsNotPolling) {
  const struct Case {
    const char* what;
    void (*arrange)(AppState&);
  } cases[] = {
      {"CAT OFF", [](AppState& a) { OnCatOff(a); }},
      {"before the first frequency", [](AppState& a) { a.reading.frequencyHz.reset(); }},
      {"during the search or the dialog", [](AppState& a) { a.pollingOn = false; }},
      {"after the fatal stop",
       [](AppState& a) {
         a.catOn = false;
         a.pollingOn = false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    TunableLine radio;
    p.bus.AddPort(1).crafted = [&radio](const Bytes& sent) { return radio(sent); };
    test::StartPolling(p.app, "COM1");
    OnPollTimer(p.app);
    c.arrange(p.app);
    OnWheelOverFrequency(p.app, 1'000, 3);
    EXPECT_EQ(p.app.tuning.pendingHz, 0);
    p.app.pollingOn = true;
    OnPollTimer(p.app);
    for (const Bytes& frame : radio.frames) EXPECT_NE(frame[4], 0x05);
  }
  // Notches made before CAT OFF are dropped, not sent at the next CAT ON.
  OnWheelOverFrequency(app, 1'000, 2);
  OnCatOff(app);
  OnCatOn(app);
  Tick();
  for (const Bytes& frame : line->frames) EXPECT_NE(frame[4], 0x05);
}

// The radio model on the virtual bus, behind an interface that echoes and on
// a radio's own USB port on its factory settings (no echo, every change
// broadcast): the wheel tunes it, and the label shows where it went after
// the same cycle; what lies beyond its range it refuses and stays.
TEST(TuningOnTheRadio, TheRadioFollowsTheWheelAndRefusesWhatLiesBeyondItsRange) {
  const struct Case {
    const char* what;
    sim::RadioSettings settings;
  } cases[] = {
      {"interface unit", {}},
      {"USB, factory settings", {.echo = false, .transceive = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    sim::RadioModel& radio = p.bus.AddRadio(1, c.settings);
    test::StartPolling(p.app, "COM1");
    const auto tick = [&p] {
      RunEventHandler(p.app, [&p] { OnPollTimer(p.app); });
      p.bus.AdvanceMillis(100);
    };
    tick();
    ASSERT_EQ(p.ui.frequencyLabel, "014.150,000");

    const auto kHz = PlaceValueUnder(p.ui.frequencyLabel, 14, 6 * 14 + 7);
    ASSERT_EQ(kHz, 1'000);
    for (int notch = 0; notch < 3; ++notch) OnWheelOverFrequency(p.app, *kHz, 1);
    tick();
    EXPECT_EQ(radio.settings().frequencyHz, 14'153'000);
    EXPECT_EQ(p.ui.frequencyLabel, "014.153,000");

    // 114.153 MHz: beyond an HF radio.
    OnWheelOverFrequency(p.app, 100'000'000, 1);
    tick();
    EXPECT_EQ(radio.settings().frequencyHz, 14'153'000);
    EXPECT_EQ(p.ui.frequencyLabel, "014.153,000");
    EXPECT_EQ(p.app.link.unansweredReads, 0);
    EXPECT_TRUE(p.ui.errorBoxes.empty());
    EXPECT_TRUE(p.app.pollingOn);

    // One notch down over the 100 Hz digit.
    OnWheelOverFrequency(p.app, 100, -1);
    tick();
    EXPECT_EQ(radio.settings().frequencyHz, 14'152'900);
    EXPECT_EQ(p.ui.frequencyLabel, "014.152,900");
  }
}

// A notch goes out in the form the radio last reported its frequency in:
// four pairs in 731 mode, five, or six from an IC-905 on its 10 GHz band;
// the radio takes it and the label follows.
TEST(TuningOnTheRadio, ANotchGoesOutInTheFormTheRadioReports) {
  const struct Case {
    const char* what;
    sim::RadioSettings settings;
    std::int64_t startHz;
    std::size_t pairs;
    const char* shown;
  } cases[] = {
      {"731 mode: four pairs", {.fourByteFrequency = true}, 14'150'000, 4, "014.151,000"},
      {"five pairs", {}, 14'150'000, 5, "014.151,000"},
      {"an IC-905 on 10 GHz: six pairs",
       {.address = 0xAC, .frequencyHz = 10'368'100'000},
       10'368'100'000,
       6,
       "10368.101,000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    sim::RadioSettings settings = c.settings;
    settings.frequencyHz = c.startHz;
    sim::RadioModel& radio = p.bus.AddRadio(1, settings);
    test::StartPolling(p.app, "COM1");
    p.app.selection.radioAddress = settings.address;
    RunEventHandler(p.app, [&p] { OnPollTimer(p.app); });
    ASSERT_EQ(p.app.reading.frequencyDigitPairs, static_cast<int>(c.pairs));
    const std::size_t sentBefore = p.bus.Port(1).written.size();

    OnWheelOverFrequency(p.app, 1'000, 1);
    RunEventHandler(p.app, [&p] { OnPollTimer(p.app); });

    const Bytes sent(p.bus.Port(1).written.begin() + static_cast<std::ptrdiff_t>(sentBefore),
                     p.bus.Port(1).written.end());
    ASSERT_GT(sent.size(), 5u);
    ASSERT_EQ(sent[4], 0x05) << "the set-frequency frame first";
    Bytes expected{0xFE, 0xFE, settings.address, 0xE0, 0x05};
    const Bytes digits = sim::RadioModel::EncodeFrequency(c.startHz + 1'000, static_cast<int>(c.pairs));
    expected.insert(expected.end(), digits.begin(), digits.end());
    expected.push_back(0xFD);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    EXPECT_EQ(radio.settings().frequencyHz, c.startHz + 1'000);
    EXPECT_EQ(p.ui.frequencyLabel, c.shown);
  }
}

}  // namespace
}  // namespace pcat
