#include "RadioModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/CivProtocol.h"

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

// What a rig-control peer sends around its mode read: the data-mode read must
// be answered, the commands this radio lacks refused, other stations ignored.
TEST(RadioModel, AnswersTheDataModeReadAndRefusesItsOtherForms) {
  const Bytes ng{0xFE, 0xFE, 0xE0, 0x7A, 0xFA, 0xFD};
  struct Case {
    const char* what;
    RadioSettings settings;
    Bytes request;
    Bytes reply;
  } cases[] = {
      {"data mode read",
       {},
       {0xFE, 0xFE, 0x7A, 0xE0, 0x1A, 0x06, 0xFD},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x1A, 0x06, 0x00, 0x00, 0xFD}},
      {"data mode set", {}, {0xFE, 0xFE, 0x7A, 0xE0, 0x1A, 0x06, 0x01, 0x01, 0xFD}, ng},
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
  for (auto& c : cases) {
    c.settings.echo = false;
    RadioModel radio(c.settings);
    radio.ReceiveFromController(c.request, 0);
    EXPECT_EQ(Everything(radio), c.reply) << c.what;
  }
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
  struct Case {
    const char* what;
    RadioSettings settings;
    Bytes reply;
  } cases[] = {
      {"switched off", {.echo = false, .poweredOn = false}, {}},
      {"partial", {.echo = false, .replyByteLimit = 4}, {0xFE, 0xFE, 0xE0, 0x7A}},
      {"another station",
       {.echo = false, .answerAs = 0x70},
       {0xFE, 0xFE, 0xE0, 0x70, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}},
      {"bad digit",
       {.echo = false, .badBcdDigit = true},
       {0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x1A, 0x14, 0x00, 0xFD}},
      {"noise",
       {.echo = false, .noiseBytes = 2},
       {0x55, 0x54, 0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD}},
  };
  for (const auto& c : cases) {
    RadioModel radio(c.settings);
    radio.ReceiveFromController(request, 0);
    EXPECT_EQ(Everything(radio), c.reply) << c.what;
  }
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

}  // namespace
}  // namespace pcat::sim
