#include "search/SearchReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "CoreFixture.h"
#include "FileSizeLimit.h"
#include "ProgramMessages.h"
#include "app/StartUp.h"
#include "search/Search.h"

namespace pcat {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// The files a failed write may leave beside the program: the ".new" files the
// whole-file writer writes first.
std::vector<std::string> StrayNewFiles(const std::filesystem::path& programDir) {
  std::vector<std::string> stray;
  for (const auto& file : std::filesystem::directory_iterator(programDir)) {
    if (file.is_regular_file() && file.path().extension() == ".new") stray.push_back(file.path().filename());
  }
  return stray;
}

PortReport Found(int portNo, const char* model, std::uint8_t address, std::uint32_t speed, FoundBy foundBy) {
  PortReport port;
  port.portNo = portNo;
  port.outcome = PortOutcome::kFound;
  port.model = model;
  port.address = address;
  port.speed = speed;
  port.foundBy = foundBy;
  return port;
}

PortReport Outcome(int portNo, PortOutcome outcome, std::uint32_t openError = 0) {
  PortReport port;
  port.portNo = portNo;
  port.outcome = outcome;
  port.openError = openError;
  return port;
}

PortReport Unanswered(int portNo, bool echoes, std::vector<std::uint32_t> speeds) {
  PortReport port = Outcome(portNo, PortOutcome::kNoAnswer);
  port.echoes = echoes;
  port.speedsAsked = std::move(speeds);
  return port;
}

// One line a port: what happened there, in words a user can act on.
TEST(SearchReportTest, OneLineForEachOutcome) {
  const struct {
    PortReport port;
    const char* line;
  } cases[] = {
      {Outcome(3, PortOutcome::kInUse, 5), "COM3: in use by another program (access denied)"},
      {Outcome(12, PortOutcome::kNotOpened, 31), "COM12: could not be opened (error 31)"},
      {Outcome(6, PortOutcome::kOpenTimedOut, kErrorTimeout), "COM6: did not open within 5 s"},
      {Outcome(4, PortOutcome::kSetUpRefused), "COM4: opened, but refused its set-up"},
      {Outcome(5, PortOutcome::kLineRefused), "COM5: opened, but refused the line settings (8N2)"},
      {Outcome(9, PortOutcome::kNotAsked), "COM9: opened; not asked, the radio was found before"},
      {Unanswered(1, true, {9600}), "COM1: opened, echo; nothing answered at 9600 baud"},
      {Unanswered(255, false, {9600, 115200, 19200, 38400, 57600, 4800}),
       "COM255: opened, no echo; nothing answered at 9600, 115200, 19200, 38400, 57600, 4800 baud"},
      {Found(3, "IC7600", 0x7A, 9600, FoundBy::kFactoryAddress),
       "COM3: IC7600 at address 7A, 9600 baud, found at its factory address"},
      {Found(11, "IC7300", 0x33, 115200, FoundBy::kTransceiverId),
       "COM11: IC7300 at address 33, 115200 baud, found by its transceiver ID"},
      {Found(2, "IC9700", 0xA2, 9600, FoundBy::kLaterModelAddress),
       "COM2: IC9700 at address A2, 9600 baud, found at a later model's factory address"},
      {Found(10, "IC756PRO", 0x5C, 19200, FoundBy::kAddressWithoutId),
       "COM10: IC756PRO at address 5C, 19200 baud, found at its factory address (a radio without the ID command)"},
  };
  for (const auto& c : cases) EXPECT_EQ(PortReportLine(c.port), c.line);
}

// A port whose device the system named shows it after two blanks, and a
// turn the list moved says so; a port with no device keeps the line it
// always had, whatever its turn.
TEST(SearchReportTest, LinesNameTheDeviceAndTheTurn) {
  const auto with = [](PortReport port, const char* device, PortTurn turn) {
    port.device = device;
    port.turn = turn;
    return port;
  };
  PortReport passedOver = Outcome(4, PortOutcome::kPassedOver);
  passedOver.radioFoundOn = 3;
  const struct {
    PortReport port;
    const char* line;
  } cases[] = {
      {with(passedOver, "Standard Serial over Bluetooth link", PortTurn::kLast),
       "COM4  Standard Serial over Bluetooth link: asked last; not opened, a radio was found on COM3"},
      {with(Unanswered(4, false, {9600, 115200}), "Standard Serial over Bluetooth link", PortTurn::kLast),
       "COM4  Standard Serial over Bluetooth link: asked last; opened, no echo; nothing answered at 9600, 115200 "
       "baud"},
      {with(Found(11, "IC7300", 0x94, 115200, FoundBy::kFactoryAddress),
            "Silicon Labs CP210x USB to UART Bridge, serial IC-7300 12345678", PortTurn::kFirst),
       "COM11  Silicon Labs CP210x USB to UART Bridge, serial IC-7300 12345678: asked first; IC7300 at address 94, "
       "115200 baud, found at its factory address"},
      {with(Outcome(6, PortOutcome::kInUse, 5), "USB-SERIAL CH340", PortTurn::kInItsPlace),
       "COM6  USB-SERIAL CH340: in use by another program (access denied)"},
      {with(Outcome(9, PortOutcome::kNotAsked), "\\Device\\Serial0", PortTurn::kInItsPlace),
       "COM9  \\Device\\Serial0: opened; not asked, the radio was found before"},
      {with(Outcome(12, PortOutcome::kNotOpened, 121), "", PortTurn::kLast),
       "COM12: asked last; could not be opened (error 121)"},
      {with(Outcome(5, PortOutcome::kLineRefused), "", PortTurn::kInItsPlace),
       "COM5: opened, but refused the line settings (8N2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(PortReportLine(c.port), c.line);
}

TEST(SearchReportTest, ProgressNamesThePortTheSpeedAndTheStep) {
  EXPECT_EQ(SearchProgressText(3, 9600, 1), "Searching COM3 at 9600 (1/4)");
  EXPECT_EQ(SearchProgressText(11, 115200, 2), "Searching COM11 at 115200 (2/4)");
  EXPECT_EQ(SearchProgressText(255, 19200, 4), "Searching COM255 at 19200 (4/4)");
}

// Lines end in CR LF, as Notepad shows them; the time and what was saved
// close the report.
TEST(SearchReportTest, WholeReportInCrLfLines) {
  SearchReport report;
  report.ports = {Unanswered(1, true, {9600}), Found(11, "IC7300", 0x94, 9600, FoundBy::kTransceiverId)};
  report.millis = 2'450;
  report.saved = SearchSaved::kSaved;
  EXPECT_EQ(FormatSearchReport(report),
            "PCat: the last search for a radio, COM1 to COM255.\r\n"
            "COM1: opened, echo; nothing answered at 9600 baud\r\n"
            "COM11: IC7300 at address 94, 9600 baud, found by its transceiver ID\r\n"
            "The search took 2.5 s.\r\n"
            "Saved in dunmir.ini: the next start opens this port without a search.\r\n");
  report.ports.clear();
  report.saved = SearchSaved::kNothingFound;
  const std::string nothing = FormatSearchReport(report);
  EXPECT_NE(nothing.find("No serial port was found.\r\n"), std::string::npos) << nothing;
  EXPECT_NE(nothing.find("No radio found: nothing saved; dunmir.ini and zuzavo.mem are deleted.\r\n"),
            std::string::npos)
      << nothing;
  for (std::size_t at = nothing.find('\n'); at != std::string::npos; at = nothing.find('\n', at + 1)) {
    EXPECT_EQ(nothing[at - 1], '\r') << "a bare LF at " << at;
  }
}

class SearchReportFileTest : public test::CoreFixture {
 protected:
  std::filesystem::path ReportFile() const { return dir.path() / "pcat-search.txt"; }
  std::vector<std::string> ReportLines() const {
    std::vector<std::string> lines;
    const std::string text = ReadBytes(ReportFile());
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
};

// Every port that exists, in search order, and none that does not: a
// radio-off COM1, a COM3 that another program holds, a COM4 whose driver
// fails the open otherwise, set-up and settings refused on COM5 and COM6,
// the radio on COM11 (COM2 and every other number are absent, COM7 and COM8
// too, by the two errors drivers give for no such port); the progress
// named each port before its tries. A port held by another program is
// tested here, with the error Windows gives (access denied): under Wine a
// second process opens a held port again, so the end-to-end tests cannot
// show it.
TEST_F(SearchReportFileTest, SearchWritesALineForEachPortThatExists) {
  bus.AddRadio(1, {.poweredOn = false});
  bus.AddPort(3).refuseOpen = true;  // Windows says access denied, as for a port another program holds
  bus.AddPort(4).refuseOpen = true;
  bus.Port(4).openError = 31;  // a driver's general failure
  bus.AddPort(5).failSetupComm = true;
  bus.AddPort(6).failSetState = true;
  for (const auto& [portNo, noSuchPort] : {std::pair{7, kErrorPathNotFound}, std::pair{8, kErrorFileNotFound}}) {
    bus.AddPort(portNo).refuseOpen = true;
    bus.Port(portNo).openError = noSuchPort;
  }
  bus.AddRadio(11, {.address = 0x94, .echo = false, .transceive = true});
  ui.clockMicros = [this] { return bus.NowMicros(); };

  ASSERT_TRUE(RunSearch(app));

  const std::vector<std::string> expected = {
      "PCat: the last search for a radio, COM1 to COM255.",
      "COM1: opened, echo; nothing answered at 9600 baud",
      "COM3: in use by another program (access denied)",
      "COM4: could not be opened (error 31)",
      "COM5: opened, but refused its set-up",
      "COM6: opened, but refused the line settings (8N2)",
      "COM11: IC7300 at address 94, 9600 baud, found by its transceiver ID",
  };
  const std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), expected.size() + 2) << ReadBytes(ReportFile());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
  // Eleven first-pass probes and two ID requests of about 75 ms each, in
  // tenths of a second.
  const std::int64_t tenths = (bus.NowMicros() / 1000 + 50) / 100;
  EXPECT_GT(tenths, 10);
  EXPECT_EQ(lines[expected.size()],
            "The search took " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s.");
  EXPECT_EQ(lines.back(), "Saved in dunmir.ini: the next start opens this port without a search.");

  EXPECT_EQ(ui.searchProgress, (std::vector<Text>{"Searching COM1 at 9600 (1/4)", "Searching COM11 at 9600 (1/4)",
                                                  "Searching COM1 at 9600 (2/4)", "Searching COM11 at 9600 (2/4)"}));
  // The caption the search leaves is the one it always set.
  EXPECT_EQ(ui.captions, std::vector<Text>{"CAT  IC7300  COM11"});
}

// Once a radio answered in the first pass, the ports after it are still
// opened, and listed as such, below COM10 and above: opened and not asked.
TEST_F(SearchReportFileTest, PortsOpenedAfterTheRadioAreListedAsNotAsked) {
  bus.AddPort(1);
  bus.AddRadio(2, {.address = 0x7A});
  bus.AddPort(9);
  bus.AddPort(12);
  bus.AddPort(13).refuseOpen = true;

  ASSERT_TRUE(RunSearch(app));

  const std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 8u) << ReadBytes(ReportFile());
  EXPECT_EQ(std::vector(lines.begin() + 1, lines.end() - 2),
            (std::vector<std::string>{"COM1: opened, no echo; nothing answered at 9600 baud",
                                      "COM2: IC7600 at address 7A, 9600 baud, found at its factory address",
                                      "COM9: opened; not asked, the radio was found before",
                                      "COM12: opened; not asked, the radio was found before",
                                      "COM13: in use by another program (access denied)"}));
  for (const int n : {9, 12}) EXPECT_TRUE(bus.Port(n).written.empty()) << n;
}

// Nothing found: the report lists the speeds asked and stays when the stop
// deletes the other two files; it is there while the box is up.
TEST_F(SearchReportFileTest, StopOnNothingFoundKeepsTheReport) {
  bus.AddPort(2);
  bool reportDuringTheBox = false;
  ui.whileModal = [&] { reportDuringTheBox = std::filesystem::exists(ReportFile()); };

  EXPECT_FALSE(RunSearch(app));

  EXPECT_TRUE(reportDuringTheBox);
  EXPECT_EQ(ui.errorBoxes, std::vector<Text>{test::kNoTransceiverMessage});
  const std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "COM2: opened, no echo; nothing answered at 9600, 115200, 19200, 38400, 57600, 4800 baud");
  EXPECT_EQ(lines[3], "No radio found: nothing saved; dunmir.ini and zuzavo.mem are deleted.");
  EXPECT_FALSE(FileExists(ConfigFile()));
}

// A port whose driver refuses some speeds is asked only at those it took,
// and the report lists just those: it names no speed the port never ran at.
TEST_F(SearchReportFileTest, PortRefusingSomeSpeedsListsOnlyThoseItRanAt) {
  std::vector<std::uint32_t> idRequestSpeeds;
  bus.AddPort(2).refusedSpeeds = {115200, 38400};
  bus.Port(2).crafted = [this, &idRequestSpeeds](const sim::Bytes& sent) {
    if (sent.size() > 4 && sent[4] == 0x19) idRequestSpeeds.push_back(bus.Port(2).lastState.baudRate);
    return sent;  // the echo, and nothing behind it
  };

  EXPECT_FALSE(RunSearch(app));

  EXPECT_EQ(idRequestSpeeds, (std::vector<std::uint32_t>{9600, 19200, 57600, 4800}));
  const std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 4u) << ReadBytes(ReportFile());
  EXPECT_EQ(lines[1], "COM2: opened, echo; nothing answered at 9600, 19200, 57600, 4800 baud");
}

