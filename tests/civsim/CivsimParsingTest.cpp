// What civsim reads: its command line (with the fault options) and the
// control lines that turn the radio's knobs while it runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ControlLines.h"
#include "Options.h"
#include "RadioModel.h"
#include "Tables.h"
#include "core/CivProtocol.h"
#include "core/KnownModels.h"
#include "link/SerialLink.h"

namespace pcat::civsim {
namespace {

using Outcome = ParsedCommandLine::Outcome;
using Args = std::vector<std::string_view>;

// Every setting as one line, so a mismatch shows which field went wrong and a
// case also catches an option that changes more than it should.
std::string Describe(const sim::RadioSettings& s) {
  char answerAs[8] = "none";
  if (s.answerAs) std::snprintf(answerAs, sizeof answerAs, "%02X", *s.answerAs);
  char modelId[8] = "none";
  if (s.modelId) std::snprintf(modelId, sizeof modelId, "%02X", *s.modelId);
  char text[320];
  std::snprintf(text, sizeof text,
                "address=%02X id=%s hz=%lld mode=%u filter=%u echo=%d on=%d delay_us=%lld limit=%d answer_as=%s "
                "noise=%d bad_bcd=%d transceive=%d lose=%d baud=%u civ731=%d",
                s.address, modelId, static_cast<long long>(s.frequencyHz), s.mode, s.filter, s.echo, s.poweredOn,
                static_cast<long long>(s.replyDelayMicros), s.replyByteLimit, answerAs, s.noiseBytes, s.badBcdDigit,
                s.transceive, s.loseOneReplyIn, s.lineSpeed, s.fourByteFrequency);
  return text;
}

std::string Describe(const Options& o) {
  return Describe(o.radio) + " pace=" + std::to_string(o.pace) + " verbose=" + std::to_string(o.verbose) +
         " link=" + o.linkPath + " control=" + o.controlPath;
}

std::string Joined(const Args& args) {
  std::string text;
  for (const auto arg : args) text += std::string(text.empty() ? "" : " ") + std::string(arg);
  return text;
}

TEST(CivsimOptions, ValidCommandLinesGiveTheirSettings) {
  struct Case {
    Args args;
    Options expected;
  } cases[] = {
      {{}, {}},
      // A model gives its factory address and reports it as its ID.
      {{"--model", "IC7800"}, {.radio = {.address = 0x6A, .modelId = 0x6A}}},
      {{"--model", "ic-756pro2"}, {.radio = {.address = 0x64, .modelId = 0x64}}},
      // The first pass's IC706MK2 (48) wins over the second pass's (4E).
      {{"--model", "IC-706MK2"}, {.radio = {.address = 0x48, .modelId = 0x48}}},
      {{"--model", "IC7300"}, {.radio = {.address = 0x94, .modelId = 0x94}}},
      {{"--model", "ic-7610"}, {.radio = {.address = 0x98, .modelId = 0x98}}},
      {{"--model", "IC705"}, {.radio = {.address = 0xA4, .modelId = 0xA4}}},
      {{"--model", "IC-9700"}, {.radio = {.address = 0xA2, .modelId = 0xA2}}},
      {{"--model", "IC905"}, {.radio = {.address = 0xAC, .modelId = 0xAC}}},
      // IC7300 must not be taken for IC7300MK2, nor IC706MK2 for IC706MK2G.
      {{"--model", "IC7300MK2"}, {.radio = {.address = 0xB6, .modelId = 0xB6}}},
      {{"--model", "ic706mk2g"}, {.radio = {.address = 0x58, .modelId = 0x58}}},
      {{"--model", "ICR8600"}, {.radio = {.address = 0x96, .modelId = 0x96}}},
      // IC756PRO must not be taken for IC756PRO2 or IC756PRO3, nor they for it.
      {{"--model", "ic756pro"}, {.radio = {.address = 0x5C, .modelId = 0x5C}}},
      // An address alone: the radio reports it as its ID.
      {{"--address", "6e"}, {.radio = {.address = 0x6E}}},
      {{"--address", "0x01"}, {.radio = {.address = 0x01}}},
      {{"--address", "DF"}, {.radio = {.address = 0xDF}}},
      // A changed address answers, the model's ID is reported, whichever option comes first.
      {{"--model", "IC7000", "--address", "5C"}, {.radio = {.address = 0x5C, .modelId = 0x70}}},
      {{"--model", "IC7300", "--address", "33"}, {.radio = {.address = 0x33, .modelId = 0x94}}},
      {{"--address", "33", "--model", "IC7300"}, {.radio = {.address = 0x33, .modelId = 0x94}}},
      {{"--address", "33", "--model", "IC7600", "--model", "IC7300"}, {.radio = {.address = 0x33, .modelId = 0x94}}},
      {{"--address", "33", "--id", "ac"}, {.radio = {.address = 0x33, .modelId = 0xAC}}},
      {{"--model", "IC7300", "--id", "0x01"}, {.radio = {.address = 0x94, .modelId = 0x01}}},
      {{"--freq", "7074000", "--mode", "3", "--filter", "2"},
       {.radio = {.frequencyHz = 7'074'000, .mode = 3, .filter = 2}}},
      {{"--freq", "9999999999"}, {.radio = {.frequencyHz = 9'999'999'999}}},
      // Six digit pairs carry eleven and twelve digits.
      {{"--model", "IC905", "--freq", "10368100000"},
       {.radio = {.address = 0xAC, .modelId = 0xAC, .frequencyHz = 10'368'100'000}}},
      {{"--freq", "999999999999"}, {.radio = {.frequencyHz = 999'999'999'999}}},
      {{"--off", "--no-echo", "--no-pace"}, {.radio = {.echo = false, .poweredOn = false}, .pace = false}},
      // A USB port on the factory settings.
      {{"--usb"}, {.radio = {.echo = false, .transceive = true}}},
      {{"--model", "IC7300", "--usb"},
       {.radio = {.address = 0x94, .modelId = 0x94, .echo = false, .transceive = true}}},
      {{"--usb", "--echo", "1"}, {.radio = {.transceive = true}}},
      {{"--reply-delay", "50", "--partial", "7", "--noise", "64"},
       {.radio = {.replyDelayMicros = 50'000, .replyByteLimit = 7, .noiseBytes = 64}}},
      {{"--answer-as", "6a", "--bad-bcd", "--transceive"},
       {.radio = {.answerAs = 0x6A, .badBcdDigit = true, .transceive = true}}},
      {{"--echo", "0"}, {.radio = {.echo = false}}},
      {{"--link", "/tmp/p/dosdevices/com3", "--control", "-", "-v"},
       {.verbose = true, .linkPath = "/tmp/p/dosdevices/com3", .controlPath = "-"}},
      // A radio set to one CI-V speed, every one its menu offers; CI-V 731 mode.
      {{"--baud", "300"}, {.radio = {.lineSpeed = 300}}},
      {{"--baud", "1200"}, {.radio = {.lineSpeed = 1200}}},
      {{"--baud", "4800"}, {.radio = {.lineSpeed = 4800}}},
      {{"--baud", "9600"}, {.radio = {.lineSpeed = 9600}}},
      {{"--baud", "19200"}, {.radio = {.lineSpeed = 19200}}},
      {{"--baud", "38400"}, {.radio = {.lineSpeed = 38400}}},
      {{"--baud=57600"}, {.radio = {.lineSpeed = 57600}}},
      {{"--baud", "115200"}, {.radio = {.lineSpeed = 115200}}},
      {{"--civ731"}, {.radio = {.fourByteFrequency = true}}},
      {{"--model", "IC705", "--civ731", "--baud", "19200", "--usb"},
       {.radio = {.address = 0xA4,
                  .modelId = 0xA4,
                  .echo = false,
                  .transceive = true,
                  .lineSpeed = 19200,
                  .fourByteFrequency = true}}},
      // getopt_long's other spellings: a value after '=', a long name cut
      // short while it fits one option, and "--" ending the options.
      {{"--freq=7074000", "--noise=3", "--addr", "6A", "--"},
       {.radio = {.address = 0x6A, .frequencyHz = 7'074'000, .noiseBytes = 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.outcome, Outcome::Run);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(Describe(parsed.options), Describe(c.expected));
  }
}

TEST(CivsimOptions, InvalidCommandLinesAreRejectedWithTheReason) {
  struct Case {
    Args args;
    std::string_view error;
  } cases[] = {
      {{"--address", "7G"}, "bad address 7G"},
      {{"--address", "0x"}, "bad address 0x"},
      {{"--address", "00"}, "bad address 00"},
      {{"--address", "E0"}, "bad address E0"},  // the controller's, and above it the frame bytes
      {{"--address", "17A"}, "bad address 17A"},
      {{"--model", "IC9800"}, "unknown model IC9800"},
      {{"--model", "IC7300MK"}, "unknown model IC7300MK"},
      {{"--model"}, "--model needs NAME"},
      {{"--id", "E0"}, "bad ID E0"},
      {{"--id", "00"}, "bad ID 00"},
      {{"--id", "IC7300"}, "bad ID IC7300"},
      {{"--id"}, "--id needs HEX"},
      {{"--usb=1"}, "--usb takes no value"},
      {{"--freq", "1000000000000"}, "bad frequency 1000000000000"},  // thirteen digits fit no frame
      {{"--freq", "-1"}, "bad frequency -1"},
      {{"--freq", "14.074"}, "bad frequency 14.074"},
      {{"--freq", "--off"}, "bad frequency --off"},
      {{"--freq"}, "--freq needs HZ"},
      {{"--mode", "256"}, "bad number 256"},
      {{"--noise"}, "--noise needs N"},
      {{"--noise", "65"}, "bad value for --noise: 65"},
      {{"--reply-delay", "2ms"}, "bad value for --reply-delay: 2ms"},
      {{"--answer-as", "E1"}, "bad value for --answer-as: E1"},
      {{"--echo", "yes"}, "bad value for --echo: yes"},
      {{"--bad-bcd", "1"}, "unknown option 1"},  // an on/off fault takes no value
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x"},
      {{"IC7600"}, "unknown option IC7600"},
      {{"--freq", "7074000", "--address", "XY", "--off"}, "bad address XY"},
      {{"--off=1"}, "--off takes no value"},
      {{"--bad-bcd=1"}, "--bad-bcd takes no value"},
      {{"--no"}, "ambiguous option --no"},         // --no-pace or --no-echo
      {{"--mod", "3"}, "ambiguous option --mod"},  // --model or --mode
      {{"--", "--off"}, "unknown option --off"},
      // Only the speeds a radio's menu offers; none is Auto, not 0.
      {{"--baud", "0"}, "bad speed 0"},
      {{"--baud", "9601"}, "bad speed 9601"},
      {{"--baud", "2400"}, "bad speed 2400"},
      {{"--baud", "230400"}, "bad speed 230400"},
      {{"--baud", "-9600"}, "bad speed -9600"},
      {{"--baud", "9600.0"}, "bad speed 9600.0"},
      {{"--baud", "auto"}, "bad speed auto"},
      {{"--baud"}, "--baud needs N"},
      {{"--civ731=1"}, "--civ731 takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.outcome, Outcome::Error);
    EXPECT_EQ(parsed.error.substr(0, c.error.size()), c.error);
  }
}

// The scripts read the models from --tables: every model of both passes, in
// the order of the tries, with its entry, address and pass.
TEST(CivsimTables, ListEveryModelWithItsPass) {
  const std::string json = TablesJson();
  std::size_t previous = 0;
  for (std::size_t pass = 0; pass < std::size(kModelPasses); ++pass) {
    for (const KnownModel& model : kModelPasses[pass]) {
      const std::string row = "{\"entry\": " + std::to_string(model.entry) +
                              ", \"address\": " + std::to_string(model.address) + ", \"name\": \"" +
                              std::string(model.name) + "\", \"pass\": " + std::to_string(pass + 1) + "}";
      const std::size_t at = json.find(row);
      ASSERT_NE(at, std::string::npos) << row;
      EXPECT_GT(at, previous) << row;
      previous = at;
    }
  }
  EXPECT_NE(json.find("{\"entry\": 20, \"address\": 148, \"name\": \"IC7300\", \"pass\": 2}"), std::string::npos);
}

// The scripts build the transceiver ID request from the protocol's bytes.
TEST(CivsimTables, NameTheTransceiverIdRequest) {
  const std::string json = TablesJson();
  EXPECT_NE(json.find("\"transceiver_id\": 25, \"transceiver_id_sub\": 0"), std::string::npos) << json;
}

// The scripts build frequency frames in four, five and six digit pairs,
// start radios at the speeds --baud takes, and expect the search's speeds in
// its order and the radios without the ID command last.
TEST(CivsimTables, GiveTheFrequencyDigitPairsAndTheLineSpeeds) {
  const std::string json = TablesJson();
  EXPECT_NE(json.find("\"frequency_digit_pairs\": 5, \"long_frequency_digit_pairs\": 6, "
                      "\"short_frequency_digit_pairs\": 4"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"line_speeds\": {\"start\": 9600, \"radio\": [300, 1200, 4800, 9600, 19200, 38400, 57600, "
                      "115200], \"search\": [{\"baud\": 9600, \"asks_models_without_id\": false}, "
                      "{\"baud\": 115200, \"asks_models_without_id\": false}, "
                      "{\"baud\": 19200, \"asks_models_without_id\": true}, "
                      "{\"baud\": 38400, \"asks_models_without_id\": false}, "
                      "{\"baud\": 57600, \"asks_models_without_id\": false}, "
                      "{\"baud\": 4800, \"asks_models_without_id\": false}]}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"models_without_id\": [92, 100, 110, 80, 88, 78, 72]"), std::string::npos) << json;
}

// The scripts take from --tables the radio civsim runs as when no option
// changes it, the stop on a dead link and the configuration dialog's list.
TEST(CivsimTables, GiveTheStartRadioTheDeadLinkAndTheDialogModels) {
  const std::string json = TablesJson();
  const sim::RadioSettings start = ParseCommandLine(Args{}).options.radio;
  const KnownModel* model = ModelAtAddress(start.modelId.value_or(start.address));
  ASSERT_NE(model, nullptr);
  const std::string radio =
      "\"start_radio\": {\"model\": \"" + std::string(model->name) +
      "\", \"address\": " + std::to_string(start.address) + ", \"hz\": " + std::to_string(start.frequencyHz) +
      ", \"mode\": " + std::to_string(start.mode) + ", \"filter\": " + std::to_string(start.filter) + ", ";
  EXPECT_NE(json.find(radio), std::string::npos) << radio << "\n" << json;
  EXPECT_NE(json.find("\"dead_link\": {\"no_reply_limit\": " + std::to_string(kUnansweredReadsToStop - 1) +
                      ", \"stopping_read\": " + std::to_string(kUnansweredReadsToStop) + "}"),
            std::string::npos)
      << json;
  std::string dialog = "\"dialog_models\": [";
  for (const KnownModel& listed : kDialogModels) {
    dialog += (listed.entry == kDialogModels.front().entry ? "\"" : ", \"") + std::string(listed.name) + "\"";
  }
  EXPECT_NE(json.find(dialog + "]"), std::string::npos) << dialog << "\n" << json;
}

TEST(CivsimOptions, HelpAndTablesWinOverTheRestButNotOverAnEarlierError) {
  const struct {
    Args args;
    Outcome outcome;
  } cases[] = {
      {{"--help"}, Outcome::Help},
      {{"-h"}, Outcome::Help},
      {{"--freq", "7074000", "-h", "--frobnicate"}, Outcome::Help},
      {{"-vh"}, Outcome::Help},
      {{"--frobnicate", "--help"}, Outcome::Error},
      {{"7074000", "--help"}, Outcome::Error},  // a value without its option
      {{"--tables"}, Outcome::Tables},
      {{"--model", "IC1234", "--tables"}, Outcome::Error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    EXPECT_EQ(ParseCommandLine(c.args).outcome, c.outcome);
  }
}

// A radio on 7.074 MHz CW with filter 2, faults set, as the control lines find it.
sim::RadioSettings FaultyRadio() {
  return {.address = 0x33,
          .modelId = 0x94,
          .frequencyHz = 7'074'000,
          .mode = 3,
          .filter = 2,
          .echo = false,
          .replyDelayMicros = 50'000,
          .replyByteLimit = 3,
          .answerAs = 0x70,
          .noiseBytes = 4,
          .badBcdDigit = true,
          .loseOneReplyIn = 9,
          .lineSpeed = 19200,
          .fourByteFrequency = true};
}

TEST(CivsimControlLines, EachLineChangesTheRadioAsItSays) {
  struct Case {
    std::string_view line;
    sim::RadioSettings before;
    sim::RadioSettings after;
    bool quit = false;
  } cases[] = {
      {"freq 3573000", {}, {.frequencyHz = 3'573'000}},
      {"  freq\t28074000\r", {}, {.frequencyHz = 28'074'000}},  // a line written with CR LF
      {"freq 10368100000", {}, {.frequencyHz = 10'368'100'000}},
      {"freq 999999999999", {}, {.frequencyHz = 999'999'999'999}},
      {"mode 2", {.filter = 3}, {.mode = 2, .filter = 3}},  // the filter stays
      {"mode 0 2", {}, {.mode = 0, .filter = 2}},
      {"off", {}, {.poweredOn = false}},
      {"on", {.poweredOn = false}, {}},
      {"fault reply-delay 0", {}, {.replyDelayMicros = 0}},
      {"fault partial 6", {}, {.replyByteLimit = 6}},
      {"fault answer-as 6A", {}, {.answerAs = 0x6A}},
      {"fault answer-as none", {.answerAs = 0x6A}, {}},
      {"fault noise 3", {}, {.noiseBytes = 3}},
      {"fault echo off", {}, {.echo = false}},
      {"fault bad-bcd 1", {}, {.badBcdDigit = true}},
      {"fault transceive on", {}, {.transceive = true}},
      {"fault transceive 0", {.transceive = true}, {}},
      {"fault lose 500", {}, {.loseOneReplyIn = 500}},
      {"fault lose 0", {.loseOneReplyIn = 500}, {}},
      // Clearing the faults keeps what the operator set: address, frequency,
      // mode, power, and the CI-V settings of the radio's menu.
      {"fault clear",
       FaultyRadio(),
       {.address = 0x33,
        .modelId = 0x94,
        .frequencyHz = 7'074'000,
        .mode = 3,
        .filter = 2,
        .lineSpeed = 19200,
        .fourByteFrequency = true}},
      {"fault clear", {.poweredOn = false}, {.poweredOn = false}},
      {"quit", FaultyRadio(), FaultyRadio(), true},
      {"", FaultyRadio(), FaultyRadio()},
      {"# a comment", FaultyRadio(), FaultyRadio()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    sim::RadioModel radio(c.before);
    const ControlOutcome outcome = ApplyControlLine(c.line, radio, 0);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.quit, c.quit);
    EXPECT_EQ(Describe(radio.settings()), Describe(c.after));
  }
}

TEST(CivsimControlLines, JunkIsRejectedAndLeavesTheRadioAlone) {
  for (const std::string_view line : {
           "frequency 7074000",
           "FREQ",
           "freq",
           "freq 7 MHz",
           "freq 7.074",
           "freq -1",
           "freq 1000000000000",
           "mode",
           "mode 1 2 3",
           "mode usb",
           "mode 1 256",
           "off now",
           "quit now",
           "fault",
           "fault noise",
           "fault noise 65",
           "fault noise 1 2",
           "fault humidity 3",
           "fault clear now",
           "fault bad-bcd",
           "fault echo maybe",
           "fault answer-as E0",
       }) {
    SCOPED_TRACE(std::string(line));
    sim::RadioModel radio(FaultyRadio());
    const ControlOutcome outcome = ApplyControlLine(line, radio, 0);
    EXPECT_NE(outcome.error, "");
    EXPECT_FALSE(outcome.quit);
    EXPECT_EQ(Describe(radio.settings()), Describe(FaultyRadio()));
    EXPECT_EQ(radio.QueuedCount(), 0u);
  }
}

// With transceive on, a change at the front panel goes out on the bus from
// the moment the line was read, not from the start of the model's clock.
TEST(CivsimControlLines, ChangesAreBroadcastFromNowWhenTransceiveIsOn) {
  constexpr std::int64_t kNow = 5'000'000;
  const struct {
    std::string_view line;
    sim::RadioSettings settings;
    sim::Bytes broadcast;
  } cases[] = {
      {"freq 7074000",
       {},
       {civ::kPreamble, civ::kPreamble, civ::kBroadcastAddress, 0x7A, civ::kCmdTransceiveFrequency, 0x00, 0x40, 0x07,
        0x07, 0x00, civ::kEndOfMessage}},
      {"mode 3 2",
       {},
       {civ::kPreamble, civ::kPreamble, civ::kBroadcastAddress, 0x7A, civ::kCmdTransceiveMode, 0x03, 0x02,
        civ::kEndOfMessage}},
      {"mode 23 1",
       {.address = 0xA2},
       {civ::kPreamble, civ::kPreamble, civ::kBroadcastAddress, 0xA2, civ::kCmdTransceiveMode, 0x17, 0x01,
        civ::kEndOfMessage}},
      // An IC-905 at a changed address still sends its 10 GHz band in six digit pairs.
      {"freq 10368100000",
       {.address = 0x33, .modelId = 0xAC},
       {civ::kPreamble, civ::kPreamble, civ::kBroadcastAddress, 0x33, civ::kCmdTransceiveFrequency, 0x00, 0x00, 0x10,
        0x68, 0x03, 0x01, civ::kEndOfMessage}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    sim::RadioSettings settings = c.settings;
    settings.transceive = true;
    sim::RadioModel radio(settings);
    ASSERT_EQ(ApplyControlLine(c.line, radio, kNow).error, "");
    ASSERT_TRUE(radio.NextArrivalMicros().has_value());
    EXPECT_GE(*radio.NextArrivalMicros(), kNow);
    EXPECT_TRUE(radio.TakeArrived(kNow - 1, SIZE_MAX).empty());
    EXPECT_EQ(radio.TakeArrived(INT64_MAX, SIZE_MAX), c.broadcast);
  }
}

}  // namespace
}  // namespace pcat::civsim
