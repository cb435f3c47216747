// The poll cycle and its decoders against whatever the radio's side of the
// line sends: every read of the CAT port takes its bytes from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "ProgramUnderTest.h"
#include "app/AppState.h"
#include "app/MainWindowLogic.h"
#include "export/ExportFile.h"
#include "link/SerialLink.h"

namespace pcat::fuzz {
namespace {

constexpr int kMostTicks = 64;
constexpr std::uint8_t kEchoFirst = 0x80;
constexpr std::uint8_t kCountBits = 0x3F;

// COM1 with a line whose replies come from a script. Each read takes one
// header byte: bit 7 puts the echo of the last write first, bits 0 to 5 say
// how many script bytes follow it. A read asks for 32 and gets at most that.
class ScriptedLine : public CommApi {
 public:
  explicit ScriptedLine(std::span<const std::uint8_t> script) : script_(script) {}
  bool Exhausted() const { return script_.empty(); }

  OpenTicket BeginOpen(const std::string& name, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    return name == "COM1" ? kHandle : kInvalidHandle;
  }
  std::optional<OpenResult> AwaitOpen(OpenTicket ticket, std::uint32_t) override {
    return OpenResult{ticket, ticket == kInvalidHandle ? kErrorFileNotFound : 0};
  }
  void AbandonOpen(OpenTicket) override {}
  bool SetupComm(CommHandle, std::uint32_t, std::uint32_t) override { return true; }
  bool GetCommState(CommHandle, CommState&) override { return true; }
  bool SetCommState(CommHandle, const CommState&) override { return true; }
  bool SetCommTimeouts(CommHandle, const CommTimeouts&) override { return true; }
  bool WriteFile(CommHandle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    lastWrite_.assign(data, data + count);
    written = count;
    return true;
  }
  bool ReadFile(CommHandle, std::uint8_t* data, std::uint32_t count, std::uint32_t& read) override {
    std::vector<std::uint8_t> arrived;
    if (!script_.empty()) {
      const std::uint8_t header = script_.front();
      script_ = script_.subspan(1);
      if (header & kEchoFirst) arrived = lastWrite_;
      const std::size_t n = std::min<std::size_t>(header & kCountBits, script_.size());
      arrived.insert(arrived.end(), script_.begin(), script_.begin() + static_cast<std::ptrdiff_t>(n));
      script_ = script_.subspan(n);
    }
    read = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(arrived.size()));
    std::copy_n(arrived.begin(), read, data);
    return true;
  }
  bool PurgeComm(CommHandle, std::uint32_t) override { return true; }
  bool CloseHandle(CommHandle) override { return true; }

 private:
  static constexpr CommHandle kHandle = 0x100;
  std::span<const std::uint8_t> script_;
  std::vector<std::uint8_t> lastWrite_;
};

void CheckAfterTick(const AppState& app, const test::RecordingUi& ui) {
  Require(ui.standardErrors.empty(), "no error leaves a poll cycle");
  // The cycle that stopped the link for good leaves polling off; every other
  // one re-opens the guard.
  Require(app.pollingOn == ui.errorBoxes.empty(), "every cycle but the stopping one re-opens the guard");
  Require(IsFrequencyLabel(ui.frequencyLabel), "frequency label shape");
  Require(IsModeLabel(ui.modeLabel), "mode label from the table");
  Require(IsExportFrequencyText(ExportFrequencyDigits(app.reading)), "export frequency shape");
  Require(app.reading.modeDigit == 0 || IsDigit(static_cast<char>(app.reading.modeDigit)), "modeDigit a digit");
  Require(app.reading.filterDigit == 0 || (app.reading.filterDigit >= '1' && app.reading.filterDigit <= '3'),
          "filterDigit 1 to 3");
  Require(app.link.unansweredReads >= 0 && app.link.unansweredReads < kUnansweredReadsToStop,
          "no-reply count below the stop");
  if (!ui.errorBoxes.empty()) {
    // The fatal stop: once, with both files gone and the link off.
    Require(ui.errorBoxes.size() == 1 && ui.quitRequests == 1, "one fatal stop");
    Require(!app.catOn, "the stop switches the link off");
    Require(!FileExists(test::ExportFileIn(app.programDir)), "the stop deletes the export file");
  }
}

}  // namespace
}  // namespace pcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pcat;
  const std::filesystem::path& dir = fuzz::FreshProgramDir();
  fuzz::ScriptedLine line({data, size});
  test::RecordingUi ui;
  AppState app(line, ui, dir);
  // The state the start-up leaves: IC-7600 on COM1, the start record written.
  test::StartPolling(app, "COM1");
  WriteExportFile(app.programDir, app.reading, app.exportFile);

  for (int tick = 0; tick < fuzz::kMostTicks && !line.Exhausted(); ++tick) {
    RunEventHandler(app, [&] { OnPollTimer(app); });
    fuzz::CheckAfterTick(app, ui);
  }
  const std::filesystem::path exportFile = test::ExportFileIn(dir);
  if (FileExists(exportFile)) {
    const auto bytes = std::filesystem::file_size(exportFile);
    fuzz::Require(bytes >= 38 && bytes <= 48, "export record of 38 to 48 bytes");
  }
  return 0;
}