// A report that cannot be written changes nothing of the search: its
// result, boxes, caption, the file and the port it leaves open are those of
// a search without the report; an earlier report stays whole, and no ".new"
// file is left beside it.
TEST_F(SearchReportFileTest, ReportWriteFaultsLeaveTheSearchAsItWas) {
  struct Outcome {
    bool found;
    std::vector<Text> captions, boxes;
    std::string config;
    int openHandles;
    std::vector<std::string> strayNewFiles;
    bool operator==(const Outcome&) const = default;
  };
  const auto search = [](const std::function<void(const std::filesystem::path&)>& spoil) {
    test::ProgramUnderTest p;
    p.bus.AddPort(1);
    p.bus.AddRadio(3, {.address = 0x7A});
    spoil(p.dir.path());
    const bool found = RunSearch(p.app);
    return Outcome{found,
                   p.ui.captions,
                   p.ui.errorBoxes,
                   FileExists(p.ConfigFile()) ? ReadBytes(p.ConfigFile()) : "",
                   p.bus.OpenHandleCount(),
                   StrayNewFiles(p.dir.path())};
  };
  const Outcome clean = search([](const std::filesystem::path&) {});
  ASSERT_TRUE(clean.found);
  ASSERT_TRUE(clean.strayNewFiles.empty());
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> spoil;
  } faults[] = {
      {"the new report cannot be created",
       [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "pcat-search.txt.new"); }},
      {"the report cannot be replaced",
       [](const std::filesystem::path& d) {
         std::filesystem::create_directory(d / "pcat-search.txt");
         WriteBytes(d / "pcat-search.txt" / "keep", "x");
       }},
  };
  for (const auto& fault : faults) EXPECT_EQ(search(fault.spoil), clean) << fault.what;
}

