// The frame reader: what came back from the bus, split into whole CI-V
// frames. A reply is found by its header and end byte, wherever it stands:
// after the interface's echo, at byte 0 when nothing echoes, behind the tail
// of a reply the last read window cut off, or among the radio's broadcasts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/AppState.h"

namespace pcat {

struct CivFrame {
  std::uint8_t to = 0;
  std::uint8_t from = 0;
  std::uint8_t command = 0;
  std::vector<std::uint8_t> data;  // the bytes between the command and FD
};

// Every whole frame FE FE to from command [data] FD, in the order of arrival.
// Repeated preamble bytes count as one preamble; a frame broken off by a new
// preamble, one cut off at the end, a frame holding the collision byte FC and
// bytes outside any frame give nothing.
std::vector<CivFrame> SplitFrames(std::span<const std::uint8_t> bytes);

// True when the bytes end inside a frame whose sender is `address`: a reply
// under way that the read window cut off.
bool EndsInFrameFrom(std::span<const std::uint8_t> bytes, std::uint8_t address);

// The bytes the last exchange or probe read brought.
std::span<const std::uint8_t> ReceivedBytes(const AppState& app);

// A frame the radio at `address` sent, to whatever station.
bool IsFromRadio(const CivFrame& frame, std::uint8_t address);

// The radio's answer to this controller: sent by `address` to E0.
bool IsAnswerFrom(const CivFrame& frame, std::uint8_t address);

}  // namespace pcat
