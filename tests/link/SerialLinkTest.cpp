#include "link/SerialLink.h"

#include <gtest/gtest.h>

#include <functional>

#include "CoreFixture.h"
#include "ProgramMessages.h"
#include "ProgramUnderTest.h"
#include "RecordingUi.h"
#include "VirtualBus.h"
#include "app/MainWindowLogic.h"
#include "link/CivFrames.h"

namespace pcat {
namespace {

using namespace std::string_literals;
using sim::Bytes;
using test::CoreFixture;

// The poll's 11 bytes: the request and five zero fillers.
Bytes RequestFrame(std::uint8_t address, std::uint8_t command) {
  return Bytes{0xFE, 0xFE, address, 0xE0, command, 0xFD, 0, 0, 0, 0, 0};
}

Bytes ReceivedPrefix(const AppState& app, std::size_t count) {
  return Bytes(app.link.received.begin(), app.link.received.begin() + static_cast<long>(count));
}

class SerialLinkTest : public CoreFixture {
 protected:
  void SelectCat(const Text& port) { app.selection.catPortName = port; }
  void ActivateOn(int portNo) {
    app.selection.catPortName = "COM" + std::to_string(portNo);
    OpenCatPort(app.link, app.ui, app.selection.catPortName);
    app.catOn = true;
  }
  void Exchange(std::uint8_t command) {
    PollExchange(app.link, RequestFrame(0x7A, command));
    bus.AdvanceMillis(100);
  }
};

// An open that takes time (a Bluetooth port reaching its device, a driver
// that hangs) never holds the window: it is drawn at least every 100 ms of
// the wait, the caller hears once that the open is slow, and past the bound
// the open is given up and holds nothing, as an open refused with a
// time-out. Windows' slow opens cannot be made under Wine here, which opens
// files in its server: this is where they are tested.
TEST(BoundedOpen, SlowOpensKeepTheWindowDrawnAndAreGivenUpPastTheBound) {
  constexpr std::int64_t kNever = 1'000'000;
  const struct {
    std::int64_t openMillis;
    bool opens;
    bool slow;                // the caller heard that the open takes time
    std::int64_t tookMicros;  // on the bus's clock
  } cases[] = {
      {0, true, false, 0},
      {50, true, false, 50'000},
      {51, true, true, 51'000},
      {2'500, true, true, 2'500'000},
      {5'000, true, true, 5'000'000},
      {5'001, false, true, 5'000'000},
      {kNever, false, true, 5'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.openMillis);
    test::VirtualBus bus;
    test::RecordingUi ui;
    ui.clockMicros = [&bus] { return bus.NowMicros(); };
    bus.AddPort(4).openMillis = c.openMillis;
    int heardSlow = 0;

    const OpenResult opened = OpenPortByName(bus, ui, "COM4", [&] { ++heardSlow; });

    EXPECT_EQ(opened.handle != kInvalidHandle, c.opens);
    EXPECT_EQ(bus.IsOpen(4), c.opens);
    EXPECT_EQ(heardSlow, c.slow ? 1 : 0);
    EXPECT_EQ(bus.NowMicros(), c.tookMicros);
    EXPECT_EQ(bus.abandonedOpens, c.opens ? 0 : 1);
    if (!c.opens) {
      EXPECT_EQ(opened.error, kErrorTimeout);
    }
    std::int64_t lastDrawn = 0;
    for (const std::int64_t drawn : ui.drawnAtMicros) {
      EXPECT_LE(drawn - lastDrawn, 100'000);
      lastDrawn = drawn;
    }
    EXPECT_LE(bus.NowMicros() - lastDrawn, 100'000) << "drawn until the open ended";
  }
}

// A speed change drops what the line brought at the old speed and nothing
// the program wrote: a request still on its way out stays on the line.
TEST_F(SerialLinkTest, SpeedChangeClearsOnlyWhatCameIn) {
  bus.AddPort(3);
  ActivateOn(3);
  bus.purges.clear();

  ASSERT_TRUE(ChangeLineSpeed(app.link, 3, 19200));

  EXPECT_EQ(bus.Port(3).lastState.baudRate, 19200u);
  ASSERT_EQ(bus.purges.size(), 1u);
  EXPECT_EQ(bus.purges[0] & 0x05u, 0u) << "neither the output's abort (1) nor its clearing (4)";
  EXPECT_EQ(bus.purges[0] & 0x0Au, 0x0Au) << "the input's abort (2) and clearing (8)";
}

TEST_F(SerialLinkTest, OpenCatPortAppliesTheLinkSettingsAndKeepsOtherFields) {
  bus.AddPort(3).lastState.xonLim = 1234;
  bus.Port(3).lastState.evtChar = 'e';
  SelectCat("COM3");
  OpenCatPort(app.link, app.ui, app.selection.catPortName);

  ASSERT_EQ(bus.opens.size(), 1u);
  const test::OpenRecord& open = bus.opens[0];
  EXPECT_EQ(open.name, "COM3");
  EXPECT_EQ(open.access, 0xC0000000u);
  EXPECT_EQ(open.shareMode, 3u);
  EXPECT_EQ(open.creationDisposition, 3u);
  EXPECT_EQ(open.flagsAndAttributes, 0x80u);

  EXPECT_EQ(app.link.catPortNumber, 3);
  EXPECT_EQ(bus.PortOfHandle(app.link.portHandles[3]), 3);
  const CommState& state = bus.Port(3).lastState;
  EXPECT_EQ(state.baudRate, 9600u);
  EXPECT_EQ(state.byteSize, 8);
  EXPECT_EQ(state.parity, 0);
  EXPECT_EQ(state.stopBits, 2);
  EXPECT_EQ(state.flags, 1u);
  EXPECT_EQ(state.xonLim, 1234);
  EXPECT_EQ(state.evtChar, 'e');
  const CommTimeouts& t = bus.Port(3).lastTimeouts;
  EXPECT_EQ(t.readIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(t.readTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.readTotalTimeoutConstant, 70u);
  EXPECT_EQ(t.writeTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.writeTotalTimeoutConstant, 70u);
}

// Where each set-up step fails, what CAT and PTT opens leave in the slot.
TEST_F(SerialLinkTest, FailedSetUpStepsPerRole) {
  enum class Slot { Untouched, Invalid, Handle };
  struct Case {
    const char* what;
    void (*configure)(test::VirtualPort&);
    Slot catSlot, pttSlot;
    bool pttSettingsApplied;
  } cases[] = {
      {"absent port", [](test::VirtualPort& p) { p.exists = false; }, Slot::Untouched, Slot::Invalid, false},
      {"open refused", [](test::VirtualPort& p) { p.refuseOpen = true; }, Slot::Untouched, Slot::Invalid, false},
      {"queue sizes", [](test::VirtualPort& p) { p.failSetupComm = true; }, Slot::Untouched, Slot::Handle, true},
      {"first state read", [](test::VirtualPort& p) { p.failFirstGetState = true; }, Slot::Untouched, Slot::Handle,
       true},
      {"second state read", [](test::VirtualPort& p) { p.failSecondGetState = true; }, Slot::Handle, Slot::Handle,
       false},
      {"state write", [](test::VirtualPort& p) { p.failSetState = true; }, Slot::Handle, Slot::Handle, false},
  };
  constexpr CommHandle kEarlier = 0x77;
  for (const auto& c : cases) {
    for (const bool ptt : {false, true}) {
      test::ProgramUnderTest p;
      c.configure(p.bus.AddPort(4));
      p.app.link.portHandles[4] = kEarlier;
      if (ptt) {
        p.app.selection.pttPortName = "COM4";
        OpenPttPort(p.app.link, p.app.ui, p.app.selection.pttPortName);
      } else {
        p.app.selection.catPortName = "COM4";
        OpenCatPort(p.app.link, p.app.ui, p.app.selection.catPortName);
        EXPECT_EQ(p.app.link.catPortNumber, 4) << c.what;
      }
      const Slot expected = ptt ? c.pttSlot : c.catSlot;
      const CommHandle slot = p.app.link.portHandles[4];
      switch (expected) {
        case Slot::Untouched: EXPECT_EQ(slot, kEarlier) << c.what; break;
        case Slot::Invalid: EXPECT_EQ(slot, kInvalidHandle) << c.what; break;
        case Slot::Handle: EXPECT_EQ(p.bus.PortOfHandle(slot), 4) << c.what << (ptt ? " ptt" : " cat"); break;
      }
      // The port stays held exactly when its slot holds the handle: a CAT open
      // that failed after the open released what it got.
      EXPECT_EQ(p.bus.IsOpen(4), expected == Slot::Handle) << c.what << (ptt ? " ptt" : " cat");
      // Settings and time-outs only where a stored handle carried on to steps 7 to 10.
      const bool settingsExpected = ptt && c.pttSettingsApplied;
      EXPECT_EQ(p.bus.Port(4).setStateCount, settingsExpected ? 1 : 0) << c.what;
      EXPECT_EQ(p.bus.Port(4).setTimeoutsCount, settingsExpected ? 1 : 0) << c.what;
    }
  }
}

TEST_F(SerialLinkTest, PortTextWithoutDigitRaisesBeforeAnyPortIsTouched) {
  for (const Text text : {"No", "COMx", ""}) {
    app.selection.catPortName = text;
    EXPECT_THROW(OpenCatPort(app.link, app.ui, app.selection.catPortName), ConversionError) << text;
    app.selection.pttPortName = text;
    EXPECT_THROW(OpenPttPort(app.link, app.ui, app.selection.pttPortName), ConversionError) << text;
  }
  EXPECT_TRUE(bus.opens.empty());
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(app.link.portHandles[n], kNoHandle);
}

TEST_F(SerialLinkTest, UnopenablePttPortKeepsInvalidHandleUntilCloseAll) {
  app.selection.pttPortName = "COM5";
  OpenPttPort(app.link, app.ui, app.selection.pttPortName);
  EXPECT_EQ(app.link.portHandles[5], kInvalidHandle);
  CloseAllPorts(app.link);
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(app.link.portHandles[n], kNoHandle);
  EXPECT_EQ(bus.purges, std::vector<std::uint32_t>(9, 0x0F));
  EXPECT_EQ(bus.closes.size(), 9u);
  EXPECT_TRUE(ui.errorBoxes.empty());
}

TEST_F(SerialLinkTest, PttNamingTheCatPortTakesItAndTheLinkRunsOnThatHandle) {
  bus.AddRadio(3);
  app.selection.pttPortName = "COM3";
  OpenPttPort(app.link, app.ui, app.selection.pttPortName);
  const CommHandle pttHandle = app.link.portHandles[3];
  app.selection.catPortName = "COM3";
  OpenCatPort(app.link, app.ui, app.selection.catPortName);
  EXPECT_EQ(app.link.portHandles[3], pttHandle);
  EXPECT_EQ(bus.OpenHandleCount(), 1);

  app.catOn = true;
  Exchange(civ::kCmdReadFrequency);
  EXPECT_EQ(app.link.received[15], civ::kCmdReadFrequency);
  EXPECT_EQ(app.link.received[21], civ::kEndOfMessage);
}

TEST_F(SerialLinkTest, ShortFrameIsSentAsElevenBytesAndEchoPrecedesTheReply) {
  bus.AddRadio(2, {.frequencyHz = 14'150'000});
  ActivateOn(2);
  PollExchange(app.link, Bytes{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD});
  const Bytes frame{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD, 0, 0, 0, 0, 0};
  EXPECT_EQ(bus.Port(2).written, frame);
  const Bytes expected{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD, 0,    0,    0,    0,    0,
                       0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
  EXPECT_EQ(ReceivedPrefix(app, 22), expected);
  EXPECT_EQ(app.link.received[22], 0);
  EXPECT_EQ(app.link.unansweredReads, 0);
}

TEST_F(SerialLinkTest, WhatCountsAsAnUnansweredExchange) {
  struct Case {
    const char* what;
    sim::RadioSettings radio;
    bool radioPresent;
    std::uint8_t command;
    int counted;
  } cases[] = {
      {"nothing on the line", {}, false, civ::kCmdReadFrequency, 1},
      {"echo only: radio off", {.poweredOn = false}, true, civ::kCmdReadFrequency, 1},
      {"reply begun, its end cut off by the window", {.replyDelayMicros = 65'000}, true, civ::kCmdReadFrequency, 0},
      {"a reply's preamble alone names no sender", {.replyByteLimit = 2}, true, civ::kCmdReadFrequency, 1},
      {"a reply's preamble and header", {.replyByteLimit = 4}, true, civ::kCmdReadFrequency, 0},
      {"another station answers", {.answerAs = 0x66}, true, civ::kCmdReadFrequency, 1},
      {"noise, then the reply", {.noiseBytes = 3}, true, civ::kCmdReadFrequency, 0},
      {"echo and reply", {}, true, civ::kCmdReadFrequency, 0},
      {"a refused command", {}, true, 0x07, 0},
      {"read mode never counts", {.poweredOn = false}, true, civ::kCmdReadMode, 0},
      {"no echo, reply at byte 0", {.echo = false}, true, civ::kCmdReadFrequency, 0},
      {"no echo, no reply", {.echo = false, .poweredOn = false}, true, civ::kCmdReadFrequency, 1},
  };
  for (const auto& c : cases) {
    test::ProgramUnderTest p;
    if (c.radioPresent) {
      p.bus.AddRadio(1, c.radio);
    } else {
      p.bus.AddPort(1);
    }
    p.app.selection.catPortName = "COM1";
    OpenCatPort(p.app.link, p.app.ui, p.app.selection.catPortName);
    p.app.catOn = true;
    PollExchange(p.app.link, RequestFrame(0x7A, c.command));
    EXPECT_EQ(p.app.link.unansweredReads, c.counted) << c.what;
  }
}

// What the line brings back for a read-frequency request, and whether the
// exchange counts as unanswered: only a frame the radio at 7A sent answers.
TEST_F(SerialLinkTest, OnlyAFrameOfTheRadioAnswersAFrequencyRead) {
  const Bytes echo{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD, 0, 0, 0, 0, 0};
  const Bytes reply{0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
  const auto then = [](Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  struct Case {
    const char* what;
    Bytes line;
    int counted;
  } cases[] = {
      {"nothing", {}, 1},
      {"the echo alone", echo, 1},
      {"the echo and eleven zeros", then(echo, Bytes(11, 0x00)), 1},
      {"the echo, spoilt", test::Changed(echo, {{0, 0xFD}}), 1},
      {"noise that forms no frame", {0x55, 0x54, 0xFD, 0xFE, 0x13, 0xFE, 0x00, 0xFD}, 1},
      {"a collision", then(echo, {0xFE, 0xFE, 0xE0, 0x7A, 0xFC, 0xFC, 0xFD}), 1},
      {"another station's answer", then(echo, test::Changed(reply, {{3, 0x66}})), 1},
      {"another controller's request", {0xFE, 0xFE, 0x7A, 0xE1, 0x03, 0xFD}, 1},
      {"the echo and the reply", then(echo, reply), 0},
      {"the reply without echo", reply, 0},
      {"a late reply's tail, the echo, the reply", then(then({0x00, 0xFD}, echo), reply), 0},
      {"a refusal", then(echo, {0xFE, 0xFE, 0xE0, 0x7A, 0xFA, 0xFD}), 0},
      {"the radio's frequency broadcast", {0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}, 0},
      {"the radio's mode broadcast", {0xFE, 0xFE, 0x00, 0x7A, 0x01, 0x01, 0x01, 0xFD}, 0},
      {"the radio's answer to another controller", test::Changed(reply, {{2, 0xE1}}), 0},
      {"the reply under way when the window closed", then(echo, {0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    p.bus.AddPort(1).crafted = [&c](const Bytes&) { return c.line; };
    p.app.selection.catPortName = "COM1";
    OpenCatPort(p.app.link, p.app.ui, p.app.selection.catPortName);
    p.app.catOn = true;
    PollExchange(p.app.link, RequestFrame(0x7A, civ::kCmdReadFrequency));
    EXPECT_EQ(p.app.link.unansweredReads, c.counted);
  }
}

// A dead link needs 22 unanswered read-frequency exchanges in a row: an answered
// one starts the count afresh. Each step of a run is one exchange on a radio
// that answers or not: F/f a frequency read unanswered/answered, M/m a mode
// read unanswered/answered, and C for CAT switched OFF and ON.
TEST_F(SerialLinkTest, OnlyTwentyTwoUnansweredFrequencyReadsInARowDeclareTheLinkDead) {
  const auto repeated = [](const std::string& steps, int times) {
    std::string run;
    for (int i = 0; i < times; ++i) run += steps;
    return run;
  };
  const std::string miss21 = repeated("F", 21);
  const struct Case {
    const char* what;
    std::string steps;
    bool stops;
    int countAtEnd;
  } cases[] = {
      {"21 unanswered, one answered, 21 unanswered", miss21 + "f" + miss21, false, 21},
      {"22 in a row", miss21 + "F", true, 0},
      {"22 in a row after answered ones", "ffff" + miss21 + "F", true, 0},
      {"mode reads in between neither count nor reset", repeated("FMm", 21) + "F", true, 0},
      {"an answered mode read does not reset", miss21 + "mF", true, 0},
      {"CAT OFF and ON leave the count", miss21 + "CF", true, 0},
      {"an answer between every 21 misses, thousands of cycles", repeated(miss21 + "fm", 500), false, 0},
      {"a few misses now and then over a long run", repeated("ffFfffFFfMm", 2000), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    sim::RadioModel& radio = p.bus.AddRadio(1);
    p.app.selection.catPortName = "COM1";
    OpenCatPort(p.app.link, p.app.ui, p.app.selection.catPortName);
    p.app.catOn = true;
    bool stopped = false;
    for (const char step : c.steps) {
      if (step == 'C') {
        OnCatOff(p.app);
        OnCatOn(p.app);
        continue;
      }
      radio.settings().poweredOn = step == 'f' || step == 'm';
      const std::uint8_t command = step == 'F' || step == 'f' ? civ::kCmdReadFrequency : civ::kCmdReadMode;
      stopped = PollExchange(p.app.link, RequestFrame(0x7A, command)).linkDead;
      p.bus.AdvanceMillis(100);
      if (stopped) break;
    }
    EXPECT_EQ(stopped, c.stops);
    EXPECT_EQ(p.app.link.unansweredReads, c.countAtEnd);
  }
}

TEST_F(SerialLinkTest, UnopenedPortBringsNothingAndCounts) {
  app.catOn = true;
  app.link.catPortNumber = 0;
  PollExchange(app.link, RequestFrame(0x7A, civ::kCmdReadFrequency));
  EXPECT_TRUE(ReceivedBytes(app.link).empty());
  EXPECT_EQ(app.link.unansweredReads, 1);
}

TEST_F(SerialLinkTest, LateReplySpillsIntoTheNextRead) {
  // The reply starts 65 ms after the request: its tail misses the 70 ms window.
  sim::RadioModel& radio = bus.AddRadio(1, {.replyDelayMicros = 65'000});
  ActivateOn(1);
  PollExchange(app.link, RequestFrame(0x7A, civ::kCmdReadFrequency));
  EXPECT_EQ(app.link.received[11], 0xFE);  // the reply began
  EXPECT_EQ(app.link.received[21], 0x00);  // but its end missed the window
  EXPECT_GT(radio.QueuedCount(), 0u);

  bus.AdvanceMillis(100);
  radio.settings().poweredOn = false;
  PollExchange(app.link, RequestFrame(0x7A, civ::kCmdReadFrequency));
  // The tail of the old reply (its last two bytes) comes first, then the echo.
  const Bytes expected{0x00, 0xFD, 0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD, 0, 0, 0, 0, 0};
  EXPECT_EQ(ReceivedPrefix(app, expected.size()), expected);
  // The first exchange got a reply under way; the second only an old tail
  // and its own echo, from a radio now switched off.
  EXPECT_EQ(app.link.unansweredReads, 1);
}

// A read of a round waits the window until one has waited it out; then it
// takes what has come in at once. A read that filled the buffer or failed
// may have ended early: the next one still waits. Whatever it did, the port
// keeps the link's time-outs for the poll.
TEST_F(SerialLinkTest, ReadInRoundWaitsTheWindowOncePerRound) {
  const Bytes probe{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD};
  const Bytes echoAndReply{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD, 0xFE, 0xFE, 0xE0,
                           0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
  struct Case {
    const char* what;
    std::function<void(test::VirtualBus&)> addPort;
    bool windowOverBefore;
    bool closed;
    Bytes received;
    bool waited;
    bool windowOverAfter;
  } cases[] = {
      {"the first read of a round waits the window", [](auto& b) { b.AddRadio(1, {.replyDelayMicros = 40'000}); },
       false, false, echoAndReply, true, true},
      {"after it, a reply still on its way is left for the next read",
       [](auto& b) { b.AddRadio(1, {.replyDelayMicros = 40'000}); }, true, false, probe, false, true},
      {"a read that filled the buffer leaves the window to the next",
       [](auto& b) { b.AddPort(1).crafted = [](const Bytes&) { return Bytes(40, 0x00); }; }, false, false,
       Bytes(civ::kReadBufferSize, 0x00), false, false},
      {"a read that failed leaves the window to the next",
       [](auto& b) { b.AddRadio(1); },
       false,
       true,
       {},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    c.addPort(p.bus);
    OpenCatPort(p.app.link, p.app.ui, "COM1");
    const CommHandle handle = p.app.link.portHandles[1];
    ASSERT_TRUE(WriteFrame(p.app.link, handle, probe));
    if (c.closed) p.bus.CloseHandle(handle);

    const RoundRead read = ReadInRound(p.app.link, handle, c.windowOverBefore);
    EXPECT_EQ(Bytes(read.received.begin(), read.received.end()), c.received);
    EXPECT_EQ(p.bus.waitingReads, c.waited ? 1 : 0);
    EXPECT_EQ(read.windowOver, c.windowOverAfter);
    const CommTimeouts& t = p.bus.Port(1).lastTimeouts;
    EXPECT_EQ(t.readIntervalTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(t.readTotalTimeoutConstant, 70u);
    EXPECT_EQ(t.writeTotalTimeoutConstant, 70u);
  }
}

}  // namespace
}  // namespace pcat
