// The faults a user's line, radio and files show in the field, each driven
// from the start-up through the poll cycles on the virtual bus, with what the
// program must do and nothing else: no crash, no file touched beyond what it
// deletes, and the labels never showing a value the radio did not have.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "CoreFixture.h"
#include "ProgramMessages.h"
#include "RecordBytes.h"
#include "app/MainWindowLogic.h"
#include "config/ConfigTable.h"
#include "core/Modes.h"

namespace pcat {
namespace {

using namespace std::string_literals;

const Text& kNoReply = test::kNoReplyMessage;
const Text& kNoTransceiver = test::kNoTransceiverMessage;
const Text& kReadFailed = test::kReadFailedMessage;

constexpr std::int64_t kRadioHz = 14'150'000;

// dunmir.ini as bytes: the default table with the given entries changed.
std::string ConfigBytes(const std::map<int, Text>& changes) {
  test::VirtualBus scratchBus;
  test::RecordingUi scratchUi;
  AppState scratch(scratchBus, scratchUi, {});
  LoadDefaultTable(scratch.configEntries);
  for (const auto& [index, text] : changes) scratch.configEntries[index] = text;
  return test::ConfigFileBytes(scratch.configEntries);
}

// What a search that found the IC-7600 on COM3 alone leaves, and the file
// a user has after it.
const std::string kIc7600OnCom3 = ConfigBytes({{3, "yCOM3      CAT"}, {12, "yIC7600      z"}});

std::string ReplaceRecord(std::string bytes, int index, const std::string& record) {
  if (record.size() != kConfigRecordSize) throw std::logic_error("a record is 20 bytes");
  return bytes.replace(static_cast<std::size_t>(index) * kConfigRecordSize, kConfigRecordSize, record);
}

using test::ExportRecord;
const std::string kStartRecord = ExportRecord(".", '\0', '\0');
const std::string kLastRun = "a record from the last run";

Text FrequencyLabelOf(std::int64_t hz) {
  char label[32];
  std::snprintf(label, sizeof label, "%03lld.%03lld,%03lld", static_cast<long long>(hz / 1'000'000),
                static_cast<long long>(hz / 1000 % 1000), static_cast<long long>(hz % 1000));
  return label;
}

Text ModeLabelOf(std::uint8_t code) {
  for (const Mode& mode : kModes) {
    if (mode.code == code) return Text(mode.label);
  }
  throw std::out_of_range("no mode " + std::to_string(code));
}

// What a file holds at the end of a case.
struct FileOutcome {
  enum class Kind { Absent, AsArranged, Holds } kind;
  std::string bytes;
};
FileOutcome Absent() { return {FileOutcome::Kind::Absent, {}}; }
FileOutcome AsArranged() { return {FileOutcome::Kind::AsArranged, {}}; }
FileOutcome Holds(std::string bytes) { return {FileOutcome::Kind::Holds, std::move(bytes)}; }

struct Scene;
using Step = void (*)(Scene&);
using TickStep = void (*)(Scene&, int tick);

struct FaultCase {
  const char* name;
  // The folder as the user left it, and the radio on COM3 (none: no radio).
  std::optional<std::string> configAtStart;
  std::optional<std::string> exportAtStart;
  std::optional<sim::RadioSettings> radio;
  Step arrange;         // more ports, file marks; may be null
  TickStep beforeTick;  // what changes during the run; may be null
  int ticks;
  // What the program must have done.
  std::vector<Text> errorBoxes;
  int stopTick;  // the tick whose cycle ran the stop box; 0: the start-up; -1: none
  int standardErrors;
  int noReplyCount;  // unanswered frequency reads still counted at the end
  bool pollingAtEnd;
  Text frequencyLabel, modeLabel;
  FileOutcome config, exportFile;
};

struct Scene : test::ProgramUnderTest {
  std::optional<test::HeldByAnotherProgram> held;
  int tick = 0;
  int stopTick = -1;
  // Every value the radio on COM3 has had: the only ones a label may show.
  std::set<Text> frequencyLabels{"000.000,000"};
  std::set<Text> modeLabels{"Mode"};

