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
#include "core/ProgramFiles.h"
#include "core/Ui.h"
#include "text/TextHelpers.h"

namespace pcat {

inline constexpr int kPortCount = 9;  // COM1..COM9

struct AppState {
  AppState(CommApi& commApi, Ui& userInterface, NativePath directory)
      : comm(commApi), ui(userInterface), programDir(std::move(directory)) {}

  // What the routines work through.
  CommApi& comm;
  Ui& ui;
  NativePath programDir;  // directory of the program's executable

  // Flags, 0 or 1.
  int PollEnabled = 0;
  int CatActive = 0;
  int ReadFreqEnabled = 0;
  int ReadModeEnabled = 0;

  // Serial link. Slot n holds the handle of COMn; slot 0 is unused.
  std::array<CommHandle, kPortCount + 1> PortHandles{};
  int CatPortNo = 0;
  int PttPortNo = 0;
  Text TxFrame;
  std::array<std::uint8_t, civ::kRxBufferSize> RxBuffer{};
  int RxCount = 0;       // bytes the last read brought into RxBuffer
  int NoReplyCount = 0;  // unanswered read-frequency exchanges in a row

  // Configuration table and link selection (the dialog's selectors).
  std::array<Text, kConfigEntryCount> ConfigTable{};
  Text CBComCAT{kNoPort};
  Text CBComPTT{kNoPttPort};
  Text CBTrans{kNoModel};
  std::uint8_t CivAddress = 0;
  std::vector<Text> ListBoxCom;
  Text ProbePortName;

  // Decoded values and the export key.
  std::optional<std::int64_t> FrequencyHz;              // the radio's last frequency; none before the first
  int FrequencyDigitPairs = civ::kFrequencyDigitPairs;  // as the radio sends it: five, or six
  std::int64_t PendingTuneHz = 0;                       // wheel notches over the display, not yet sent to the radio
  Text FreqText;
  std::int64_t FreqValue = 0;
  std::uint8_t ModeChar = 0;
  std::uint8_t FilterChar = 0;
  Text LastExportKey;
};

}  // namespace pcat
