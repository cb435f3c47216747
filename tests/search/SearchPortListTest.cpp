// The search's turns as the system's port list moves them. What Wine cannot
// show (a USB radio's identity, a Bluetooth link) is given here as Windows
// lists it: device names, friendly names and instance ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "CoreFixture.h"
#include "ListedPorts.h"
#include "app/StartUp.h"
#include "search/Search.h"

namespace pcat {
namespace {

using sim::Bytes;
using test::BluetoothPort;
using test::ReadBytes;
using test::UsbBridgePort;
using test::WiredPort;

using PortList = std::optional<std::vector<ListedPort>>;

// FE FE <address> E0 03 FD and FE FE 00 E0 19 00 FD, as the search sends them.
Bytes Probe(std::uint8_t address) { return {0xFE, 0xFE, address, 0xE0, 0x03, 0xFD}; }
const Bytes kIdRequest{0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x00, 0xFD};

// What a radio's port is asked before any other, speed by speed: its
// model's address, then the transceiver ID; the last speed's ID left out
// when the address answered there.
Bytes AskedFirst(std::uint8_t address, int speeds, bool idAtTheLast = true) {
  Bytes bytes;
  for (int k = 0; k < speeds; ++k) {
    const Bytes probe = Probe(address);
    bytes.insert(bytes.end(), probe.begin(), probe.end());
    if (k + 1 < speeds || idAtTheLast) bytes.insert(bytes.end(), kIdRequest.begin(), kIdRequest.end());
  }
  return bytes;
}
const int kEverySpeed = static_cast<int>(std::size(kSearchSpeeds));

// Everything a search did and left: the opens in order, the bytes each port
// got, the link selection, the caption, both files.
struct SearchRun {
  bool found = false;
  std::vector<std::string> opens;
  std::map<int, Bytes> written;
  std::vector<Text> foundPorts, captions;
  Text catPort, model;
  std::uint32_t speed = 0;
  std::string config, report;
  std::vector<std::size_t> opensBeforeReading;
  bool operator==(const SearchRun&) const = default;
};

// One search on a fresh bus set up by `ports`; `list` is what the lister
// gives, or no lister at all.
SearchRun Search(const std::function<void(test::VirtualBus&)>& ports, const std::optional<PortList>& list) {
  test::ProgramUnderTest p;
  ports(p.bus);
  test::ListedPorts lister(p.bus);
  if (list) lister.ports = *list;
  SearchRun run;
  p.app.portLister = list ? &lister : nullptr;
  run.found = RunSearch(p.app);
  for (const test::OpenRecord& open : p.bus.opens) run.opens.push_back(open.name);
  for (int portNo = 1; portNo <= kHighestPortNumber; ++portNo) {
    if (!p.bus.Port(portNo).written.empty()) run.written[portNo] = p.bus.Port(portNo).written;
  }
  run.foundPorts = p.app.selection.foundPorts;
  run.captions = p.ui.captions;
  run.catPort = p.app.selection.catPortName;
  run.model = p.app.selection.modelName;
  run.speed = p.app.link.lineSpeed;
  run.config = FileExists(p.ConfigFile()) ? ReadBytes(p.ConfigFile()) : "";
  run.report = ReadBytes(p.dir.path() / "pcat-search.txt");
  run.opensBeforeReading = lister.opensBeforeEachReading;
  return run;
}

// The report's port lines, without the first line and the two last.
std::vector<std::string> PortLines(const std::string& report) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(report.substr(start, end - start));
  }
  return lines.size() < 3 ? std::vector<std::string>{} : std::vector(lines.begin() + 1, lines.end() - 2);
}

int OpenIndex(const SearchRun& run, const std::string& name) {
  const auto at = std::find(run.opens.begin(), run.opens.end(), name);
  return at == run.opens.end() ? -1 : static_cast<int>(at - run.opens.begin());
}