  sim::RadioModel& Radio() { return bus.Radio(3); }
  void NoteRadioValues() {
    if (!bus.Port(3).radio) return;
    frequencyLabels.insert(FrequencyLabelOf(Radio().settings().frequencyHz));
    modeLabels.insert(ModeLabelOf(Radio().settings().mode));
  }
};

void ExpectFile(const std::filesystem::path& path, const FileOutcome& expected,
                const std::optional<std::string>& arranged) {
  switch (expected.kind) {
    case FileOutcome::Kind::Absent: EXPECT_FALSE(FileExists(path)) << path.filename(); return;
    case FileOutcome::Kind::AsArranged:
      ASSERT_TRUE(arranged && FileExists(path)) << path.filename();
      EXPECT_EQ(test::ReadBytes(path), *arranged) << path.filename();
      return;
    case FileOutcome::Kind::Holds:
      ASSERT_TRUE(FileExists(path)) << path.filename();
      EXPECT_EQ(test::ReadBytes(path), expected.bytes) << path.filename();
      return;
  }
}

// The dial turned and the mode switched before every third tick from the
// fifth on; with transceive on, the radio broadcasts each change unasked.
void TurnDialEveryThirdTick(Scene& s, int tick) {
  if (tick < 5 || tick % 3 != 2) return;
  s.Radio().SetFrequency(s.Radio().settings().frequencyHz + 1'000, s.bus.NowMicros());
  s.Radio().SetMode(tick % 2 == 0 ? 0x03 : 0x01, 0x02, s.bus.NowMicros());
}

// Each row: name; dunmir.ini, zuzavo.mem and the radio on COM3 at the start;
// more set-up; what changes before a tick; ticks | error boxes, the tick of
// the stop, standard error reports, unanswered reads still counted, polling
// on at the end, the two labels, and what the two files hold.
// clang-format off
const FaultCase kCases[] = {
    // The interface unit gives no echo, as a radio's own USB port on its
    // factory settings: the reply lands at byte 0 and is found there.
    {"NoEchoAtSearch", std::nullopt, kLastRun, sim::RadioSettings{.echo = false}, nullptr, nullptr, 3,
     {}, -1, 0, 0, true, "014.150,000", "USB", Holds(kIc7600OnCom3), Holds(ExportRecord("14.150", '1', '1'))},
    {"NoEchoWhilePolling", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.echo = false}, nullptr, nullptr, 30,
     {}, -1, 0, 0, true, "014.150,000", "USB", AsArranged(), Holds(ExportRecord("14.150", '1', '1'))},

    // The radio switched off.
    {"RadioOffAtFirstStart", std::nullopt, kLastRun, sim::RadioSettings{.poweredOn = false}, nullptr, nullptr, 3,
     {kNoTransceiver}, 0, 0, 0, false, "000.000,000", "Mode", Absent(), Absent()},
    {"RadioOffAtStartStopsAtTheTwentySecondRead", kIc7600OnCom3, std::nullopt,
     sim::RadioSettings{.poweredOn = false}, nullptr, nullptr, 30, {kNoReply}, 22, 0, 0, false, "000.000,000", "Mode",
     Absent(), Absent()},
    {"RadioSwitchedOffMidRun", kIc7600OnCom3, std::nullopt, sim::RadioSettings{}, nullptr,
     [](Scene& s, int tick) {
       if (tick == 6) s.Radio().settings().poweredOn = false;
     },
     40, {kNoReply}, 27, 0, 0, false, "014.150,000", "USB", Absent(), Absent()},

    // What comes back is not a clean reply. Noise ahead of a whole reply
    // leaves the reply to be found.
    {"NoiseBeforeEachReply", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.noiseBytes = 3}, nullptr, nullptr,
     30, {}, -1, 0, 0, true, "014.150,000", "USB", AsArranged(), Holds(ExportRecord("14.150", '1', '1'))},
    // The frequency reply misses its end byte; the 8-byte mode reply is whole.
    {"RepliesCutBeforeTheirEndByte", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.replyByteLimit = 10},
     nullptr, nullptr, 30, {}, -1, 0, 0, true, "000.000,000", "USB", AsArranged(),
     Holds(ExportRecord(".", '1', '1'))},
    {"RepliesCutToNothing", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.replyByteLimit = 0}, nullptr,
     nullptr, 30, {kNoReply}, 22, 0, 0, false, "000.000,000", "Mode", Absent(), Absent()},
    // Each reply straddles the end of its read: no read holds a whole reply,
    // and each ends inside a reply of the radio, which shows it alive.
    {"FrameSplitAcrossReads", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.replyDelayMicros = 68'000}, nullptr,
     nullptr, 30, {}, -1, 0, 0, true, "000.000,000", "Mode", AsArranged(), Holds(kStartRecord)},
    // The first read gets only the echo and counts; from then on each reply
    // arrives whole in the next read, which asked the other question: nothing
    // is decoded, but each read holds a frame of the radio, so no stop.
    {"ReplyLaterThanTheReadWindow", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.replyDelayMicros = 80'000},
     nullptr, nullptr, 30, {}, -1, 0, 0, true, "000.000,000", "Mode", AsArranged(), Holds(kStartRecord)},
    // Replies three cycles late arrive whole behind a later echo, and carry
    // what the radio had.
    {"ReplyLaterThanAWholeCycle", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.replyDelayMicros = 300'000},
     nullptr, nullptr, 30, {}, -1, 0, 0, true, "014.150,000", "USB", AsArranged(),
     Holds(ExportRecord("14.150", '1', '1'))},

    // The radio broadcasts dial changes between polls.
    {"TransceiveBroadcastsBetweenPolls", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.transceive = true},
     nullptr, TurnDialEveryThirdTick, 30, {}, -1, 0, 0, true, "014.159,000", "USB", AsArranged(),
     Holds(ExportRecord("14.159", '1', '2'))},

    // Another station answers the probe.
    {"AnotherStationAnswersTheProbeBeforeTheRadio", std::nullopt, std::nullopt, sim::RadioSettings{},
     [](Scene& s) { s.bus.AddRadio(1, {.frequencyHz = 7'074'000, .answerAs = 0x10}); }, nullptr, 3, {}, -1, 0,
     0, true, "014.150,000", "USB", Holds(ConfigBytes({{1, "yCOM1      No "}, {3, "yCOM3      CAT"},
                                                     {12, "yIC7600      z"}})),
     Holds(ExportRecord("14.150", '1', '1'))},
    {"OnlyAnotherStationAnswers", std::nullopt, kLastRun, sim::RadioSettings{.answerAs = 0x10}, nullptr, nullptr, 3,
     {kNoTransceiver}, 0, 0, 0, false, "000.000,000", "Mode", Absent(), Absent()},

    // Frequency replies the decoder must not show.
    {"BadBcdDigitAfterGoodReplies", kIc7600OnCom3, std::nullopt, sim::RadioSettings{}, nullptr,
     [](Scene& s, int tick) {
       if (tick != 3) return;
       s.Radio().settings().badBcdDigit = true;
       s.Radio().settings().frequencyHz = 7'000'000;
     },
     6, {}, -1, 0, 0, true, "014.150,000", "USB", AsArranged(), Holds(ExportRecord("00071A0.000", '1', '1'))},
    // Ten digits above the 32-bit range: the label shows every MHz digit, the
    // export carries the kHz, and polling goes on.
    {"FrequencyAbove2147MHz", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.frequencyHz = 2'147'483'648},
     nullptr, nullptr, 3, {}, -1, 0, 0, true, "2147.483,648", "USB", AsArranged(),
     Holds(ExportRecord("2147.484", '1', '1'))},

    // A read-only dunmir.ini is read and left as it is; the program polls.
    {"ConfigFileReadOnly", kIc7600OnCom3, std::nullopt, sim::RadioSettings{},
     [](Scene& s) { test::MakeReadOnly(s.ConfigFile()); }, nullptr, 3, {}, -1, 0, 0, true, "014.150,000", "USB",
     AsArranged(), Holds(ExportRecord("14.150", '1', '1'))},
    // dunmir.ini damaged: the reader's stop deletes only that file.
    {"ConfigFileEmpty", ""s, kLastRun, sim::RadioSettings{}, nullptr, nullptr, 3, {kReadFailed}, 0, 0, 0, false,
     "000.000,000", "Mode", Absent(), AsArranged()},
    {"ConfigFileOneRecordShort", kIc7600OnCom3.substr(0, kConfigFileSize - kConfigRecordSize), kLastRun,
     sim::RadioSettings{}, nullptr, nullptr, 3, {kReadFailed}, 0, 0, 0, false, "000.000,000", "Mode", Absent(),
     AsArranged()},
    {"ConfigFileLongerIsReadAndLeftAsItIs", kIc7600OnCom3 + "trailing bytes", std::nullopt, sim::RadioSettings{},
     nullptr, nullptr, 3, {}, -1, 0, 0, true, "014.150,000", "USB", AsArranged(),
     Holds(ExportRecord("14.150", '1', '1'))},
    // A length byte of 19 whose text ends in CAT names the CAT port as well.
    {"ConfigLengthByte19", ReplaceRecord(kIc7600OnCom3, 3, "\x13yCOM3    ....   CAT"), std::nullopt,
     sim::RadioSettings{}, nullptr, nullptr, 3, {}, -1, 0, 0, true, "014.150,000", "USB", AsArranged(),
     Holds(ExportRecord("14.150", '1', '1'))},
    // Cut to the 19 bytes of its record, the CAT entry ends in its padding:
    // no CAT port, so the search runs and writes the file afresh.
    {"ConfigLengthByteBeyondTheRecord", ReplaceRecord(kIc7600OnCom3, 3, "\xFFyCOM3      CAT\0\0\0\0\0"s),
     std::nullopt, sim::RadioSettings{}, nullptr, nullptr, 3, {}, -1, 0, 0, true, "014.150,000", "USB",
     Holds(kIc7600OnCom3), Holds(ExportRecord("14.150", '1', '1'))},
    // The model entry's address is taken from the 19th byte: the radio never
    // hears its own address, and the stop comes at the 22nd tick.
    {"ConfigModelLengthByteBeyondTheRecord",
     ReplaceRecord(kIc7600OnCom3, 12, "\xFFyIC7600      z\0\0\0\0\x01"s), std::nullopt, sim::RadioSettings{},
     nullptr, nullptr, 30, {kNoReply}, 22, 0, 0, false, "000.000,000", "Mode", Absent(), Absent()},

    // zuzavo.mem locked by its reader or marked read-only.
    {"ExportFileHeldAtStart", kIc7600OnCom3, kLastRun, sim::RadioSettings{},
     [](Scene& s) { s.held.emplace(s.ExportFile()); }, nullptr, 3, {}, -1, 1, 0, false, "000.000,000", "Mode",
     AsArranged(), AsArranged()},
    {"ExportFileHeldMidRun", kIc7600OnCom3, std::nullopt, sim::RadioSettings{}, nullptr,
     [](Scene& s, int tick) {
       if (tick != 3) return;
       s.held.emplace(s.ExportFile());
       s.Radio().settings().frequencyHz = 7'074'000;
     },
     6, {}, -1, 1, 0, false, "007.074,000", "USB", AsArranged(), Holds(ExportRecord("14.150", '1', '1'))},
    // A file that cannot be deleted stays, without a word.
    {"ExportFileReadOnlyAtTheStop", kIc7600OnCom3, std::nullopt, sim::RadioSettings{.poweredOn = false}, nullptr,
     [](Scene& s, int tick) {
       if (tick == 1) test::MakeReadOnly(s.ExportFile());
     },
     30, {kNoReply}, 22, 0, 0, false, "000.000,000", "Mode", Absent(), Holds(kStartRecord)},
};
// clang-format on

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultMatrixTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrixTest, Case) {
  const FaultCase& c = GetParam();
  Scene s;
  if (c.configAtStart) test::WriteBytes(s.ConfigFile(), *c.configAtStart);
  if (c.exportAtStart) test::WriteBytes(s.ExportFile(), *c.exportAtStart);
  if (c.radio) s.bus.AddRadio(3, *c.radio);
  if (c.arrange) c.arrange(s);
  // A modal box delivers ticks too; they must start nothing.
  s.ui.whileModal = [&s] {
    if (s.stopTick < 0 && !s.ui.errorBoxes.empty()) s.stopTick = s.tick;
    OnPollTimer(s.app);
  };
  s.NoteRadioValues();

  RunEventHandler(s.app, [&s] { OnMainWindowShown(s.app); });
  while (s.tick < c.ticks && s.ui.quitRequests == 0) {
    ++s.tick;
    if (c.beforeTick) c.beforeTick(s, s.tick);
    s.NoteRadioValues();
    RunEventHandler(s.app, [&s] { OnPollTimer(s.app); });
    s.bus.AdvanceMillis(100);
    ASSERT_TRUE(s.frequencyLabels.count(s.ui.frequencyLabel)) << s.ui.frequencyLabel << " at tick " << s.tick;
    ASSERT_TRUE(s.modeLabels.count(s.ui.modeLabel)) << s.ui.modeLabel << " at tick " << s.tick;
  }

  EXPECT_EQ(s.ui.errorBoxes, c.errorBoxes);
  EXPECT_EQ(s.stopTick, c.errorBoxes.empty() ? -1 : c.stopTick);
  EXPECT_EQ(s.ui.quitRequests, c.errorBoxes.empty() ? 0 : 1);
  EXPECT_EQ(static_cast<int>(s.ui.standardErrors.size()), c.standardErrors);
  EXPECT_EQ(s.app.link.unansweredReads, c.noReplyCount);
  EXPECT_EQ(s.app.pollingOn && s.app.catOn, c.pollingAtEnd);
  EXPECT_EQ(s.ui.frequencyLabel, c.frequencyLabel);
  EXPECT_EQ(s.ui.modeLabel, c.modeLabel);
  ExpectFile(s.ConfigFile(), c.config, c.configAtStart);
  ExpectFile(s.ExportFile(), c.exportFile, c.exportAtStart);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pcat
