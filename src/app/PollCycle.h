// One poll cycle per timer tick: read frequency (03) and mode (04) from the
// transceiver, show them, and mirror them into the export file.
#pragma once

#include <optional>
#include <span>

#include "app/AppState.h"
#include "core/RadioReading.h"
#include "link/CivFrames.h"
#include "link/CivReports.h"
#include "link/SerialLink.h"

namespace pcat {

// The frequency, then the mode, from the selected radio, each shown as it
// comes; then the export file, while the export switch stands at ON and the
// file exists. A change the wheel made goes out first. False when the link
// died on the way and the program has stopped.
bool PollCycle(AppState& app);
// FE FE address E0 05, the frequency in `digitPairs` BCD pairs, FD; nothing
// when the frequency needs more pairs.
std::optional<Frame> SetFrequencyFrame(std::uint8_t address, std::int64_t hz, int digitPairs);
// Sends the change the wheel made at the display, from the radio's last
// frequency, and takes the radio's answer in one read window.
void SendFrequencyChange(SerialLink& link, std::uint8_t radioAddress, Tuning& tuning, RadioReading& reading, Ui& ui);
// Takes from what a read brought what the radio at radioAddress reported:
// its reply to the command asked, and its broadcasts of frequency and mode,
// in the order they arrived, so the last one wins.
void TakeRadioReports(std::span<const std::uint8_t> received, std::uint8_t radioAddress, std::uint8_t commandAsked,
                      RadioReading& reading, Ui& ui);

// A decoded frequency is shown and exported; an undecodable one only exported.
void TakeFrequency(RadioReading& reading, Ui& ui, std::span<const std::uint8_t> digitPairs);
// A mode is shown, and its digits go to the export where it sets them.
void TakeMode(RadioReading& reading, Ui& ui, std::span<const std::uint8_t> modeAndFilter);

}  // namespace pcat
