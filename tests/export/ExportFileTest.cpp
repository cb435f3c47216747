#include "export/ExportFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "CoreFixture.h"
#include "FileSizeLimit.h"
#include "app/MainWindowLogic.h"
#include "app/PollCycle.h"
#include "core/SharedFile.h"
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
    std::optional<std::int64_t> hz;
    Text undecodableDigits;
    std::uint8_t modeChar, filterChar;
    std::string expected;
  } cases[] = {
      {14'150'000, "", '1', '1', kHead + "\x0A" + kFifteenZeros + "14.150_11\0\x1A"s},
      {std::nullopt, "", 0, 0, kHead + "\x05" + kFifteenZeros + ".\x5F\0\0\0\x1A"s},
      {7'074'000, "", '0', '2', kHead + "\x09" + kFifteenZeros + "7.074_02\0\x1A"s},
      {145'500'000, "", '5', '1', kHead + "\x0B" + kFifteenZeros + "145.500_51\0\x1A"s},
      {136'000, "", '3', '1', kHead + "\x08" + kFifteenZeros + ".136_31\0\x1A"s},
      {78'000, "", '3', '1', kHead + "\x05" + kFifteenZeros + "._31\0\x1A"s},
      // The undecodable report's characters win over the last decoded frequency.
      {14'150'000, "00141A0000", '1', '3', kHead + "\x0F" + kFifteenZeros + "00141A0.000_13\0\x1A"s},
  };
  for (const auto& c : cases) {
    test::ProgramUnderTest p;
    p.app.reading.frequencyHz = c.hz;
    p.app.reading.undecodableDigits = c.undecodableDigits;
    p.app.reading.modeDigit = c.modeChar;
    p.app.reading.filterDigit = c.filterChar;
    WriteExportFile(p.app.programDir, p.app.reading, p.app.exportFile);
    EXPECT_EQ(test::ReadBytes(p.ExportFile()), c.expected) << ExportFrequencyDigits(p.app.reading);
  }
}

TEST_F(ExportFileTest, SameKeyLeavesTheFileUntouched) {
  app.reading.frequencyHz = 14'150'000;
  app.reading.modeDigit = '1';
  app.reading.filterDigit = '1';
  WriteExportFile(app.programDir, app.reading, app.exportFile);
  // Mark the file as old and overwrite its content: an untouched file keeps both.
  test::WriteBytes(ExportFile(), "kept");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(ExportFile(), old);
  WriteExportFile(app.programDir, app.reading, app.exportFile);
  EXPECT_EQ(std::filesystem::last_write_time(ExportFile()), old);
  EXPECT_EQ(test::ReadBytes(ExportFile()), "kept");

  app.reading.filterDigit = '2';
  WriteExportFile(app.programDir, app.reading, app.exportFile);
  EXPECT_EQ(test::ReadBytes(ExportFile()).size(), 43u);
  EXPECT_EQ(app.exportFile.lastKey, "14.150_12");
}

// Before the first mode digit modeDigit is 00: the key still tells the filters
// apart, byte for byte.
TEST_F(ExportFileTest, KeyComparesZeroBytesToo) {
  app.reading.frequencyHz = 14'150'000;
  app.reading.filterDigit = '1';
  WriteExportFile(app.programDir, app.reading, app.exportFile);
  app.reading.filterDigit = '2';
  WriteExportFile(app.programDir, app.reading, app.exportFile);
  EXPECT_EQ(test::ReadBytes(ExportFile()), kHead + "\x0A" + kFifteenZeros +
                                               "14.150_\0"
                                               "2\0\x1A"s);
}

TEST_F(ExportFileTest, ReadOnlyFileFailsAndKeepsTheOldKey) {
  test::WriteBytes(ExportFile(), "other program");
  test::MakeReadOnly(ExportFile());
  app.reading.frequencyHz = 14'150'000;
  EXPECT_THROW(WriteExportFile(app.programDir, app.reading, app.exportFile), FileIoError);
  EXPECT_EQ(app.exportFile.lastKey, "");
  EXPECT_EQ(test::ReadBytes(ExportFile()), "other program");
}

// Another program's try to open the export file for writing, made while the
// program holds it: a full disk stops the program's write with the file
// open, and the signal that comes with the failed write runs this. Only
// calls that are safe in a signal handler; the try is the one the file layer
// makes before it writes (SharedFile_posix.cpp).
char exportPathForTheOtherProgram[4096];
enum : int { kWriterShutOut = 10, kWriterGotIn, kNeverTried };
volatile sig_atomic_t otherWriter = kNeverTried;
void OtherProgramTriesToWrite(int) {
  const int fd = ::open(exportPathForTheOtherProgram, O_WRONLY | O_CLOEXEC);
  otherWriter = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? kWriterShutOut : kWriterGotIn;
  if (fd >= 0) ::close(fd);
}

// While the program holds the file to rewrite it, another program may read
// it but not write it: the reader never sees a record that two writers
// made together.
TEST_F(ExportFileTest, WhileHeldNoOtherProgramMayWriteIt) {
  const std::string path = ExportFile().string();
  ASSERT_LT(path.size(), sizeof exportPathForTheOtherProgram);
  std::strcpy(exportPathForTheOtherProgram, path.c_str());
  app.reading.frequencyHz = 14'150'000;

  const int other = test::RunWithFileSizeLimit(
      0,
      [this] {
        try {
          WriteExportFile(app.programDir, app.reading, app.exportFile);
        } catch (const FileIoError&) {
          return static_cast<int>(otherWriter);
        }
        return 0;  // the write went through: the disk was not full
      },
      OtherProgramTriesToWrite);

  EXPECT_EQ(other, kWriterShutOut);
}

// The export as the poll cycle drives it.
class ExportInCycleTest : public test::RunningLinkFixture {
 protected:
  void SetUp() override {
    RunningLinkFixture::SetUp();
    WriteExportFile(app.programDir, app.reading, app.exportFile);  // as at start-up
    test::WriteBytes(ConfigFile(), "configuration");
  }
  void Click(void (*handler)(AppState&)) {
    RunEventHandler(app, [&] { handler(app); });
  }
};

// What the Fox switch does to the file while polling goes on: the file follows
// the radio only while Fox ON is selected and the file is there.
struct FoxCase {
  const char* what;
  int foxOffClicks;
  bool otherProgramMakesTheFile;
  bool exportOnSelected;
  std::optional<std::string> fileAfter;  // none: no file
};

void PrintTo(const FoxCase& c, std::ostream* os) { *os << c.what; }

class FoxSwitchTest : public ExportInCycleTest, public ::testing::WithParamInterface<FoxCase> {};

TEST_P(FoxSwitchTest, FileFollows) {
  const FoxCase& c = GetParam();
  Tick();
  ASSERT_EQ(test::ReadBytes(ExportFile()), kHead + "\x0A" + kFifteenZeros + "14.150_11\0\x1A"s);

  for (int i = 0; i < c.foxOffClicks; ++i) Click(OnExportOff);
  if (c.otherProgramMakesTheFile) test::WriteBytes(ExportFile(), "another program's");
  ui.exportOnSelected = c.exportOnSelected;  // Fox ON has no handler
  radio.settings().frequencyHz = 7'074'000;
  radio.settings().mode = 0x00;
  Tick();

  EXPECT_EQ(FileExists(ExportFile()), c.fileAfter.has_value());
  if (c.fileAfter) {
    EXPECT_EQ(test::ReadBytes(ExportFile()), *c.fileAfter);
  }
  // Polling goes on, and only the export file is touched.
  EXPECT_EQ(ui.frequencyLabel, "007.074,000");
  EXPECT_EQ(ui.modeLabel, "LSB");
  EXPECT_TRUE(app.pollingOn);
  EXPECT_TRUE(bus.IsOpen(1));
  EXPECT_EQ(test::ReadBytes(ConfigFile()), "configuration");
  EXPECT_TRUE(ui.standardErrors.empty());
}

INSTANTIATE_TEST_SUITE_P(Switch, FoxSwitchTest,
                         ::testing::Values(FoxCase{"FoxOnFollowsTheRadio", 0, false, true,
                                                   kHead + "\x09" + kFifteenZeros + "7.074_01\0\x1A"s},
                                           FoxCase{"FoxOffDeletesTheFile", 1, false, false, std::nullopt},
                                           FoxCase{"SecondFoxOffFindsNothingToDelete", 2, false, false, std::nullopt},
                                           FoxCase{"FoxOnAfterFoxOffDoesNotBringItBack", 1, false, true, std::nullopt},
                                           FoxCase{"FoxOffLeavesAFileAnotherProgramMade", 1, true, false,
                                                   "another program's"}),
                         [](const auto& info) { return std::string(info.param.what); });

// A file the cycle cannot write ends the cycle before polling is back on: the
// toolkit's report shows, and ticks send nothing until CAT OFF and ON. Then
// the file is written again, or fails again while the cause lasts.
struct WriteFailureCase {
  const char* what;
  bool causeLasts;  // marked read-only for good; otherwise held by its reader, then let go
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.what; }

class ExportWriteFailureTest : public ExportInCycleTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(ExportWriteFailureTest, StopsPollingTillCatOn) {
  const WriteFailureCase& c = GetParam();
  std::optional<test::HeldByAnotherProgram> held;
  if (c.causeLasts) {
    test::MakeReadOnly(ExportFile());
  } else {
    held.emplace(ExportFile());
  }
  const auto sent = [&] { return bus.Port(1).written.size(); };

  Tick();
  ASSERT_EQ(ui.standardErrors.size(), 1u);
  EXPECT_FALSE(app.pollingOn);
  EXPECT_EQ(ui.frequencyLabel, "014.150,000") << "the cycle got as far as the export";
  EXPECT_EQ(app.exportFile.lastKey, "._\0\0"s) << "the start-up record's key stays";
  const std::size_t sentBefore = sent();
  Tick();
  EXPECT_EQ(sent(), sentBefore) << "no cycle until CAT is switched OFF and ON";

  held.reset();
  Click(OnCatOff);
  Click(OnCatOn);
  Tick();
  EXPECT_EQ(sent(), sentBefore + 2 * civ::kRequestFrameSize);
  EXPECT_EQ(ui.standardErrors.size(), c.causeLasts ? 2u : 1u);
  EXPECT_EQ(app.pollingOn, !c.causeLasts);
  EXPECT_EQ(test::ReadBytes(ExportFile()).size(), c.causeLasts ? 38u : 43u);
}

INSTANTIATE_TEST_SUITE_P(Causes, ExportWriteFailureTest,
                         ::testing::Values(WriteFailureCase{"HeldThenLetGo", false},
                                           WriteFailureCase{"ReadOnlyForGood", true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace pcat