// Buses that today's search meets: found in the first pass, in the later
// passes, and nowhere.
const struct Bus {
  const char* what;
  std::function<void(test::VirtualBus&)> ports;
} kBuses[] = {
    {"IC-7600 on COM3 behind radio-off COM1",
     [](test::VirtualBus& bus) {
       bus.AddRadio(1, {.poweredOn = false});
       bus.AddRadio(3, {.address = 0x7A});
     }},
    {"IC-7300 at 115200 on COM2, Transceive on",
     [](test::VirtualBus& bus) {
       bus.AddRadio(1, {.poweredOn = false});
       bus.AddRadio(2, {.address = 0x94, .echo = false, .transceive = true, .lineSpeed = 115200});
     }},
    {"nothing on COM1, COM2 and COM11",
     [](test::VirtualBus& bus) {
       bus.AddRadio(1, {.poweredOn = false});
       bus.AddPort(2);
       bus.AddPort(11);
     }},
};

// A list that names no port as Bluetooth or as an Icom radio's, or that
// cannot be read, leaves every try, every byte and both files as a search
// without a list makes them: a CP210x whose serial number only looks like
// an Icom radio's is a wired port like any other. The list is read once,
// before any port is opened.
TEST(SearchPortListTest, ListsThatMoveNoTurnLeaveTheSearchAsItWas) {
  const struct {
    const char* what;
    PortList list;
  } lists[] = {
      {"a list that cannot be read", std::nullopt},
      {"an empty list", std::vector<ListedPort>{}},
      {"every port wired", std::vector<ListedPort>{WiredPort(1), WiredPort(2), WiredPort(3), WiredPort(11)}},
      {"lookalike serial numbers",
       std::vector<ListedPort>{UsbBridgePort(1, "IC-9999 12345678"), UsbBridgePort(2, "ICOM 7300"),
                               UsbBridgePort(3, "0001"), UsbBridgePort(11, "IC7300 12345678")}},
      {"an Icom serial number on another maker's bridge",
       std::vector<ListedPort>{{2, "\\Device\\VCP0", "USB Serial Port (COM2)", "USB\\VID_0403&PID_6001\\IC-7300 1"}}},
      {"ports that do not exist", std::vector<ListedPort>{WiredPort(7), UsbBridgePort(8, "0001")}},
  };
  for (const Bus& bus : kBuses) {
    SearchRun today = Search(bus.ports, std::nullopt);
    ASSERT_FALSE(today.report.empty()) << bus.what;
    for (const auto& list : lists) {
      SCOPED_TRACE(std::string(bus.what) + ", " + list.what);
      SearchRun run = Search(bus.ports, list.list);
      EXPECT_EQ(run.opensBeforeReading, std::vector<std::size_t>{0});
      run.opensBeforeReading.clear();
      EXPECT_EQ(run, today);
    }
  }
}

