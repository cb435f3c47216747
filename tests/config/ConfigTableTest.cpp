#include "config/ConfigTable.h"

#include <gtest/gtest.h>

#include <optional>

#include "CoreFixture.h"
#include "FileSizeLimit.h"
#include "ProgramMessages.h"
#include "RecordBytes.h"

namespace pcat {
namespace {

using namespace std::string_literals;
using test::CoreFixture;
using test::ReadBytes;
using test::WriteBytes;

const Text& kReadFailed = test::kReadFailedMessage;
const Text& kWriteFailed = test::kWriteFailedMessage;

// A file of `count` records, record i holding "E<i>".
std::string NumberedRecords(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const std::string text = "E" + std::to_string(i);
    bytes += test::ConfigRecord(text);
  }
  return bytes;
}

class ConfigTableTest : public CoreFixture {};

TEST_F(ConfigTableTest, DefaultTableHoldsTheListedTexts) {
  const std::pair<int, Text> listed[] = {
      {0, "D-M V 1.0.0.0 "},   {1, "nCOM1      No "},   {2, "nCOM2      No "},   {3, "nCOM3      No "},
      {4, "nCOM4      No "},   {5, "nCOM5      No "},   {6, "nCOM6      No "},   {7, "nCOM7      No "},
      {8, "nCOM8      No "},   {9, "nCOM9      No "},   {10, "nIC7800      j"},  {11, "nIC7700      t"},
      {12, "nIC7600      z"},  {13, "nIC7400      f"},  {14, "nIC7200      v"},  {15, "nIC7000      p"},
      {16, "nIC756PRO3   n"},  {17, "nIC756PRO2   d"},  {18, "nIC756PRO    \\"}, {19, "nIC706MK2    H"},
      {127, "F01010100005  "}, {131, "0018400000011 "}, {132, "0036000000011 "}, {133, "0070500000011 "},
      {134, "0101100000011 "}, {135, "0141500000011 "}, {136, "0181000000011 "}, {137, "0211500000011 "},
      {138, "0249000000011 "}, {139, "0285000000011 "}, {140, "0505000000011 "}, {141, "1441500000011 "},
      {142, "4301500000011 "}, {143, "0150000000011 "}, {150, "014100000     "}, {151, "014100000     "},
      {152, "014100000     "}, {153, "014100000     "}, {154, "014100000     "},
  };
  app.configEntries.fill("left over");
  LoadDefaultTable(app.configEntries);

  std::array<Text, kConfigEntryCount> expected{};
  for (const auto& [index, text] : listed) expected[index] = text;
  for (int i = 0; i < kConfigEntryCount; ++i) EXPECT_EQ(app.configEntries[i], expected[i]) << "entry " << i;
}

TEST_F(ConfigTableTest, WriteThenReadGivesTheTableBackCutTo14Characters) {
  const Text fourteen = "abcdefghijklmn";
  app.configEntries[0] = fourteen;
  app.configEntries[1] = fourteen + "opqrst";  // written as its first 14 characters
  app.configEntries[2] = Text("\0x\xFF", 3);
  app.configEntries[3] = Cp1251FromUtf8("Привет");
  app.configEntries[159] = "last";
  SaveConfigFile(app.configEntries, app.ui, app.programDir);

  const std::string bytes = ReadBytes(ConfigFile());
  ASSERT_EQ(bytes.size(), 3200u);
  EXPECT_EQ(bytes.substr(0, 20), test::ConfigRecord(fourteen));
  EXPECT_EQ(bytes.substr(20, 20), test::ConfigRecord(fourteen));
  EXPECT_EQ(bytes.substr(40, 20), test::ConfigRecord(Text("\0x\xFF", 3)));
  EXPECT_EQ(bytes.substr(80, 20), std::string(20, '\0'));  // an empty entry
  EXPECT_EQ(bytes.substr(3180, 20), test::ConfigRecord("last"));
  EXPECT_TRUE(ui.errorBoxes.empty());

  const auto written = app.configEntries;
  app.configEntries.fill("stale");
  ASSERT_EQ(LoadConfigFile(app.configEntries, app.ui, app.programDir), ConfigFileLoad::kLoaded);
  for (int i = 0; i < kConfigEntryCount; ++i) {
    EXPECT_EQ(app.configEntries[i], LeftText(written[i], 14)) << "entry " << i;
  }
  EXPECT_TRUE(bus.opens.empty());  // a file present: no search
}

TEST_F(ConfigTableTest, ReaderTakesLengthBytesUpToTheRecordsEnd) {
  struct Case {
    const char* what;
    std::string record;
    Text entry;
  } cases[] = {
      {"length 0, bytes after it ignored", "\0garbage"s, ""},
      {"length 5, bytes after it ignored", "\x05hello-and-more", "hello"},
      {"length 19",
       "\x13"
       "0123456789abcdefghi",
       "0123456789abcdefghi"},
      {"length 25 cut to the record",
       "\x19"
       "0123456789abcdefghi",
       "0123456789abcdefghi"},
      {"length 255 cut to the record",
       "\xFF"
       "0123456789abcdefghi",
       "0123456789abcdefghi"},
  };
  for (const Case& c : cases) {
    std::string bytes = NumberedRecords(kConfigEntryCount);
    bytes.replace(20, 20, test::ConfigRecordBytes(c.record));
    WriteBytes(ConfigFile(), bytes);
    EXPECT_EQ(LoadConfigFile(app.configEntries, app.ui, app.programDir), ConfigFileLoad::kLoaded) << c.what;
    EXPECT_EQ(app.configEntries[1], c.entry) << c.what;
    // The next record is read from its own place.
    EXPECT_EQ(app.configEntries[2], "E2") << c.what;
  }
  EXPECT_TRUE(ui.errorBoxes.empty());
}

TEST_F(ConfigTableTest, BytesPastTheLastRecordAreIgnored) {
  WriteBytes(ConfigFile(), NumberedRecords(kConfigEntryCount) + test::ConfigRecord("extra"));
  ASSERT_EQ(LoadConfigFile(app.configEntries, app.ui, app.programDir), ConfigFileLoad::kLoaded);
  EXPECT_EQ(app.configEntries[159], "E159");
  EXPECT_EQ(ui.quitRequests, 0);
}

TEST_F(ConfigTableTest, ShortFileStopsTheProgramAfterTheRecordsItHolds) {
  const std::string bytes = NumberedRecords(kConfigEntryCount).substr(0, 3199);
  WriteBytes(ConfigFile(), bytes);
  app.configEntries[159] = "stale";

  EXPECT_EQ(LoadConfigFile(app.configEntries, app.ui, app.programDir), ConfigFileLoad::kFailed);
  EXPECT_EQ(app.configEntries[0], "E0");
  EXPECT_EQ(app.configEntries[158], "E158");
  EXPECT_EQ(app.configEntries[159], "");
  EXPECT_FALSE(FileExists(ConfigFile()));
  EXPECT_EQ(ui.errorBoxes, std::vector<Text>{kReadFailed});
  EXPECT_EQ(ui.quitRequests, 1);
  EXPECT_TRUE(bus.opens.empty());  // no search on this path
}

// The reader only reads: a file the user may not write is read as any other,
// left as it is, and the start-up goes on.
TEST_F(ConfigTableTest, FileThatCannotBeWrittenIsStillRead) {
  struct Case {
    const char* what;
    bool heldByAnotherProgram;  // otherwise marked read-only
  } cases[] = {
      {"marked read-only", false},
      {"held by another program without write sharing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    const std::string bytes = NumberedRecords(kConfigEntryCount);
    WriteBytes(p.ConfigFile(), bytes);
    std::optional<test::HeldByAnotherProgram> held;
    if (c.heldByAnotherProgram) {
      held.emplace(p.ConfigFile());
    } else {
      test::MakeReadOnly(p.ConfigFile());
    }

    EXPECT_EQ(LoadConfigFile(p.app.configEntries, p.app.ui, p.app.programDir), ConfigFileLoad::kLoaded);
    EXPECT_EQ(p.app.configEntries[0], "E0");
    EXPECT_EQ(p.app.configEntries[159], "E159");
    EXPECT_EQ(ReadBytes(p.ConfigFile()), bytes);
    EXPECT_TRUE(p.ui.errorBoxes.empty());
    EXPECT_EQ(p.ui.quitRequests, 0);
    EXPECT_TRUE(p.bus.opens.empty()) << "no search";
  }
}

// A file that cannot be written shows the writer's box, and the program goes
// on with the table in memory. The deletion that follows fails as well, as on
// Windows: a file held by another program without delete sharing, or marked
// read-only, stays as it was, without a further word.
TEST_F(ConfigTableTest, WriterFailureShowsItsBoxAndTheProgramGoesOn) {
  struct Case {
    const char* what;
    bool heldByAnotherProgram;  // otherwise marked read-only
  } cases[] = {
      {"held by another program without write or delete sharing", true},
      {"marked read-only", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    WriteBytes(p.ConfigFile(), "old");
    std::optional<test::HeldByAnotherProgram> held;
    if (c.heldByAnotherProgram) {
      held.emplace(p.ConfigFile());
    } else {
      test::MakeReadOnly(p.ConfigFile());
    }
    LoadDefaultTable(p.app.configEntries);

    SaveConfigFile(p.app.configEntries, p.app.ui, p.app.programDir);

    EXPECT_EQ(p.ui.errorBoxes, std::vector<Text>{kWriteFailed});
    EXPECT_EQ(p.ui.quitRequests, 0);
    ASSERT_TRUE(FileExists(p.ConfigFile())) << "not deleted";
    EXPECT_EQ(ReadBytes(p.ConfigFile()), "old") << "not rewritten";
    EXPECT_EQ(p.app.configEntries[0], "D-M V 1.0.0.0 ");  // the table in memory stays
  }
}

// A disk that fills up part-way through the file: the first records are
// written, the rest fail. The writer's box shows and the cut file is deleted,
// so that the next start searches instead of reading half a table. The
// deletion goes through here, unlike in the cases above, where the file was
// held or marked read-only.
TEST_F(ConfigTableTest, WriteThatFailsPartWayLeavesNoFile) {
  constexpr rlim_t kRoomOnDisk = 1000;  // of the 3 200 bytes, cutting the 51st record
  for (const bool oldFileThere : {false, true}) {
    SCOPED_TRACE(oldFileThere ? "over an old file" : "no file before");
    test::ProgramUnderTest p;
    if (oldFileThere) WriteBytes(p.ConfigFile(), "old");
    LoadDefaultTable(p.app.configEntries);

    const int boxShown = test::RunWithFileSizeLimit(kRoomOnDisk, [&p] {
      SaveConfigFile(p.app.configEntries, p.app.ui, p.app.programDir);
      return p.ui.errorBoxes == std::vector<Text>{kWriteFailed} && p.ui.quitRequests == 0 ? 1 : 0;
    });

    EXPECT_EQ(boxShown, 1) << "the writer's box, and the program goes on";
    EXPECT_FALSE(FileExists(p.ConfigFile())) << ReadBytes(p.ConfigFile()).size() << " bytes left";
  }
}

// A missing file is reported with the table emptied; the search that
// follows is the start-up's.
TEST_F(ConfigTableTest, MissingFileLeavesTheTableEmpty) {
  bus.AddRadio(3);
  app.configEntries.fill("stale");

  EXPECT_EQ(LoadConfigFile(app.configEntries, app.ui, app.programDir), ConfigFileLoad::kNoFile);
  for (const Text& entry : app.configEntries) EXPECT_EQ(entry, "");
  EXPECT_TRUE(bus.opens.empty()) << "no search";
  EXPECT_FALSE(FileExists(ConfigFile()));
  EXPECT_TRUE(ui.errorBoxes.empty());
  EXPECT_EQ(ui.quitRequests, 0);
}

}  // namespace
}  // namespace pcat
