#include "RadioModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "VirtualBus.h"
#include "core/CivProtocol.h"

namespace pcat::sim {
namespace {

Bytes Everything(RadioModel& radio) { return radio.TakeArrived(INT64_MAX, SIZE_MAX); }

// What a radio on its USB port's factory settings (no echo, Transceive on)
// sends for a frequency read, then for a turn of its dial to where it is.
std::pair<Bytes, Bytes> ReplyThenBroadcast(RadioSettings settings) {
  settings.echo = false;
  settings.transceive = true;
  RadioModel radio(settings);
  radio.ReceiveFromController(Bytes{0xFE, 0xFE, settings.address, 0xE0, 0x03, 0xFD}, 0);
  Bytes reply = Everything(radio);
  radio.SetFrequency(settings.frequencyHz, 100'000);
  return {reply, Everything(radio)};
}

constexpr std::uint8_t kIc7600 = 0x7A, kIc7300 = 0x94, kIc9700 = 0xA2, kIc905 = 0xAC;

// A radio's reply to a frequency read and its broadcast of the same frequency.
struct ReplyCase {
  const char* what;
  RadioSettings settings;
  Bytes reply, broadcast;
};

void ExpectRepliesAndBroadcasts(std::span<const ReplyCase> cases, bool in731Mode) {
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    RadioSettings settings = c.settings;
    settings.fourByteFrequency = in731Mode;
    const auto [reply, broadcast] = ReplyThenBroadcast(settings);
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(broadcast, c.broadcast);
  }
}

// A request on the line and all that the radio, its echo off, sends back;
// where given, the frequency it is tuned to afterwards.
struct RequestCase {
  const char* what;
  RadioSettings settings;
  Bytes request, reply;
  std::optional<std::int64_t> frequencyAfter = std::nullopt;
};

void ExpectReplies(std::span<const RequestCase> cases) {
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    RadioSettings settings = c.settings;
    settings.echo = false;
    RadioModel radio(settings);
    radio.ReceiveFromController(c.request, 0);
    EXPECT_EQ(Everything(radio), c.reply);
    if (c.frequencyAfter) {
      EXPECT_EQ(radio.settings().frequencyHz, *c.frequencyAfter);
    }
  }
}

TEST(RadioModel, FrequencyIsTenBcdDigitsLowestPairFirst) {
  EXPECT_EQ(RadioModel::EncodeFrequency(14'150'000), (Bytes{0x00, 0x00, 0x15, 0x14, 0x00}));
  EXPECT_EQ(RadioModel::EncodeFrequency(1'296'500'000), (Bytes{0x00, 0x00, 0x50, 0x96, 0x12}));
  EXPECT_EQ(RadioModel::EncodeFrequency(7'074'500), (Bytes{0x00, 0x45, 0x07, 0x07, 0x00}));
}

// Five digit pairs while ten digits hold the frequency; six from 10 GHz on,
// and on the IC-905 from 5.85 GHz on, whatever address it answers at.
TEST(RadioModel, SendsSixDigitPairsFrom10GHzAndOnTheIc905From5850MHz) {
  const struct Case {
    std::int64_t hz;
    RadioSettings settings;
    Bytes digits;
  } cases[] = {
      {14'150'000, {}, {0x00, 0x00, 0x15, 0x14, 0x00}},
      {1'296'500'000, {.address = kIc9700}, {0x00, 0x00, 0x50, 0x96, 0x12}},
      {9'999'999'999, {}, {0x99, 0x99, 0x99, 0x99, 0x99}},
      {10'000'000'000, {}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {999'999'999'999, {}, {0x99, 0x99, 0x99, 0x99, 0x99, 0x99}},
      {5'849'999'999, {.address = kIc905}, {0x99, 0x99, 0x99, 0x49, 0x58}},
      {5'850'000'000, {.address = kIc905}, {0x00, 0x00, 0x00, 0x50, 0x58, 0x00}},
      {5'850'000'000, {.address = kIc9700}, {0x00, 0x00, 0x00, 0x50, 0x58}},
      {10'368'100'000, {.address = kIc905}, {0x00, 0x00, 0x10, 0x68, 0x03, 0x01}},
      {5'760'100'000, {.address = kIc905}, {0x00, 0x00, 0x10, 0x60, 0x57}},
      // Moved to another address, an IC-905 is still an IC-905; another model at AC is not.
      {5'850'000'000, {.address = 0x33, .modelId = kIc905}, {0x00, 0x00, 0x00, 0x50, 0x58, 0x00}},
      {5'850'000'000, {.address = kIc905, .modelId = kIc7300}, {0x00, 0x00, 0x00, 0x50, 0x58}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    SCOPED_TRACE(c.settings.address);
    const RadioModel radio(c.settings);
    EXPECT_EQ(radio.FrequencyDigits(c.hz), c.digits);
  }
  // The five-pair form drops what lies above ten digits, as a ten-digit frame would.
  EXPECT_EQ(RadioModel::EncodeFrequency(10'368'100'000), (Bytes{0x00, 0x00, 0x10, 0x68, 0x03}));
}

// The read-frequency reply and the transceive broadcast carry the same digits.
TEST(RadioModel, RepliesAndBroadcastsCarrySixPairsWhereTheFrequencyNeedsThem) {
  const ReplyCase cases[] = {
      {"IC-905 on 10 368.1 MHz",
       {.address = kIc905, .frequencyHz = 10'368'100'000},
       {0xFE, 0xFE, 0xE0, 0xAC, 0x03, 0x00, 0x00, 0x10, 0x68, 0x03, 0x01, 0xFD},
       {0xFE, 0xFE, 0x00, 0xAC, 0x00, 0x00, 0x00, 0x10, 0x68, 0x03, 0x01, 0xFD}},
      {"IC-905 moved to 33, on 5 850 MHz",
       {.address = 0x33, .modelId = kIc905, .frequencyHz = 5'850'000'000},
       {0xFE, 0xFE, 0xE0, 0x33, 0x03, 0x00, 0x00, 0x00, 0x50, 0x58, 0x00, 0xFD},
       {0xFE, 0xFE, 0x00, 0x33, 0x00, 0x00, 0x00, 0x00, 0x50, 0x58, 0x00, 0xFD}},
      {"IC-9700 on 1 296.5 MHz",
       {.address = kIc9700, .frequencyHz = 1'296'500'000},
       {0xFE, 0xFE, 0xE0, 0xA2, 0x03, 0x00, 0x00, 0x50, 0x96, 0x12, 0xFD},
       {0xFE, 0xFE, 0x00, 0xA2, 0x00, 0x00, 0x00, 0x50, 0x96, 0x12, 0xFD}},
      {"IC-905 on 10 368.1 MHz with a bad digit",
       {.address = kIc905, .frequencyHz = 10'368'100'000, .badBcdDigit = true},
       {0xFE, 0xFE, 0xE0, 0xAC, 0x03, 0x00, 0x00, 0x1A, 0x68, 0x03, 0x01, 0xFD},
       {0xFE, 0xFE, 0x00, 0xAC, 0x00, 0x00, 0x00, 0x10, 0x68, 0x03, 0x01, 0xFD}},
  };
  ExpectRepliesAndBroadcasts(cases, false);
}

// CI-V 731 mode: the frequency read and the transceive broadcast carry four
// digit pairs, the lowest eight digits of a frequency that has more.
TEST(RadioModel, In731ModeRepliesAndBroadcastsCarryFourPairs) {
  const ReplyCase cases[] = {
      {"IC-7600 on 14.150 MHz",
       {.frequencyHz = 14'150'000},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0xFD},
       {0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x00, 0x15, 0x14, 0xFD}},
      {"the highest four pairs hold",
       {.frequencyHz = 99'999'999},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x99, 0x99, 0x99, 0x99, 0xFD},
       {0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x99, 0x99, 0x99, 0x99, 0xFD}},
      {"IC-705 tuned to 145.5 MHz at its front panel",
       {.address = 0xA4, .frequencyHz = 145'500'000},
       {0xFE, 0xFE, 0xE0, 0xA4, 0x03, 0x00, 0x00, 0x50, 0x45, 0xFD},
       {0xFE, 0xFE, 0x00, 0xA4, 0x00, 0x00, 0x00, 0x50, 0x45, 0xFD}},
      {"IC-905 on 10 368.1 MHz, where it would send six",
       {.address = kIc905, .frequencyHz = 10'368'100'000},
       {0xFE, 0xFE, 0xE0, 0xAC, 0x03, 0x00, 0x00, 0x10, 0x68, 0xFD},
       {0xFE, 0xFE, 0x00, 0xAC, 0x00, 0x00, 0x00, 0x10, 0x68, 0xFD}},
      {"a bad digit",
       {.frequencyHz = 14'150'000, .badBcdDigit = true},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x1A, 0x14, 0xFD},
       {0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x00, 0x15, 0x14, 0xFD}},
  };
  ExpectRepliesAndBroadcasts(cases, true);
}

// A radio set to one CI-V speed hears only a controller at that speed: at
// another, every byte reaches it as garbage and it never answers, while the
// interface unit's echo, the line itself, comes back whatever the speed. On
// Auto it follows any speed.
TEST(RadioModel, AnswersOnlyAtItsLineSpeedUnlessOnAuto) {
  const Bytes request{0xFE, 0xFE, 0x7A, 0xE0, 0x04, 0xFD, 0, 0, 0, 0, 0};
  const Bytes reply{0xFE, 0xFE, 0xE0, 0x7A, 0x04, 0x01, 0x01, 0xFD};
  const struct Case {
    const char* what;
    std::uint32_t lineSpeed;
    std::vector<std::uint32_t> controllerSpeeds;  // set in turn before the request; none: never set
    bool answers;
  } cases[] = {
      {"Auto, the controller's speed never set", 0, {}, true},
      {"Auto at 4800", 0, {4800}, true},
      {"Auto at 115200", 0, {115200}, true},
      {"9600, never set: the port starts at 9600", 9600, {}, true},
      {"115200, the controller at 115200", 115200, {115200}, true},
      {"115200, the controller at the start speed", 115200, {}, false},
      {"115200, the controller at 57600", 115200, {57600}, false},
      {"9600, the controller at 115200", 9600, {115200}, false},
      {"4800, the controller at 9600", 4800, {9600}, false},
      {"19200, the controller at 4800", 19200, {4800}, false},
      {"a search's retries: 9600, then 115200, then 19200", 19200, {9600, 115200, 19200}, true},
      {"a speed of 0 changes nothing", 115200, {115200, 0}, true},
  };
  for (const bool echo : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(echo ? "echo" : "no echo");
      RadioModel radio(RadioSettings{.echo = echo, .lineSpeed = c.lineSpeed});
      for (const std::uint32_t baud : c.controllerSpeeds) radio.SetControllerSpeed(baud);
      radio.ReceiveFromController(request, 0);
      Bytes expected = echo ? request : Bytes{};
      if (c.answers) expected.insert(expected.end(), reply.begin(), reply.end());
      EXPECT_EQ(Everything(radio), expected);
    }
  }
}

// Not hearing at the wrong speed leaves nothing behind: once the controller
// comes to the radio's speed, its next request is answered.
TEST(RadioModel, AnswersTheFirstRequestAtItsSpeedAfterOthersAtAnother) {
  RadioModel radio(RadioSettings{.echo = false, .lineSpeed = 115200});
  const Bytes request{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD};
  for (const std::uint32_t baud : {9600, 4800, 19200}) {
    radio.SetControllerSpeed(baud);
    radio.ReceiveFromController(request, 0);
  }
  EXPECT_EQ(Everything(radio), Bytes{});
  radio.SetControllerSpeed(115200);
  radio.ReceiveFromController(request, 0);
  EXPECT_EQ(Everything(radio), (Bytes{0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}));
}

// The radio's broadcasts reach a controller at another speed as garbage
// that can start no frame: all ones from a faster radio, zeros from a slower one.
TEST(RadioModel, BroadcastsReachAControllerAtAnotherSpeedAsGarbage) {
  const Bytes frequency{0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x40, 0x07, 0x07, 0x00, 0xFD};
  const Bytes mode{0xFE, 0xFE, 0x00, 0x7A, 0x01, 0x03, 0x02, 0xFD};
  const struct Case {
    const char* what;
    std::uint32_t lineSpeed, controllerSpeed;
    Bytes frequencyBroadcast, modeBroadcast;
  } cases[] = {
      {"radio at 115200, controller at 9600", 115200, 9600, Bytes(11, 0xFF), Bytes(8, 0xFF)},
      {"radio at 4800, controller at 9600", 4800, 9600, Bytes(11, 0x00), Bytes(8, 0x00)},
      {"radio at 19200, controller at 19200", 19200, 19200, frequency, mode},
      {"radio on Auto, controller at 38400", 0, 38400, frequency, mode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RadioModel radio(RadioSettings{.echo = false, .transceive = true, .lineSpeed = c.lineSpeed});
    radio.SetControllerSpeed(c.controllerSpeed);
    radio.SetFrequency(7'074'000, 0);
    EXPECT_EQ(Everything(radio), c.frequencyBroadcast);
    radio.SetMode(0x03, 0x02, 100'000);
    EXPECT_EQ(Everything(radio), c.modeBroadcast);
  }
}

// Bytes take their time at the speed the controller set: 11 bit times each
// (8N2), 9600 baud until it sets one.
TEST(RadioModel, EveryByteTakesElevenBitTimesAtTheControllersSpeed) {
  const Bytes request{0xFE, 0xFE, 0x7A, 0xE0, 0x04, 0xFD, 0, 0, 0, 0, 0};
  constexpr std::int64_t kStart = 1'000, kTurnaround = 2'000;
  const struct Case {
    std::optional<std::uint32_t> controllerSpeed;
    std::int64_t byteMicros;  // 11'000'000 / baud, whole microseconds
  } cases[] = {{std::nullopt, 1'145}, {9600, 1'145}, {4800, 2'291}, {19200, 572}, {115200, 95}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byteMicros);
    RadioModel radio(RadioSettings{.replyDelayMicros = kTurnaround});
    if (c.controllerSpeed) radio.SetControllerSpeed(*c.controllerSpeed);
    const std::int64_t done = radio.ReceiveFromController(request, kStart);
    EXPECT_EQ(done, kStart + 11 * c.byteMicros);
    EXPECT_EQ(radio.ArrivalMicrosOf(0), kStart + c.byteMicros);  // the first byte of the echo
    EXPECT_EQ(radio.ArrivalMicrosOf(10), done);
    // The reply goes out once the turnaround after the frame's end byte (the
    // sixth) is over and the echo has left the line.
    const std::int64_t replyStart = std::max(done, kStart + 6 * c.byteMicros + kTurnaround);
    EXPECT_EQ(radio.ArrivalMicrosOf(11), replyStart + c.byteMicros);
    EXPECT_EQ(radio.ArrivalMicrosOf(18), replyStart + 8 * c.byteMicros);
    EXPECT_EQ(radio.ArrivalMicrosOf(19), std::nullopt);
  }
}

// The transceiver ID request names the model whatever address the owner set:
// asked at its address it always answers; asked at 00, only with Transceive on.
TEST(RadioModel, AnswersTheTransceiverIdWithItsAddressAndItsModelsId) {
  const Bytes ng33{0xFE, 0xFE, 0xE0, 0x33, 0xFA, 0xFD};
  const RequestCase cases[] = {
      {"IC-7300 at its address",
       {.address = kIc7300},
       {0xFE, 0xFE, 0x94, 0xE0, 0x19, 0x00, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x94, 0x19, 0x00, 0x94, 0xFD}},
      {"IC-7300 at 00, Transceive on",
       {.address = kIc7300, .transceive = true},
       {0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x00, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x94, 0x19, 0x00, 0x94, 0xFD}},
      {"IC-7300 moved to 33, asked at 33",
       {.address = 0x33, .modelId = kIc7300},
       {0xFE, 0xFE, 0x33, 0xE0, 0x19, 0x00, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x33, 0x19, 0x00, 0x94, 0xFD}},
      {"IC-7300 moved to 33, asked at 00, Transceive on",
       {.address = 0x33, .modelId = kIc7300, .transceive = true},
       {0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x00, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x33, 0x19, 0x00, 0x94, 0xFD}},
      {"IC-7300 moved to 33, asked at its factory address",
       {.address = 0x33, .modelId = kIc7300, .transceive = true},
       {0xFE, 0xFE, 0x94, 0xE0, 0x19, 0x00, 0xFD},
       {}},
      {"no model ID set: the address is the ID",
       {},
       {0xFE, 0xFE, 0x7A, 0xE0, 0x19, 0x00, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x19, 0x00, 0x7A, 0xFD}},
      {"at 00, Transceive off", {.address = kIc7300}, {0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x00, 0xFD}, {}},
      {"at 00, switched off",
       {.address = kIc7300, .poweredOn = false, .transceive = true},
       {0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x00, 0xFD},
       {}},
      {"at its address, switched off",
       {.address = kIc7300, .poweredOn = false},
       {0xFE, 0xFE, 0x94, 0xE0, 0x19, 0x00, 0xFD},
       {}},
      {"another sub-command at its address",
       {.address = 0x33, .modelId = kIc7300},
       {0xFE, 0xFE, 0x33, 0xE0, 0x19, 0x01, 0xFD},
       ng33},
      {"the command without its sub-command", {.address = 0x33}, {0xFE, 0xFE, 0x33, 0xE0, 0x19, 0xFD}, ng33},
      // Nothing else sent to every station is answered, not even refused.
      {"another sub-command at 00", {.transceive = true}, {0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x01, 0xFD}, {}},
      {"read frequency at 00", {.transceive = true}, {0xFE, 0xFE, 0x00, 0xE0, 0x03, 0xFD}, {}},
      {"read mode at 00", {.transceive = true}, {0xFE, 0xFE, 0x00, 0xE0, 0x04, 0xFD}, {}},
      {"set mode LSB at 00", {.transceive = true}, {0xFE, 0xFE, 0x00, 0xE0, 0x06, 0x00, 0xFD}, {}},
      {"answering as another station",
       {.address = kIc7600, .answerAs = 0x70},
       {0xFE, 0xFE, 0x7A, 0xE0, 0x19, 0x00, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x70, 0x19, 0x00, 0x7A, 0xFD}},
  };
  ExpectReplies(cases);
}

// With its echo on, the ID request to 00 comes back first, then the answer.
TEST(RadioModel, EchoesTheBroadcastIdRequestBeforeItsAnswer) {
  RadioModel radio(RadioSettings{.address = 0x33, .modelId = kIc7300, .transceive = true});
  const Bytes request{0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x00, 0xFD};
  radio.ReceiveFromController(request, 0);
  Bytes expected = request;
  expected.insert(expected.end(), {0xFE, 0xFE, 0xE0, 0x33, 0x19, 0x00, 0x94, 0xFD});
  EXPECT_EQ(Everything(radio), expected);
}

TEST(RadioModel, AnswersItsOwnAddressRefusesUnknownCommandsIgnoresOthers) {
  const RequestCase cases[] = {
      {"read frequency",
       {},
       {0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}},
      {"read mode", {}, {0xFE, 0xFE, 0x7A, 0xE0, 0x04, 0xFD}, {0xFE, 0xFE, 0xE0, 0x7A, 0x04, 0x01, 0x01, 0xFD}},
      {"an unknown command", {}, {0xFE, 0xFE, 0x7A, 0xE0, 0x07, 0xD0, 0xFD}, {0xFE, 0xFE, 0xE0, 0x7A, 0xFA, 0xFD}},
      {"another station's read", {}, {0xFE, 0xFE, 0x6A, 0xE0, 0x03, 0xFD}, {}},
  };
  ExpectReplies(cases);
}

// What a rig-control peer sends around its mode read: the data-mode read and
// the selected VFO's mode read must be answered, the commands this radio
// lacks refused, other stations ignored.
TEST(RadioModel, AnswersTheDataModeReadAndRefusesItsOtherForms) {
  const Bytes ng{0xFE, 0xFE, 0xE0, 0x7A, 0xFA, 0xFD};
  const RequestCase cases[] = {
      {"data mode read",
       {},
       {0xFE, 0xFE, 0x7A, 0xE0, 0x1A, 0x06, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x1A, 0x06, 0x00, 0x00, 0xFD}},
      {"data mode set", {}, {0xFE, 0xFE, 0x7A, 0xE0, 0x1A, 0x06, 0x01, 0x01, 0xFD}, ng},
      {"selected VFO's mode read",
       {.mode = 0x03, .filter = 0x02},
       {0xFE, 0xFE, 0x7A, 0xE0, 0x26, 0x00, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x26, 0x00, 0x03, 0x00, 0x02, 0xFD}},
      {"unselected VFO's mode read", {}, {0xFE, 0xFE, 0x7A, 0xE0, 0x26, 0x01, 0xFD}, ng},
      {"filter width read", {}, {0xFE, 0xFE, 0x7A, 0xE0, 0x1A, 0x03, 0xFD}, ng},
      {"settings without sub-command", {}, {0xFE, 0xFE, 0x7A, 0xE0, 0x1A, 0xFD}, ng},
      {"split read", {}, {0xFE, 0xFE, 0x7A, 0xE0, 0x0F, 0xFD}, ng},
      {"power read", {}, {0xFE, 0xFE, 0x7A, 0xE0, 0x18, 0xFD}, ng},
      {"data mode read for another station", {}, {0xFE, 0xFE, 0x6A, 0xE0, 0x1A, 0x06, 0xFD}, {}},
      {"data mode read, radio off", {.poweredOn = false}, {0xFE, 0xFE, 0x7A, 0xE0, 0x1A, 0x06, 0xFD}, {}},
      {"data mode read at another address",
       {.address = 0x6A},
       {0xFE, 0xFE, 0x6A, 0xE0, 0x1A, 0x06, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x6A, 0x1A, 0x06, 0x00, 0x00, 0xFD}},
  };
  ExpectReplies(cases);
}

// Several requests in one write, as a peer's buffered writes may come: one
// answer each, in order.
TEST(RadioModel, AnswersBackToBackRequestsInOrder) {
  RadioModel radio(RadioSettings{.echo = false});
  const Bytes requests{0xFE, 0xFE, 0x7A, 0xE0, 0x04, 0xFD, 0xFE, 0xFE, 0x7A, 0xE0,
                       0x1A, 0x03, 0xFD, 0xFE, 0xFE, 0x7A, 0xE0, 0x1A, 0x06, 0xFD};
  radio.ReceiveFromController(requests, 0);
  EXPECT_EQ(Everything(radio), (Bytes{0xFE, 0xFE, 0xE0, 0x7A, 0x04, 0x01, 0x01, 0xFD,  //
                                      0xFE, 0xFE, 0xE0, 0x7A, 0xFA, 0xFD,              //
                                      0xFE, 0xFE, 0xE0, 0x7A, 0x1A, 0x06, 0x00, 0x00, 0xFD}));
}

TEST(RadioModel, EchoComesFirstAndTheReplyFollowsTheFillerBytes) {
  RadioModel radio;
  const Bytes request{0xFE, 0xFE, 0x7A, 0xE0, 0x04, 0xFD, 0, 0, 0, 0, 0};
  const std::int64_t done = radio.ReceiveFromController(request, 1'000);
  EXPECT_EQ(done, 1'000 + 11 * civ::kByteTimeMicros);
  // Nothing has arrived before the first byte is through.
  EXPECT_TRUE(radio.TakeArrived(1'000, 32).empty());
  EXPECT_EQ(radio.TakeArrived(done, 32), request);
  EXPECT_EQ(Everything(radio), (Bytes{0xFE, 0xFE, 0xE0, 0x7A, 0x04, 0x01, 0x01, 0xFD}));
}

TEST(RadioModel, FaultsShapeTheReply) {
  const Bytes request{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD};
  const RequestCase cases[] = {
      {"switched off", {.poweredOn = false}, request, {}},
      {"partial", {.replyByteLimit = 4}, request, {0xFE, 0xFE, 0xE0, 0x7A}},
      {"another station",
       {.answerAs = 0x70},
       request,
       {0xFE, 0xFE, 0xE0, 0x70, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}},
      {"bad digit", {.badBcdDigit = true}, request, {0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x1A, 0x14, 0x00, 0xFD}},
      {"noise",
       {.noiseBytes = 2},
       request,
       {0x55, 0x54, 0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}},
  };
  ExpectReplies(cases);
}

// Set frequency (05): the radio answers OK and tunes, or refuses what lies
// outside its range or is not five or six pairs of decimal digits, and
// stays. With Transceive on the new frequency follows the OK to every
// station, as after a turn of the dial.
TEST(RadioModel, TakesASetFrequencyWithinItsRangeAndRefusesTheRest) {
  const auto set = [](std::uint8_t to, const Bytes& digits) {
    Bytes frame{0xFE, 0xFE, to, 0xE0, 0x05};
    for (const std::uint8_t pair : digits) frame.push_back(pair);
    frame.push_back(0xFD);
    return frame;
  };
  const auto ok = [](std::uint8_t from) { return Bytes{0xFE, 0xFE, 0xE0, from, 0xFB, 0xFD}; };
  const auto ng = [](std::uint8_t from) { return Bytes{0xFE, 0xFE, 0xE0, from, 0xFA, 0xFD}; };
  const auto joined = [](Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  constexpr std::int64_t kStays = 14'150'000;  // the settings' frequency
  const RequestCase cases[] = {
      {"IC-7600, 14.153 MHz", {}, set(kIc7600, {0x00, 0x30, 0x15, 0x14, 0x00}), ok(kIc7600), 14'153'000},
      {"six pairs where five would do",
       {},
       set(kIc7600, {0x00, 0x30, 0x15, 0x14, 0x00, 0x00}),
       ok(kIc7600),
       14'153'000},
      {"the lowest end, 30 kHz", {}, set(kIc7600, {0x00, 0x00, 0x03, 0x00, 0x00}), ok(kIc7600), 30'000},
      {"below it", {}, set(kIc7600, {0x99, 0x99, 0x02, 0x00, 0x00}), ng(kIc7600), kStays},
      {"the highest end, 60 MHz", {}, set(kIc7600, {0x00, 0x00, 0x00, 0x60, 0x00}), ok(kIc7600), 60'000'000},
      {"above it", {}, set(kIc7600, {0x01, 0x00, 0x00, 0x60, 0x00}), ng(kIc7600), kStays},
      {"0 Hz", {}, set(kIc7600, {0x00, 0x00, 0x00, 0x00, 0x00}), ng(kIc7600), kStays},
      {"a nibble that is no digit", {}, set(kIc7600, {0x00, 0x3A, 0x15, 0x14, 0x00}), ng(kIc7600), kStays},
      {"four pairs", {}, set(kIc7600, {0x00, 0x30, 0x15, 0x14}), ng(kIc7600), kStays},
      {"seven pairs", {}, set(kIc7600, {0x00, 0x30, 0x15, 0x14, 0x00, 0x00, 0x00}), ng(kIc7600), kStays},
      {"no digits", {}, set(kIc7600, {}), ng(kIc7600), kStays},
      {"IC-9700 on 23 cm",
       {.address = kIc9700},
       set(kIc9700, {0x00, 0x00, 0x50, 0x96, 0x12}),
       ok(kIc9700),
       1'296'500'000},
      {"IC-9700 on 20 m, below its 2 m band",
       {.address = kIc9700},
       set(kIc9700, {0x00, 0x30, 0x15, 0x14, 0x00}),
       ng(kIc9700),
       kStays},
      {"IC-705 on 2 m", {.address = 0xA4}, set(0xA4, {0x00, 0x00, 0x50, 0x45, 0x01}), ok(0xA4), 145'500'000},
      {"IC-905 on 3 cm, six pairs",
       {.address = kIc905},
       set(kIc905, {0x00, 0x00, 0x10, 0x68, 0x03, 0x01}),
       ok(kIc905),
       10'368'100'000},
      {"IC-905 moved to 33 keeps its range",
       {.address = 0x33, .modelId = kIc905},
       set(0x33, {0x00, 0x00, 0x10, 0x68, 0x03, 0x01}),
       ok(0x33),
       10'368'100'000},
      {"IC-905 above 10.5 GHz",
       {.address = kIc905},
       set(kIc905, {0x00, 0x00, 0x00, 0x00, 0x11, 0x01}),
       ng(kIc905),
       kStays},
      {"a range set for the radio",
       {.tuningRange = FrequencyRange{1'810'000, 2'000'000}},
       set(kIc7600, {0x00, 0x30, 0x15, 0x14, 0x00}),
       ng(kIc7600),
       kStays},
      {"Transceive on: the OK, then the new frequency to every station",
       {.transceive = true},
       set(kIc7600, {0x00, 0x30, 0x15, 0x14, 0x00}),
       joined(ok(kIc7600), {0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x30, 0x15, 0x14, 0x00, 0xFD}),
       14'153'000},
      {"Transceive on, refused: no broadcast",
       {.transceive = true},
       set(kIc7600, {0x99, 0x99, 0x02, 0x00, 0x00}),
       ng(kIc7600),
       kStays},
      {"Transceive on, the OK lost: the broadcast comes all the same",
       {.transceive = true, .loseOneReplyIn = 1},
       set(kIc7600, {0x00, 0x30, 0x15, 0x14, 0x00}),
       {0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x30, 0x15, 0x14, 0x00, 0xFD},
       14'153'000},
      {"another station's address", {}, set(kIc7300, {0x00, 0x30, 0x15, 0x14, 0x00}), {}, kStays},
      {"to every station", {.transceive = true}, set(0x00, {0x00, 0x30, 0x15, 0x14, 0x00}), {}, kStays},
      {"switched off", {.poweredOn = false}, set(kIc7600, {0x00, 0x30, 0x15, 0x14, 0x00}), {}, kStays},
      // CI-V 731 mode: four pairs taken besides five and six, never above
      // what four pairs can report back.
      {"731 mode, four pairs",
       {.fourByteFrequency = true},
       set(kIc7600, {0x00, 0x30, 0x15, 0x14}),
       ok(kIc7600),
       14'153'000},
      {"731 mode, five pairs",
       {.fourByteFrequency = true},
       set(kIc7600, {0x00, 0x30, 0x15, 0x14, 0x00}),
       ok(kIc7600),
       14'153'000},
      {"731 mode, six pairs",
       {.fourByteFrequency = true},
       set(kIc7600, {0x00, 0x30, 0x15, 0x14, 0x00, 0x00}),
       ok(kIc7600),
       14'153'000},
      {"731 mode, three pairs", {.fourByteFrequency = true}, set(kIc7600, {0x00, 0x30, 0x15}), ng(kIc7600), kStays},
      {"731 mode, a nibble that is no digit",
       {.fourByteFrequency = true},
       set(kIc7600, {0x00, 0x3A, 0x15, 0x14}),
       ng(kIc7600),
       kStays},
      {"731 mode IC-705, the highest four pairs hold",
       {.address = 0xA4, .fourByteFrequency = true},
       set(0xA4, {0x99, 0x99, 0x99, 0x99}),
       ok(0xA4),
       99'999'999},
      {"731 mode IC-705 on 2 m, which four pairs cannot report",
       {.address = 0xA4, .fourByteFrequency = true},
       set(0xA4, {0x00, 0x00, 0x50, 0x45, 0x01}),
       ng(0xA4),
       kStays},
      {"731 mode, Transceive on: the new frequency goes out in four pairs",
       {.transceive = true, .fourByteFrequency = true},
       set(kIc7600, {0x00, 0x30, 0x15, 0x14}),
       joined(ok(kIc7600), {0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x30, 0x15, 0x14, 0xFD}),
       14'153'000},
  };
  ExpectReplies(cases);
}

// The frequency read after a set-frequency in the same write gives the new
// frequency: the radio has tuned before it answers the next frame.
TEST(RadioModel, ASetFrequencyTakesEffectForTheNextFrame) {
  RadioModel radio(RadioSettings{.echo = false});
  const Bytes requests{0xFE, 0xFE, 0x7A, 0xE0, 0x05, 0x00, 0x30, 0x15, 0x14,
                       0x00, 0xFD, 0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD};
  radio.ReceiveFromController(requests, 0);
  EXPECT_EQ(Everything(radio), (Bytes{0xFE, 0xFE, 0xE0, 0x7A, 0xFB, 0xFD,  //
                                      0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x30, 0x15, 0x14, 0x00, 0xFD}));
}

// A lossy line drops whole replies at random, about one in N, and never the
// echo; the same seed loses the same replies in every run.
TEST(RadioModel, LossyLineDropsAboutOneReplyInN) {
  const Bytes request{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD};
  const struct Case {
    int oneIn;
    int fewestLost, mostLost;
  } cases[] = {{0, 0, 0}, {1, 3000, 3000}, {10, 240, 360}, {500, 1, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oneIn);
    const auto lostOf = [&c, &request] {
      RadioModel radio(RadioSettings{.echo = false, .loseOneReplyIn = c.oneIn});
      std::vector<bool> lost;
      for (int i = 0; i < 3000; ++i) {
        radio.ReceiveFromController(request, i * 100'000);
        lost.push_back(Everything(radio).empty());
      }
      return lost;
    };
    const std::vector<bool> lost = lostOf();
    const auto count = std::count(lost.begin(), lost.end(), true);
    EXPECT_GE(count, c.fewestLost);
    EXPECT_LE(count, c.mostLost);
    EXPECT_EQ(lostOf(), lost);
  }
  RadioModel echoing(RadioSettings{.loseOneReplyIn = 1});
  echoing.ReceiveFromController(request, 0);
  EXPECT_EQ(Everything(echoing), request);
}

TEST(RadioModel, TransceiveBroadcastsAFrequencyChange) {
  RadioModel radio(RadioSettings{.transceive = true});
  radio.SetFrequency(7'074'000, 0);
  EXPECT_EQ(Everything(radio), (Bytes{0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x40, 0x07, 0x07, 0x00, 0xFD}));
}

// A turned dial: every step and every mode change goes out as its own whole
// frame, from the time it was made, in order; none while Transceive is off or
// the radio is switched off.
TEST(RadioModel, EveryChangeIsBroadcastWhileTransceiveIsOn) {
  constexpr std::int64_t kStepMicros = 100'000;
  const struct Change {
    std::int64_t hz;  // 0: a mode change
    std::uint8_t mode, filter;
    Bytes frame;
  } changes[] = {
      {14'150'000, 0, 0, {0xFE, 0xFE, 0x00, 0x94, 0x00, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}},
      {14'150'100, 0, 0, {0xFE, 0xFE, 0x00, 0x94, 0x00, 0x00, 0x01, 0x15, 0x14, 0x00, 0xFD}},
      {0, 0x03, 0x02, {0xFE, 0xFE, 0x00, 0x94, 0x01, 0x03, 0x02, 0xFD}},
      {14'150'200, 0, 0, {0xFE, 0xFE, 0x00, 0x94, 0x00, 0x00, 0x02, 0x15, 0x14, 0x00, 0xFD}},
      {0, 0x17, 0x01, {0xFE, 0xFE, 0x00, 0x94, 0x01, 0x17, 0x01, 0xFD}},
  };
  const struct Case {
    const char* what;
    RadioSettings settings;
    bool broadcasts;
  } cases[] = {
      {"Transceive on", {.address = kIc7300, .echo = false, .transceive = true}, true},
      {"Transceive off", {.address = kIc7300, .echo = false}, false},
      {"switched off", {.address = kIc7300, .echo = false, .poweredOn = false, .transceive = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RadioModel radio(c.settings);
    Bytes expected;
    std::int64_t now = 0;
    for (const Change& change : changes) {
      if (c.broadcasts) {
        // Nothing of this change is on the line before it was made.
        ASSERT_EQ(radio.ArrivalMicrosOf(expected.size()), std::nullopt);
        expected.insert(expected.end(), change.frame.begin(), change.frame.end());
      }
      if (change.hz != 0) {
        radio.SetFrequency(change.hz, now);
      } else {
        radio.SetMode(change.mode, change.filter, now);
      }
      if (c.broadcasts) {
        EXPECT_GT(radio.ArrivalMicrosOf(expected.size() - change.frame.size()), now);
      }
      now += kStepMicros;
    }
    EXPECT_EQ(Everything(radio), expected);
    EXPECT_EQ(radio.settings().frequencyHz, 14'150'200);
    EXPECT_EQ(radio.settings().mode, 0x17);
  }
}

// A broadcast made while a reply is on its way waits for the reply's end:
// the two frames never mix on the line.
TEST(RadioModel, ABroadcastDuringAReplyFollowsIt) {
  RadioModel radio(RadioSettings{.address = kIc7300, .echo = false, .transceive = true});
  radio.ReceiveFromController(Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD}, 0);
  radio.SetFrequency(7'074'000, 6 * civ::kByteTimeMicros + 3'000);  // the reply has begun
  EXPECT_EQ(Everything(radio), (Bytes{0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD,  //
                                      0xFE, 0xFE, 0x00, 0x94, 0x00, 0x00, 0x40, 0x07, 0x07, 0x00, 0xFD}));
}

// The unit tests' serial double hands the speed of each port state the
// program sets to the radio on that port: what a read returns follows it.
TEST(VirtualBusLineSpeed, TheRadioHearsTheSpeedOfTheLastPortStateSet) {
  const Bytes request{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD};
  const Bytes reply{0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
  const struct Case {
    const char* what;
    std::uint32_t lineSpeed;
    std::vector<std::uint32_t> portSpeeds;  // each set in turn; none: the port's speed never set
    bool answers;
  } cases[] = {
      {"radio at 115200, port never set", 115200, {}, false},
      {"radio at 115200, port at 9600", 115200, {9600}, false},
      {"radio at 115200, port at 9600 then 115200", 115200, {9600, 115200}, true},
      {"radio at 115200, port at 115200 then 9600", 115200, {115200, 9600}, false},
      {"radio on Auto, port at 4800", 0, {4800}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::VirtualBus bus;
    bus.AddRadio(3, RadioSettings{.lineSpeed = c.lineSpeed});
    const CommHandle handle = bus.CreateFileA("COM3", kGenericRead | kGenericWrite, 0, kOpenExisting, 0);
    ASSERT_NE(handle, kInvalidHandle);
    for (const std::uint32_t baud : c.portSpeeds) ASSERT_TRUE(bus.SetCommState(handle, CommState{.baudRate = baud}));
    std::uint32_t count = 0;
    ASSERT_TRUE(bus.WriteFile(handle, request.data(), static_cast<std::uint32_t>(request.size()), count));
    Bytes read(civ::kReadBufferSize);
    ASSERT_TRUE(bus.ReadFile(handle, read.data(), static_cast<std::uint32_t>(read.size()), count));
    read.resize(count);
    Bytes expected = request;  // the interface unit's echo, at any speed
    if (c.answers) expected.insert(expected.end(), reply.begin(), reply.end());
    EXPECT_EQ(read, expected);
  }
}

// Ports above COM9 are there to be added, up to COM255 and no further.
TEST(VirtualBusLineSpeed, PortsReachUpToCom255) {
  test::VirtualBus bus;
  const RadioModel& radio = bus.AddRadio(255, RadioSettings{.address = kIc7300});
  EXPECT_EQ(&bus.Radio(255), &radio);
  EXPECT_TRUE(bus.Port(255).exists);
  EXPECT_FALSE(bus.Port(10).exists);
  EXPECT_THROW(bus.Port(256), std::out_of_range);
  EXPECT_THROW(bus.Port(0), std::out_of_range);
}

}  // namespace
}  // namespace pcat::sim