// The USB port of a radio this program knows is asked before any byte goes
// to another port, at its model's address and by the transceiver ID, speed
// by speed, and finds the radio at any speed, at its factory address with
// Transceive on or off, or at another address with Transceive on. COM1 and
// COM2 hold radio-off interfaces, which get no byte at all.
TEST(SearchPortListTest, UsbRadioKnownByItsSerialNumberIsAskedFirst) {
  const struct {
    const char* serial;
    sim::RadioSettings radio;
    Bytes sent;
    const char* line;
  } cases[] = {
      {"IC-7300 12345678",
       {.address = 0x94, .echo = false, .transceive = true},
       Probe(0x94),
       "IC7300 at address 94, 9600 baud, found at its factory address"},
      {"IC-7300 12345678",
       {.address = 0x94, .echo = false, .lineSpeed = 115200},
       AskedFirst(0x94, 2, false),
       "IC7300 at address 94, 115200 baud, found at its factory address"},
      {"IC-7300 12345678",
       {.address = 0x33, .modelId = 0x94, .echo = false, .transceive = true, .lineSpeed = 19200},
       AskedFirst(0x94, 3),
       "IC7300 at address 33, 19200 baud, found by its transceiver ID"},
      {"IC-705 12001234 A",
       {.address = 0xA4, .echo = false, .lineSpeed = 38400},
       AskedFirst(0xA4, 4, false),
       "IC705 at address A4, 38400 baud, found at its factory address"},
      {"IC-9700 12001122 A",
       {.address = 0xA2, .echo = false, .transceive = true, .lineSpeed = 57600},
       AskedFirst(0xA2, 5, false),
       "IC9700 at address A2, 57600 baud, found at its factory address"},
      {"IC-7610 13001375 A",
       {.address = 0x98, .echo = false, .lineSpeed = 4800},
       AskedFirst(0x98, 6, false),
       "IC7610 at address 98, 4800 baud, found at its factory address"},
      {"IC-R8600 02001234",
       {.address = 0x96, .echo = false},
       Probe(0x96),
       "ICR8600 at address 96, 9600 baud, found at its factory address"},
      {"IC-905 12000011 A",
       {.address = 0xAC, .echo = false, .lineSpeed = 115200},
       AskedFirst(0xAC, 2, false),
       "IC905 at address AC, 115200 baud, found at its factory address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const SearchRun run = Search(
        [&](test::VirtualBus& bus) {
          bus.AddRadio(1, {.poweredOn = false});
          bus.AddRadio(2, {.poweredOn = false});
          bus.AddRadio(9, c.radio);
        },
        std::vector<ListedPort>{WiredPort(1), UsbBridgePort(9, c.serial)});
    EXPECT_TRUE(run.found);
    ASSERT_FALSE(run.opens.empty());
    EXPECT_EQ(run.opens.front(), "COM9");
    EXPECT_EQ(run.written, (std::map<int, Bytes>{{9, c.sent}}));
    EXPECT_EQ(run.catPort, "COM9");
    EXPECT_EQ(run.speed, c.radio.lineSpeed == 0 ? 9600u : c.radio.lineSpeed);
    // The other ports are opened and listed as after any radio found, in
    // number order; the report names the devices it knows.
    EXPECT_EQ(run.foundPorts, (std::vector<Text>{"COM1", "COM2", "COM9"}));
    const std::string serialPart = std::string(c.serial);
    EXPECT_EQ(PortLines(run.report),
              (std::vector<std::string>{
                  "COM9  Silicon Labs CP210x USB to UART Bridge, serial " + serialPart + ": asked first; " + c.line,
                  "COM1  Communications Port: opened; not asked, the radio was found before",
                  "COM2: opened; not asked, the radio was found before",
              }));
  }
}

// Both ports of a two-port radio are asked first, in number order, and the
// one that answers is the CAT port: B when only B carries CI-V, A when A
// does (B is then opened later in its turn, as any port after the radio).
TEST(SearchPortListTest, BothPortsOfATwoPortRadioAreAskedFirst) {
  const std::vector<ListedPort> list = {UsbBridgePort(4, "IC-9700 12001122 A"), UsbBridgePort(5, "IC-9700 12001122 B")};
  const SearchRun onB = Search(
      [](test::VirtualBus& bus) {
        bus.AddRadio(1, {.poweredOn = false});
        bus.AddPort(4);
        bus.AddRadio(5, {.address = 0xA2, .echo = false});
      },
      list);
  EXPECT_EQ(onB.catPort, "COM5");
  EXPECT_EQ(std::vector(onB.opens.begin(), onB.opens.begin() + 2), (std::vector<std::string>{"COM4", "COM5"}));
  EXPECT_EQ(onB.written.at(5), Probe(0xA2));
  // Port A heard the model at every speed, then its turn in number order
  // came after the radio was found: no more bytes.
  EXPECT_EQ(onB.written.at(4), AskedFirst(0xA2, kEverySpeed));
  EXPECT_EQ(onB.written.count(1), 0u);

  const SearchRun onA = Search(
      [](test::VirtualBus& bus) {
        bus.AddRadio(4, {.address = 0xA2, .echo = false});
        bus.AddRadio(5, {.address = 0xA2, .echo = false});
      },
      list);
  EXPECT_EQ(onA.catPort, "COM4");
  EXPECT_EQ(onA.written, (std::map<int, Bytes>{{4, Probe(0xA2)}}));
  EXPECT_EQ(PortLines(onA.report)[1],
            "COM5  Silicon Labs CP210x USB to UART Bridge, serial IC-9700 12001122 B: opened; not asked, the radio "
            "was found before");
}

