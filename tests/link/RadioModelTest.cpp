#include "RadioModel.h"

#include <gtest/gtest.h>

#include "link/CivProtocol.h"

namespace pcat::sim {
namespace {

Bytes Everything(RadioModel& radio) { return radio.TakeArrived(INT64_MAX, SIZE_MAX); }

TEST(RadioModel, FrequencyIsTenBcdDigitsLowestPairFirst) {
  EXPECT_EQ(RadioModel::EncodeFrequency(14'150'000), (Bytes{0x00, 0x00, 0x15, 0x14, 0x00}));
  EXPECT_EQ(RadioModel::EncodeFrequency(1'296'500'000), (Bytes{0x00, 0x00, 0x50, 0x96, 0x12}));
  EXPECT_EQ(RadioModel::EncodeFrequency(7'074'500), (Bytes{0x00, 0x45, 0x07, 0x07, 0x00}));
}

TEST(RadioModel, AnswersItsOwnAddressRefusesUnknownCommandsIgnoresOthers) {
  struct Case {
    Bytes request;
    Bytes reply;
  } cases[] = {
      {{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD}, {0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}},
      {{0xFE, 0xFE, 0x7A, 0xE0, 0x04, 0xFD}, {0xFE, 0xFE, 0xE0, 0x7A, 0x04, 0x01, 0x01, 0xFD}},
      {{0xFE, 0xFE, 0x7A, 0xE0, 0x07, 0xD0, 0xFD}, {0xFE, 0xFE, 0xE0, 0x7A, 0xFA, 0xFD}},
      {{0xFE, 0xFE, 0x6A, 0xE0, 0x03, 0xFD}, {}},
  };
  for (const auto& c : cases) {
    RadioModel radio(RadioSettings{.echo = false});
    radio.ReceiveFromController(c.request, 0);
    EXPECT_EQ(Everything(radio), c.reply);
  }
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
  struct Case {
    const char* what;
    RadioSettings settings;
    Bytes reply;
  } cases[] = {
      {"switched off", {.echo = false, .poweredOn = false}, {}},
      {"partial", {.echo = false, .replyByteLimit = 4}, {0xFE, 0xFE, 0xE0, 0x7A}},
      {"another station", {.echo = false, .answerAs = 0x70},
       {0xFE, 0xFE, 0xE0, 0x70, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}},
      {"bad digit", {.echo = false, .badBcdDigit = true},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x1A, 0x14, 0x00, 0xFD}},
      {"noise", {.echo = false, .noiseBytes = 2},
       {0x55, 0x54, 0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}},
  };
  for (const auto& c : cases) {
    RadioModel radio(c.settings);
    radio.ReceiveFromController(request, 0);
    EXPECT_EQ(Everything(radio), c.reply) << c.what;
  }
}

TEST(RadioModel, TransceiveBroadcastsAFrequencyChange) {
  RadioModel radio(RadioSettings{.transceive = true});
  radio.SetFrequency(7'074'000, 0);
  EXPECT_EQ(Everything(radio), (Bytes{0xFE, 0xFE, 0x00, 0x7A, 0x00, 0x00, 0x40, 0x07, 0x07, 0x00, 0xFD}));
}

}  // namespace
}  // namespace pcat::sim
