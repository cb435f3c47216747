// The frame reader against any 32 bytes a read may bring: no byte outside
// the read is looked at, every frame it gives stands whole in the bytes,
// and the labels change only by a whole frame of the radio, found here by a
// plain search of the bytes that shares nothing with the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "ProgramUnderTest.h"
#include "app/PollCycle.h"
#include "export/ExportFile.h"
#include "link/CivFrames.h"

namespace pcat::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool Contains(std::span<const std::uint8_t> bytes, const Bytes& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

Bytes WholeFrame(const CivFrame& frame) {
  Bytes bytes{civ::kPreamble, civ::kPreamble, frame.to, frame.from, frame.command};
  bytes.insert(bytes.end(), frame.data.begin(), frame.data.end());
  bytes.push_back(civ::kEndOfMessage);
  return bytes;
}

bool IsBcd(std::uint8_t pair) { return (pair >> 4) <= 9 && (pair & 0x0F) <= 9; }

Text LabelOfPairs(std::span<const std::uint8_t> pairs) {
  long long hz = 0;
  for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) hz = hz * 100 + (*pair >> 4) * 10 + (*pair & 0x0F);
  char label[32];
  std::snprintf(label, sizeof label, "%03lld.%03lld,%03lld", hz / 1'000'000, hz / 1000 % 1000, hz % 1000);
  return label;
}

// The labels a frequency report of the radio at `address` somewhere in the
// bytes would show: FE FE, E0 and 03 or 00 and 00, the address, four, five or six
// BCD pairs, FD.
std::vector<Text> FrequencyLabelsReported(std::span<const std::uint8_t> bytes, std::uint8_t address) {
  std::vector<Text> labels;
  for (std::size_t at = 0; at + 5 <= bytes.size(); ++at) {
    const bool reply = bytes[at + 2] == civ::kControllerAddress && bytes[at + 4] == civ::kCmdReadFrequency;
    const bool broadcast = bytes[at + 2] == civ::kBroadcastAddress && bytes[at + 4] == civ::kCmdTransceiveFrequency;
    if (bytes[at] != civ::kPreamble || bytes[at + 1] != civ::kPreamble || bytes[at + 3] != address) continue;
    if (!reply && !broadcast) continue;
    for (const std::size_t pairs : {4u, 5u, 6u}) {
      if (at + 5 + pairs >= bytes.size() || bytes[at + 5 + pairs] != civ::kEndOfMessage) continue;
      const auto digits = bytes.subspan(at + 5, pairs);
      if (std::all_of(digits.begin(), digits.end(), IsBcd)) labels.push_back(LabelOfPairs(digits));
    }
  }
  return labels;
}

// Whether a mode report of the radio stands somewhere in the bytes.
bool ModeReported(std::span<const std::uint8_t> bytes, std::uint8_t address) {
  for (std::size_t at = 0; at + 6 <= bytes.size(); ++at) {
    const bool reply = bytes[at + 2] == civ::kControllerAddress && bytes[at + 4] == civ::kCmdReadMode;
    const bool broadcast = bytes[at + 2] == civ::kBroadcastAddress && bytes[at + 4] == civ::kCmdTransceiveMode;
    if (bytes[at] != civ::kPreamble || bytes[at + 1] != civ::kPreamble || bytes[at + 3] != address) continue;
    if (!reply && !broadcast) continue;
    const bool endsAfterOne = bytes[at + 6] == civ::kEndOfMessage;
    const bool endsAfterTwo = at + 7 < bytes.size() && bytes[at + 7] == civ::kEndOfMessage;
    if (endsAfterOne || endsAfterTwo) return true;
  }
  return false;
}

}  // namespace
}  // namespace pcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pcat;
  if (size < 1) return 0;
  // The first byte picks the radio's address; at most 32 bytes follow, as one read brings.
  const std::uint8_t address = data[0];
  const std::size_t count = std::min<std::size_t>(size - 1, civ::kReadBufferSize);
  // A copy of exactly the bytes read: the sanitizer stops any look past them.
  const std::vector<std::uint8_t> read(data + 1, data + 1 + count);

  for (const CivFrame& frame : SplitFrames(read)) {
    fuzz::Require(fuzz::Contains(read, fuzz::WholeFrame(frame)), "a frame stands whole in the bytes");
    fuzz::Require(std::find(frame.data.begin(), frame.data.end(), civ::kCollision) == frame.data.end(),
                  "no collision byte in a frame");
  }

  // Taking reports touches no file: no program directory is needed.
  test::VirtualBus bus;
  test::RecordingUi ui;
  AppState app(bus, ui, {});
  app.selection.radioAddress = address;
  std::copy(read.begin(), read.end(), app.link.received.begin());
  app.link.receivedCount = static_cast<int>(read.size());
  for (const std::uint8_t asked : {civ::kCmdReadFrequency, civ::kCmdReadMode})
    TakeRadioReports(ReceivedBytes(app.link), app.selection.radioAddress, asked, app.reading, app.ui);

  fuzz::Require(fuzz::IsFrequencyLabel(ui.frequencyLabel), "frequency label shape");
  fuzz::Require(fuzz::IsModeLabel(ui.modeLabel), "mode label from the table");
  fuzz::Require(fuzz::IsExportFrequencyText(ExportFrequencyDigits(app.reading)), "export frequency shape");
  if (ui.frequencyLabel != "000.000,000") {
    const auto reported = fuzz::FrequencyLabelsReported(read, address);
    fuzz::Require(std::find(reported.begin(), reported.end(), ui.frequencyLabel) != reported.end(),
                  "a frequency shown only from a whole frame of the radio");
  }
  if (ui.modeLabel != "Mode") fuzz::Require(fuzz::ModeReported(read, address), "a mode shown only from the radio");
  return 0;
}