// A USB radio that does not answer (switched off, its bridge still there)
// leaves the search as it was after its own questions: every other port
// gets the bytes it got without a list, the radio's port gets them after
// its own, and the table found is the same.
TEST(SearchPortListTest, UsbRadioThatDoesNotAnswerLeavesTheSearchAsBefore) {
  for (const Bus& bus : kBuses) {
    SCOPED_TRACE(bus.what);
    const auto ports = [&](test::VirtualBus& b) {
      bus.ports(b);
      b.AddRadio(6, {.address = 0x94, .echo = false, .poweredOn = false});
    };
    const SearchRun today = Search(ports, std::nullopt);
    const SearchRun run = Search(ports, std::vector<ListedPort>{UsbBridgePort(6, "IC-7300 12345678")});
    EXPECT_EQ(run.found, today.found);
    EXPECT_EQ(run.catPort, today.catPort);
    EXPECT_EQ(run.config, today.config);
    EXPECT_EQ(run.foundPorts, today.foundPorts);
    EXPECT_EQ(std::vector(run.opens.begin() + 1, run.opens.end()), today.opens);
    std::map<int, Bytes> expected = today.written;
    const Bytes asked = AskedFirst(0x94, kEverySpeed);
    expected[6].insert(expected[6].begin(), asked.begin(), asked.end());
    EXPECT_EQ(run.written, expected);
  }
}

// A radio's port that the list still names but that is gone (unplugged
// since) or held by another program is passed over by the first questions;
// its turn in number order says what it said before, and the rest of the
// search is as before.
TEST(SearchPortListTest, ListedUsbRadioThatDoesNotOpenLeavesTheSearchAsBefore) {
  const struct {
    const char* what;
    std::function<void(test::VirtualBus&)> radioPort;
    const char* comSevenLine;  // nullptr: none
  } cases[] = {
      {"unplugged", [](test::VirtualBus&) {}, nullptr},
      {"held by another program", [](test::VirtualBus& bus) { bus.AddPort(7).refuseOpen = true; },
       "COM7  Silicon Labs CP210x USB to UART Bridge, serial IC-7300 12345678: in use by another program (access "
       "denied)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ports = [&](test::VirtualBus& bus) {
      bus.AddRadio(1, {.poweredOn = false});
      bus.AddRadio(3, {.address = 0x7A});
      c.radioPort(bus);
    };
    const SearchRun today = Search(ports, std::nullopt);
    const SearchRun run = Search(ports, std::vector<ListedPort>{UsbBridgePort(7, "IC-7300 12345678")});
    EXPECT_EQ(run.written, today.written);
    EXPECT_EQ(run.config, today.config);
    EXPECT_EQ(run.catPort, "COM3");
    std::vector<std::string> lines = {"COM1: opened, echo; nothing answered at 9600 baud",
                                      "COM3: IC7600 at address 7A, 9600 baud, found at its factory address"};
    if (c.comSevenLine) lines.push_back(c.comSevenLine);
    EXPECT_EQ(PortLines(run.report), lines);
  }
}

