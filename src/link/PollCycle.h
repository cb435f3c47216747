// One poll cycle per timer tick: read frequency (03) and mode (04) from the
// transceiver, show them, and mirror them into the export file.
#pragma once

#include <optional>
#include <span>

#include "core/AppState.h"
#include "link/CivFrames.h"

namespace pcat {

void PollCycle(AppState& app);
// FE FE address E0 05, the frequency in `digitPairs` BCD pairs, FD; nothing
// when the frequency needs more pairs.
std::optional<Frame> SetFrequencyFrame(std::uint8_t address, std::int64_t hz, int digitPairs);
// Sends the change the wheel made at the display, from the radio's last
// frequency, and takes the radio's answer in one read window.
void SendFrequencyChange(AppState& app);
// Takes from the last read what the radio at radioAddress reported: its reply
// to the command asked, and its broadcasts of frequency and mode, in the
// order they arrived, so the last one wins.
void TakeRadioReports(AppState& app, std::uint8_t commandAsked);
// A frequency as packed decimal pairs, lowest first: five, or six above 10 GHz.
void DecodeFrequency(AppState& app, std::span<const std::uint8_t> digitPairs);
// A mode code, and the filter code where the frame carries one.
void DecodeMode(AppState& app, std::span<const std::uint8_t> modeAndFilter);

}  // namespace pcat
