// The program's shared state: one object, owned by the program entry and
// handed to every routine. Tests build a fresh one each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/CivProtocol.h"
#include "core/CommApi.h"
#include "core/ConfigLayout.h"
#include "core/ExportFormat.h"
#include "core/ProgramFiles.h"
#include "core/Ui.h"
#include "text/TextHelpers.h"

namespace pcat {

inline constexpr int kPortCount = 9;                    // COM1..COM9, the ports with entries of their own
inline constexpr int kHighestPortNumber = 255;          // the search goes on from COM10 up to this one
inline constexpr std::uint32_t kFirstLineSpeed = 9600;  // the CI-V speed the search tries first

struct AppState {
  AppState(CommApi& commApi, Ui& userInterface, NativePath directory)
      : comm(commApi), ui(userInterface), programDir(std::move(directory)) {}

  // What the routines work through.
  CommApi& comm;
  Ui& ui;
  NativePath programDir;  // directory of the program's executable

  // Switches of the run.
  bool pollingOn = false;       // the poll timer runs a cycle at each tick
  bool catOn = false;           // the link sends; off with CAT OFF and after the fatal stop
  bool readsFrequency = false;  // the poll cycle asks for the frequency
  bool readsMode = false;       // the poll cycle asks for the mode

  // Serial link. Slot n holds the handle of COMn; slot 0 is unused.
  std::array<CommHandle, kHighestPortNumber + 1> portHandles{};
  std::uint32_t lineSpeed = kFirstLineSpeed;  // baud of every port the link opens
  int catPortNumber = 0;
  int pttPortNumber = 0;
  std::array<std::uint8_t, civ::kReadBufferSize> received{};
  int receivedCount = 0;    // bytes the last read brought into `received`
  int unansweredReads = 0;  // unanswered read-frequency exchanges in a row

  // The configuration entries and the link selection the dialog shows.
  std::array<Text, kConfigEntryCount> configEntries{};
  Text catPortName{kNoPort};
  Text pttPortName{kNoPttPort};  // "CAT", or a port name as the user picked or typed it
  Text modelName{kNoModel};
  std::uint8_t radioAddress = 0;
  std::vector<Text> foundPorts;  // ports that opened and took their settings in the last search

  // Decoded values and the export key.
  std::optional<std::int64_t> frequencyHz;              // the radio's last frequency; none before the first
  int frequencyDigitPairs = civ::kFrequencyDigitPairs;  // as the radio sends it: four, five or six
  std::int64_t pendingTuneHz = 0;                       // wheel notches over the display, not yet sent to the radio
  ExportFrequency exportFrequency;                      // the frequency as the export record carries it
  std::uint8_t modeDigit = 0;                           // the last decoded mode's code as a digit; 0 before the first
  std::uint8_t filterDigit = 0;                         // '1'..'3' of the last decoded filter; 0 before the first
  Text lastExportKey;
};

}  // namespace pcat