// A Bluetooth link is opened only when every other port's passes found
// nothing; once a radio is found it is neither opened nor listed, and the
// report names it as passed over.
TEST(SearchPortListTest, BluetoothPortsAreLeftUnopenedOnceARadioIsFound) {
  const struct {
    const char* what;
    std::function<void(test::VirtualBus&)> ports;
    std::vector<ListedPort> list;
    const char* catPort;
    std::vector<std::string> lines;
  } cases[] = {
      {"a radio on COM5 in the first pass",
       [](test::VirtualBus& bus) {
         bus.AddRadio(2, {.poweredOn = false});
         bus.AddRadio(5, {.address = 0x7A});
       },
       {BluetoothPort(2)},
       "COM5",
       {"COM5: IC7600 at address 7A, 9600 baud, found at its factory address",
        "COM2  Standard Serial over Bluetooth link: asked last; not opened, a radio was found on COM5"}},
      {"a radio found by the later passes",
       [](test::VirtualBus& bus) {
         bus.AddRadio(2, {.poweredOn = false});
         bus.AddRadio(3, {.address = 0x94, .echo = false, .transceive = true, .lineSpeed = 115200});
       },
       {BluetoothPort(2), WiredPort(3)},
       "COM3",
       {"COM3  Communications Port: IC7300 at address 94, 115200 baud, found by its transceiver ID",
        "COM2  Standard Serial over Bluetooth link: asked last; not opened, a radio was found on COM3"}},
      {"a USB radio asked first",
       [](test::VirtualBus& bus) {
         bus.AddRadio(1, {.poweredOn = false});
         bus.AddRadio(3, {.address = 0x94, .echo = false});
       },
       {BluetoothPort(1), UsbBridgePort(3, "IC-7300 12345678")},
       "COM3",
       {"COM3  Silicon Labs CP210x USB to UART Bridge, serial IC-7300 12345678: asked first; IC7300 at address 94, "
        "9600 baud, found at its factory address",
        "COM1  Standard Serial over Bluetooth link: asked last; not opened, a radio was found on COM3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramUnderTest p;
    c.ports(p.bus);
    test::ListedPorts lister(p.bus);
    lister.ports = c.list;
    p.app.portLister = &lister;
    ASSERT_TRUE(RunSearch(p.app));
    EXPECT_EQ(p.app.selection.catPortName, c.catPort);
    const int bluetoothPort = c.list.front().portNo;
    const Text bluetoothName = PortName(bluetoothPort);
    EXPECT_TRUE(std::none_of(p.bus.opens.begin(), p.bus.opens.end(),
                             [&](const test::OpenRecord& open) { return open.name == bluetoothName; }));
    EXPECT_TRUE(p.bus.Port(bluetoothPort).written.empty());
    EXPECT_EQ(std::count(p.app.selection.foundPorts.begin(), p.app.selection.foundPorts.end(), bluetoothName), 0);
    EXPECT_EQ(p.app.configEntries[bluetoothPort][0], 'n') << "the port entry is not marked as opened";
    EXPECT_EQ(PortLines(ReadBytes(p.dir.path() / "pcat-search.txt")), c.lines);
  }
}

// When nothing else answered, the Bluetooth links have the whole search to
// themselves, after every other port's passes and in number order: an
// IC-705 carries CI-V over Bluetooth.
TEST(SearchPortListTest, BluetoothPortsAreAskedAfterEveryOtherPortsPasses) {
  const auto ports = [](test::VirtualBus& bus) {
    bus.AddRadio(1, {.poweredOn = false});
    bus.AddPort(3);
    bus.AddRadio(4, {.address = 0xA4, .echo = false, .transceive = true});
    bus.AddPort(6);
  };
  const SearchRun run = Search(ports, std::vector<ListedPort>{BluetoothPort(4, 0), BluetoothPort(6, 1)});
  // Without its two links the bus is one that finds nothing: COM1 and COM3
  // get every byte they get then, and COM4 is opened after them all.
  const SearchRun without = Search(
      [](test::VirtualBus& bus) {
        bus.AddRadio(1, {.poweredOn = false});
        bus.AddPort(3);
      },
      std::nullopt);
  ASSERT_FALSE(without.found);
  EXPECT_TRUE(run.found);
  EXPECT_EQ(run.catPort, "COM4");
  EXPECT_EQ(run.written.at(1), without.written.at(1));
  EXPECT_EQ(run.written.at(3), without.written.at(3));
  std::vector<std::string> opensBefore = without.opens;
  std::erase(opensBefore, "COM4");
  std::erase(opensBefore, "COM6");
  EXPECT_EQ(std::vector(run.opens.begin(), run.opens.begin() + opensBefore.size()), opensBefore);
  EXPECT_EQ(OpenIndex(run, "COM4"), static_cast<int>(opensBefore.size()));
  EXPECT_EQ(OpenIndex(run, "COM6"), static_cast<int>(opensBefore.size()) + 1);
  // Its first pass, then the transceiver ID at 9600, which Transceive answers.
  Bytes firstPass;
  for (const KnownModel& model : kFirstPassModels) {
    const Bytes probe = Probe(model.address);
    firstPass.insert(firstPass.end(), probe.begin(), probe.end());
  }
  firstPass.insert(firstPass.end(), kIdRequest.begin(), kIdRequest.end());
  EXPECT_EQ(run.written.at(4), firstPass);
  EXPECT_EQ(run.foundPorts, (std::vector<Text>{"COM1", "COM3", "COM4", "COM6"}));
  const std::vector<std::string> lines = PortLines(run.report);
  ASSERT_EQ(lines.size(), 4u) << run.report;
  EXPECT_EQ(lines[2],
            "COM4  Standard Serial over Bluetooth link: asked last; IC705 at address A4, 9600 baud, found "
            "by its transceiver ID");
  EXPECT_EQ(lines[3],
            "COM6  Standard Serial over Bluetooth link: asked last; opened, no echo; nothing answered at "
            "9600 baud");
}

// Nothing anywhere: the links were asked like every port, and the report
// lists them last with the speeds they were asked at.
TEST(SearchPortListTest, NothingFoundAsksTheBluetoothPortsLast) {
  const SearchRun run = Search(
      [](test::VirtualBus& bus) {
        bus.AddPort(1);
        bus.AddPort(2);
      },
      std::vector<ListedPort>{BluetoothPort(1)});
  EXPECT_FALSE(run.found);
  EXPECT_EQ(run.opens.front(), "COM2");
  EXPECT_EQ(run.written.at(1), run.written.at(2));
  EXPECT_EQ(PortLines(run.report),
            (std::vector<std::string>{
                "COM2: opened, no echo; nothing answered at 9600, 115200, 19200, 38400, 57600, 4800 baud",
                "COM1  Standard Serial over Bluetooth link: asked last; opened, no echo; nothing answered at 9600, "
                "115200, 19200, 38400, 57600, 4800 baud"}));
}

// The first start searches with the program's own lister: a radio's USB
// port it names is asked first, before the radio-off interface on COM1.
TEST(SearchPortListTest, StartUpSearchesWithTheProgramsLister) {
  test::ProgramUnderTest p;
  p.bus.AddRadio(1, {.poweredOn = false});
  p.bus.AddRadio(4, {.address = 0x94, .echo = false});
  test::ListedPorts lister(p.bus);
  lister.ports = std::vector<ListedPort>{UsbBridgePort(4, "IC-7300 12345678")};
  p.app.portLister = &lister;

  RunEventHandler(p.app, [&] { OnMainWindowShown(p.app); });

  EXPECT_EQ(lister.opensBeforeEachReading, std::vector<std::size_t>{0});
  ASSERT_FALSE(p.bus.opens.empty());
  EXPECT_EQ(p.bus.opens.front().name, "COM4");
  EXPECT_TRUE(p.bus.Port(1).written.empty());
  EXPECT_EQ(p.app.selection.catPortName, "COM4");
  EXPECT_TRUE(p.app.pollingOn);
}

}  // namespace
}  // namespace pcat
