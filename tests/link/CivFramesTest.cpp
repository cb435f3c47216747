#include "link/CivFrames.h"

#include <gtest/gtest.h>

#include "RadioModel.h"

namespace pcat {
namespace {

using sim::Bytes;

// A frame as the reader gives it, written as its bytes between the preamble
// and FD: to, from, command, data.
Bytes Body(const CivFrame& frame) {
  Bytes body{frame.to, frame.from, frame.command};
  body.insert(body.end(), frame.data.begin(), frame.data.end());
  return body;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

const Bytes kEcho{0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD, 0, 0, 0, 0, 0};
const Bytes kReply{0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00, 0xFD};
const Bytes kReplyBody{0xE0, 0x7A, 0x03, 0x00, 0x00, 0x15, 0x14, 0x00};
const Bytes kBroadcast{0xFE, 0xFE, 0x00, 0x94, 0x00, 0x00, 0x00, 0x74, 0x07, 0x00, 0xFD};
const Bytes kBroadcastBody{0x00, 0x94, 0x00, 0x00, 0x00, 0x74, 0x07, 0x00};
const Bytes kEchoBody{0x7A, 0xE0, 0x03};

TEST(SplitFrames, FindsEveryWholeFrameWhereverItStands) {
  const struct Case {
    const char* what;
    Bytes line;
    std::vector<Bytes> bodies;
  } cases[] = {
      {"nothing", {}, {}},
      {"echo, then the reply at byte 11", Cat({kEcho, kReply}), {kEchoBody, kReplyBody}},
      {"no echo: the reply at byte 0", kReply, {kReplyBody}},
      {"a late reply's tail ahead of the echo", Cat({{0x00, 0xFD}, kEcho, kReply}), {kEchoBody, kReplyBody}},
      {"broadcasts around the reply",
       Cat({kBroadcast, kReply, kBroadcast}),
       {kBroadcastBody, kReplyBody, kBroadcastBody}},
      {"noise between frames", Cat({{0x55, 0x54, 0xFD, 0xFE}, kReply, {0x13}}), {kReplyBody}},
      {"repeated preamble bytes", Cat({{0xFE, 0xFE, 0xFE}, kReply}), {kReplyBody}},
      {"a reply cut off by the window", Cat({kEcho, Bytes(kReply.begin(), kReply.end() - 1)}), {kEchoBody}},
      {"a frame broken off by the next one", Cat({{0xFE, 0xFE, 0xE0, 0x7A, 0x03, 0x00}, kReply}), {kReplyBody}},
      {"a collision inside a frame", Cat({{0xFE, 0xFE, 0xE0, 0x7A, 0xFC, 0xFC, 0xFD}, kReply}), {kReplyBody}},
      {"too short for to, from and command", {0xFE, 0xFE, 0xE0, 0x7A, 0xFD}, {}},
      {"a single FE is no preamble", {0xFE, 0xE0, 0x7A, 0x03, 0xFD}, {}},
      {"a refusal", {0xFE, 0xFE, 0xE0, 0x7A, 0xFA, 0xFD}, {{0xE0, 0x7A, 0xFA}}},
      {"a six-byte frequency",
       {0xFE, 0xFE, 0xE0, 0xAC, 0x03, 0, 0, 0x10, 0x68, 0x03, 0x01, 0xFD},
       {{0xE0, 0xAC, 0x03, 0, 0, 0x10, 0x68, 0x03, 0x01}}},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> bodies;
    for (const CivFrame& frame : SplitFrames(c.line)) bodies.push_back(Body(frame));
    EXPECT_EQ(bodies, c.bodies) << c.what;
  }
}

TEST(SplitFrames, TellsTheRadioFromTheEchoAndOtherStations) {
  const auto frames = SplitFrames(Cat({kEcho, kReply, kBroadcast, {0xFE, 0xFE, 0xE1, 0x7A, 0xFB, 0xFD}}));
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_FALSE(IsFromRadio(frames[0], 0x7A));  // the echo: sent by this controller
  EXPECT_TRUE(IsAnswerFrom(frames[1], 0x7A));
  EXPECT_FALSE(IsAnswerFrom(frames[1], 0x94));
  EXPECT_TRUE(IsFromRadio(frames[2], 0x94));
  EXPECT_FALSE(IsAnswerFrom(frames[2], 0x94));  // a broadcast is not an answer
  EXPECT_TRUE(IsFromRadio(frames[3], 0x7A));
  EXPECT_FALSE(IsAnswerFrom(frames[3], 0x7A));  // to another controller
}

TEST(EncodeFrame, EveryFrameTheProgramSends) {
  struct Case {
    const char* what;
    Bytes frame, expected;
  } cases[] = {
      {"read frequency", EncodeFrame(0x7A, civ::kCmdReadFrequency), {0xFE, 0xFE, 0x7A, 0xE0, 0x03, 0xFD}},
      {"transceiver ID",
       EncodeFrame(civ::kBroadcastAddress, civ::kCmdTransceiverId, Bytes{civ::kSubTransceiverId}),
       {0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x00, 0xFD}},
      {"set frequency",
       EncodeFrame(0x94, civ::kCmdSetFrequency, Bytes{0x00, 0x10, 0x15, 0x14, 0x00}),
       {0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00, 0x10, 0x15, 0x14, 0x00, 0xFD}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.what;
}

// Packed decimal both ways: the pairs run lowest first, and a half-byte
// above 9 in either place is the undecodable case.
TEST(Bcd, PairsLowestFirstAndTheUndecodableCase) {
  struct Case {
    Bytes pairs;
    std::optional<std::int64_t> value;
  } cases[] = {
      {{0x00, 0x00, 0x15, 0x14, 0x00}, 14'150'000},
      {{0x01, 0x00, 0x50, 0x96, 0x12}, 1'296'500'001},
      {{0x00, 0x00, 0x10, 0x68, 0x03, 0x01}, 10'368'100'000},
      {{0x00, 0x10, 0x15, 0x14}, 14'151'000},
      {{0x00, 0x00, 0x1A, 0x14, 0x00}, std::nullopt},
      {{0x00, 0x00, 0xA1, 0x14, 0x00}, std::nullopt},
      {{0xFF}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeBcd(c.pairs), c.value) << ::testing::PrintToString(c.pairs);
    if (c.value) {
      EXPECT_EQ(EncodeBcd(*c.value, static_cast<int>(c.pairs.size())), c.pairs) << *c.value;
    }
  }
  EXPECT_EQ(EncodeBcd(10'000'000'000, 5), std::nullopt) << "more digits than the pairs hold";
  EXPECT_EQ(EncodeBcd(100'000'000, 4), std::nullopt);
}

TEST(HexDigitsHighestFirst, TwoPerByteLastByteFirst) {
  EXPECT_EQ(HexDigitsHighestFirst(Bytes{0x00, 0x00, 0x1A, 0x14, 0x00}), "00141A0000");
}

}  // namespace
}  // namespace pcat
