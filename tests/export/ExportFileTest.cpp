#include "export/ExportFile.h"

#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "app/MainWindowLogic.h"
#include "core/SharedFile.h"
#include "link/PollCycle.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

using namespace std::string_literals;
using test::CoreFixture;

const std::string kHead = "\x53\x54\x46\x52\x49\x4D\0\0\0\0\0\x43\0\0\0\0"s;
const std::string kFifteenZeros(15, '\0');

class ExportFileTest : public CoreFixture {};

TEST_F(ExportFileTest, RecordBytesForEachFieldForm) {
  struct Case {
    Text freqText;
    std::uint8_t modeChar, filterChar;
    std::string expected;
    std::size_t size;
  } cases[] = {
      {"14150", '1', '1', kHead + "\x0A" + kFifteenZeros + "14.150_11\0\x1A"s, 43},
      {"", 0, 0, kHead + "\x05" + kFifteenZeros + ".\x5F\0\0\0\x1A"s, 38},
      {"7074", '0', '2', kHead + "\x09" + kFifteenZeros + "7.074_02\0\x1A"s, 42},
      {"145500", '5', '1', kHead + "\x0B" + kFifteenZeros + "145.500_51\0\x1A"s, 44},
      {"136", '3', '1', kHead + "\x08" + kFifteenZeros + ".136_31\0\x1A"s, 41},
      {"78", '3', '1', kHead + "\x05" + kFifteenZeros + "._31\0\x1A"s, 38},
      {"00141A0000", '1', '3', kHead + "\x0F" + kFifteenZeros + "00141A0.000_13\0\x1A"s, 48},
  };
  for (const auto& c : cases) {
    AppState state(bus, ui, dir.path());
    state.FreqText = c.freqText;
    state.ModeChar = c.modeChar;
    state.FilterChar = c.filterChar;
    WriteExportFile(state);
    const std::string written = test::ReadBytes(ExportFile());
    EXPECT_EQ(written, c.expected) << c.freqText;
    EXPECT_EQ(written.size(), c.size) << c.freqText;
  }
}

TEST_F(ExportFileTest, SameKeyLeavesTheFileUntouched) {
  app.FreqText = "14150";
  app.ModeChar = '1';
  app.FilterChar = '1';
  WriteExportFile(app);
  // Mark the file as old and overwrite its content: an untouched file keeps both.
  test::WriteBytes(ExportFile(), "kept");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(ExportFile(), old);
  WriteExportFile(app);
  EXPECT_EQ(std::filesystem::last_write_time(ExportFile()), old);
  EXPECT_EQ(test::ReadBytes(ExportFile()), "kept");

  app.FilterChar = '2';
  WriteExportFile(app);
  EXPECT_EQ(test::ReadBytes(ExportFile()).size(), 43u);
  EXPECT_EQ(app.LastExportKey, "14.150_12");
}

// Before the first mode digit ModeChar is 00: the key still tells the filters
// apart, byte for byte.
TEST_F(ExportFileTest, KeyComparesZeroBytesToo) {
  app.FreqText = "14150";
  app.FilterChar = '1';
  WriteExportFile(app);
  app.FilterChar = '2';
  WriteExportFile(app);
  EXPECT_EQ(test::ReadBytes(ExportFile()), kHead + "\x0A" + kFifteenZeros + "14.150_\0" "2\0\x1A"s);
}

TEST_F(ExportFileTest, ReadOnlyFileFailsAndKeepsTheOldKey) {
  test::WriteBytes(ExportFile(), "other program");
  test::MakeReadOnly(ExportFile());
  app.FreqText = "14150";
  EXPECT_THROW(WriteExportFile(app), FileIoError);
  EXPECT_EQ(app.LastExportKey, "");
  EXPECT_EQ(test::ReadBytes(ExportFile()), "other program");
}

// The export as the poll cycle drives it.
class ExportInCycleTest : public test::RunningLinkFixture {
 protected:
  void SetUp() override {
    RunningLinkFixture::SetUp();
    WriteExportFile(app);  // as at start-up
  }
};

TEST_F(ExportInCycleTest, FollowsTheRadioWhileFoxIsOn) {
  Tick();
  EXPECT_EQ(test::ReadBytes(ExportFile()), kHead + "\x0A" + kFifteenZeros + "14.150_11\0\x1A"s);
  radio.settings().frequencyHz = 7'074'000;
  radio.settings().mode = 0x00;
  Tick();
  EXPECT_EQ(test::ReadBytes(ExportFile()), kHead + "\x09" + kFifteenZeros + "7.074_01\0\x1A"s);
}

TEST_F(ExportInCycleTest, FoxOffDeletesAndFoxOnDoesNotBringItBack) {
  Tick();
  RBFoxStopClick(app);
  EXPECT_FALSE(FileExists(ExportFile()));
  ui.foxOnSelected = false;
  Tick();
  ui.foxOnSelected = true;  // Fox ON has no handler
  radio.settings().frequencyHz = 3'573'000;
  Tick();
  EXPECT_FALSE(FileExists(ExportFile()));
  EXPECT_EQ(ui.frequencyLabel, "003.573,000");
}

TEST_F(ExportInCycleTest, FoxOffLeavesAnExistingFileAlone) {
  ui.foxOnSelected = false;  // Fox OFF while another program made the file
  test::WriteBytes(ExportFile(), "another program's");
  Tick();
  EXPECT_EQ(test::ReadBytes(ExportFile()), "another program's");
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
}

TEST_F(ExportInCycleTest, NoExportWithoutTheModePass) {
  app.ReadModeEnabled = 0;
  test::WriteBytes(ExportFile(), "start-up record");
  Tick();
  EXPECT_EQ(test::ReadBytes(ExportFile()), "start-up record");
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");
}

TEST_F(ExportInCycleTest, FailingWriteStopsPollingAndReachesTheStandardErrorReport) {
  test::MakeReadOnly(ExportFile());
  Tick();
  ASSERT_EQ(ui.standardErrors.size(), 1u);
  EXPECT_EQ(app.PollEnabled, 0);
  EXPECT_EQ(ui.frequencyLabel, "014.150,000");  // decoded before the export failed
  // Polling stays off: further ticks send nothing until CAT OFF and ON.
  const std::size_t sent = bus.Port(1).written.size();
  Tick();
  EXPECT_EQ(bus.Port(1).written.size(), sent);
  RBCatStopClick(app);
  RBCatStartClick(app);
  Tick();
  EXPECT_GT(bus.Port(1).written.size(), sent);
  EXPECT_EQ(ui.standardErrors.size(), 2u);  // the same cause, tried again
}

TEST_F(ExportInCycleTest, ClosingTheWindowDeletesTheFile) {
  Tick();
  FormClose(app);
  EXPECT_FALSE(FileExists(ExportFile()));
  EXPECT_EQ(app.PollEnabled, 0);
}

}  // namespace
}  // namespace pcat