// A full disk: the report written before stays whole, no ".new" file is left
// beside it, and what the search did and wrote is the same as on a disk with
// room. Run in a child process whose files may not grow past 1 KB: room for
// the report of one port, not for the 3200 bytes of the configuration file.
TEST_F(SearchReportFileTest, FullDiskLeavesNoHalfWrittenReport) {
  const std::string earlier = "an earlier report\r\n";
  WriteBytes(ReportFile(), earlier);
  const auto searchAndDescribe = [this](int ports) {
    test::ProgramUnderTest p;
    for (int n = 1; n <= ports; ++n) p.bus.AddPort(n);
    p.bus.AddRadio(ports + 1, {.address = 0x7A});
    WriteBytes(p.dir.path() / "pcat-search.txt", "an earlier report\r\n");
    const int code = test::RunWithFileSizeLimit(1024, [&] {
      const bool found = RunSearch(p.app);
      const bool boxed = p.ui.errorBoxes == std::vector<Text>{test::kWriteFailedMessage};
      return (found ? 1 : 0) | (boxed ? 2 : 0);
    });
    return std::tuple{code, ReadBytes(p.dir.path() / "pcat-search.txt"), StrayNewFiles(p.dir.path())};
  };
  // Twenty ports' lines pass the limit: the earlier report stays as it was.
  const auto [longCode, longReport, longStray] = searchAndDescribe(19);
  EXPECT_EQ(longCode, 3) << "found, and the configuration file's own box";
  EXPECT_EQ(longReport, earlier);
  EXPECT_EQ(longStray, std::vector<std::string>{});
  // One port's report fits: it is written whole.
  const auto [shortCode, shortReport, shortStray] = searchAndDescribe(1);
  EXPECT_EQ(shortCode, 3);
  EXPECT_EQ(shortStray, std::vector<std::string>{});
  EXPECT_NE(shortReport.find("COM2: IC7600 at address 7A, 9600 baud"), std::string::npos) << shortReport;
  EXPECT_NE(shortReport.find("dunmir.ini could not be written"), std::string::npos) << shortReport;
}

