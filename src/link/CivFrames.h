// CI-V frames both ways: the one encoder of every frame this program sends,
// the packed decimal digits frames carry, and the reader of what came back,
// split into whole frames. A reply is found by its header and end byte, wherever it stands:
// after the interface's echo, at byte 0 when nothing echoes, behind the tail
// of a reply the last read window cut off, or among the radio's broadcasts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/CivProtocol.h"
#include "text/TextHelpers.h"

namespace pcat {

struct CivFrame {
  std::uint8_t to = 0;
  std::uint8_t from = 0;
  std::uint8_t command = 0;
  std::vector<std::uint8_t> data;  // the bytes between the command and FD
};

using Frame = std::vector<std::uint8_t>;

// FE FE to E0 command [data] FD, from this controller.
Frame EncodeFrame(std::uint8_t to, std::uint8_t command, std::span<const std::uint8_t> data = {});

// `value` as `pairs` packed decimal bytes, lowest pair first; nothing when
// it needs more pairs than that.
std::optional<Frame> EncodeBcd(std::int64_t value, int pairs);
// The value of packed decimal bytes, lowest pair first; nothing when a
// half-byte is above 9.
std::optional<std::int64_t> DecodeBcd(std::span<const std::uint8_t> pairs);
// Two upper-case hexadecimal digits a byte, the last byte first: packed
// decimal bytes as they read, whatever their half-bytes hold.
Text HexDigitsHighestFirst(std::span<const std::uint8_t> bytes);

// Every whole frame FE FE to from command [data] FD, in the order of arrival.
// Repeated preamble bytes count as one preamble; a frame broken off by a new
// preamble, one cut off at the end, a frame holding the collision byte FC and
// bytes outside any frame give nothing.
std::vector<CivFrame> SplitFrames(std::span<const std::uint8_t> bytes);

// True when the bytes end inside a frame whose sender is `address`: a reply
// under way that the read window cut off.
bool EndsInFrameFrom(std::span<const std::uint8_t> bytes, std::uint8_t address);

// A frame the radio at `address` sent, to whatever station.
bool IsFromRadio(const CivFrame& frame, std::uint8_t address);

// The radio's answer to this controller: sent by `address` to E0.
bool IsAnswerFrom(const CivFrame& frame, std::uint8_t address);

}  // namespace pcat
