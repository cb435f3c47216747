#include "link/CivFrames.h"

#include <algorithm>

namespace pcat {
namespace {

// to, from and command: the least a frame carries between preamble and end.
constexpr std::size_t kFrameHeaderSize = 3;

CivFrame FrameOf(std::span<const std::uint8_t> body) {
  return CivFrame{body[0], body[1], body[2], std::vector<std::uint8_t>(body.begin() + kFrameHeaderSize, body.end())};
}

bool IsWholeFrameBody(std::span<const std::uint8_t> body) {
  return body.size() >= kFrameHeaderSize && std::find(body.begin(), body.end(), civ::kCollision) == body.end();
}

// Walks the bytes frame by frame. Gives each whole frame's body (to, from,
// command, data) and, when the bytes end inside a frame, the body so far.
struct FrameScan {
  std::vector<std::span<const std::uint8_t>> bodies;
  std::span<const std::uint8_t> cutOffBody;
};

FrameScan Scan(std::span<const std::uint8_t> bytes) {
  FrameScan scan;
  const std::size_t size = bytes.size();
  std::size_t start = 0;
  while (start + 1 < size) {
    if (bytes[start] != civ::kPreamble || bytes[start + 1] != civ::kPreamble) {
      ++start;
      continue;
    }
    std::size_t bodyStart = start + 2;
    while (bodyStart < size && bytes[bodyStart] == civ::kPreamble) ++bodyStart;
    std::size_t end = bodyStart;
    while (end < size && bytes[end] != civ::kEndOfMessage && bytes[end] != civ::kPreamble) ++end;
    if (end == size) {
      scan.cutOffBody = bytes.subspan(bodyStart);  // the read window closed inside it
      break;
    }
    if (bytes[end] == civ::kPreamble) {
      start = end;  // broken off: a new frame begins here
      continue;
    }
    scan.bodies.push_back(bytes.subspan(bodyStart, end - bodyStart));
    start = end + 1;
  }
  return scan;
}

}  // namespace

Frame EncodeFrame(std::uint8_t to, std::uint8_t command, std::span<const std::uint8_t> data) {
  Frame frame{civ::kPreamble, civ::kPreamble, to, civ::kControllerAddress, command};
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(civ::kEndOfMessage);
  return frame;
}

std::optional<Frame> EncodeBcd(std::int64_t value, int pairs) {
  Frame bytes;
  for (int pair = 0; pair < pairs; ++pair) {
    bytes.push_back(static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10));
    value /= 100;
  }
  if (value != 0) return std::nullopt;
  return bytes;
}

std::optional<std::int64_t> DecodeBcd(std::span<const std::uint8_t> pairs) {
  std::int64_t value = 0;
  for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
    const int high = *pair >> 4;
    const int low = *pair & 0x0F;
    if (high > 9 || low > 9) return std::nullopt;
    value = value * 100 + high * 10 + low;
  }
  return value;
}

Text HexDigitsHighestFirst(std::span<const std::uint8_t> bytes) {
  Text digits;
  for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) digits += UpperHex(*byte, 2);
  return digits;
}

std::vector<CivFrame> SplitFrames(std::span<const std::uint8_t> bytes) {
  std::vector<CivFrame> frames;
  for (const auto body : Scan(bytes).bodies) {
    if (IsWholeFrameBody(body)) frames.push_back(FrameOf(body));
  }
  return frames;
}

bool EndsInFrameFrom(std::span<const std::uint8_t> bytes, std::uint8_t address) {
  const auto body = Scan(bytes).cutOffBody;
  return body.size() >= 2 && body[1] == address && std::find(body.begin(), body.end(), civ::kCollision) == body.end();
}

bool IsFromRadio(const CivFrame& frame, std::uint8_t address) { return frame.from == address; }

bool IsAnswerFrom(const CivFrame& frame, std::uint8_t address) {
  return frame.from == address && frame.to == civ::kControllerAddress;
}

}  // namespace pcat