// At a start without a search, a saved CAT port that another program holds
// is named in the report before the reads go unanswered, and so is one
// whose open was given up unfinished (a driver that hangs), each with what
// to do; a port that is merely absent, or the search's own, says nothing.
TEST_F(SearchReportFileTest, StartWithTheSavedCatPortHeldByAnotherProgram) {
  constexpr std::int64_t kNeverMillis = 1'000'000;
  const char* const closeTheOther = "Close the program that holds the port";
  const char* const replug = "Its driver did not answer: unplug the radio or interface";
  const struct {
    const char* what;
    bool exists;
    std::uint32_t openError;
    std::int64_t openMillis;
    const char* line;  // nullptr: no report
    const char* advice;
  } cases[] = {
      {"held by another program", true, kErrorAccessDenied, 0, "COM3: in use by another program (access denied)",
       closeTheOther},
      {"refused otherwise", true, 31, 0, "COM3: could not be opened (error 31)", closeTheOther},
      {"an open that never finishes", true, 0, kNeverMillis, "COM3: did not open within 5 s", replug},
      {"unplugged", false, 0, 0, nullptr, nullptr},
      {"no such port, as some drivers say it", true, kErrorPathNotFound, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    WriteBytes(p.ConfigFile(), test::ReadHexFixture("dunmir-ic7600-on-com3.hex"));
    if (c.exists) {
      p.bus.AddPort(3).refuseOpen = c.openMillis == 0;
      p.bus.Port(3).openError = c.openError;
      p.bus.Port(3).openMillis = c.openMillis;
    }
    RunEventHandler(p.app, [&] { OnMainWindowShown(p.app); });
    EXPECT_TRUE(p.app.pollingOn) << "the start goes on as ever";
    EXPECT_TRUE(p.ui.errorBoxes.empty());
    const auto report = p.dir.path() / "pcat-search.txt";
    if (!c.line) {
      EXPECT_FALSE(std::filesystem::exists(report));
      continue;
    }
    const std::string text = ReadBytes(report);
    EXPECT_NE(text.find(std::string(c.line) + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(c.advice), std::string::npos) << text;
    EXPECT_FALSE(p.bus.IsOpen(3)) << "an open given up holds nothing";
  }
}

}  // namespace
}  // namespace pcat
