#include "Options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "Faults.h"
#include "Numbers.h"

namespace pcat::civsim {
namespace {

struct KnownModel {
  std::string_view name;
  std::uint8_t address;
};

// The transceivers the utility knows by name, with their default CI-V addresses.
constexpr std::array kModels{
    KnownModel{"IC7800", 0x6A},    KnownModel{"IC7700", 0x74},    KnownModel{"IC7600", 0x7A},
    KnownModel{"IC7400", 0x66},    KnownModel{"IC7200", 0x76},    KnownModel{"IC7000", 0x70},
    KnownModel{"IC756PRO3", 0x6E}, KnownModel{"IC756PRO2", 0x64}, KnownModel{"IC756PRO", 0x5C},
    KnownModel{"IC706MK2", 0x48},
};

constexpr std::int64_t kHighestFrequencyHz = 9'999'999'999;  // ten BCD digits

// "ic-7600" and "IC7600" name the same model.
std::string ModelKey(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c != '-') key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return key;
}

const KnownModel* FindModel(std::string_view name) {
  const std::string key = ModelKey(name);
  const auto it = std::find_if(kModels.begin(), kModels.end(), [&](const KnownModel& m) { return m.name == key; });
  return it == kModels.end() ? nullptr : &*it;
}

// Walks the arguments; each option handler takes its value from here.
class ArgCursor {
 public:
  explicit ArgCursor(std::span<const std::string_view> args) : args_(args) {}
  bool Done() const { return next_ >= args_.size(); }
  std::string_view Take() { return args_[next_++]; }

 private:
  std::span<const std::string_view> args_;
  std::size_t next_ = 0;
};

// Applies one option; returns an error text, empty when it was fine.
std::string ApplyOption(std::string_view option, ArgCursor& cursor, ParsedCommandLine& parsed) {
  Options& o = parsed.options;
  const auto value = [&]() -> std::optional<std::string_view> {
    if (cursor.Done()) return std::nullopt;
    return cursor.Take();
  };
  const auto needs = [&](std::string_view what) { return std::string(option) + " needs " + std::string(what); };
  const auto bad = [&](std::string_view v) { return "bad value for " + std::string(option) + ": " + std::string(v); };

  if (option == "--help" || option == "-h") {
    parsed.outcome = ParsedCommandLine::Outcome::Help;
  } else if (option == "--no-pace") {
    o.pace = false;
  } else if (option == "--no-echo") {
    o.radio.echo = false;
  } else if (option == "--off") {
    o.radio.poweredOn = false;
  } else if (option == "--verbose" || option == "-v") {
    o.verbose = true;
  } else if (option == "--link" || option == "--control") {
    const auto path = value();
    if (!path || path->empty()) return needs("a path");
    (option == "--link" ? o.linkPath : o.controlPath) = std::string(*path);
  } else if (option == "--model") {
    const auto name = value();
    if (!name) return needs("a model name");
    const KnownModel* model = FindModel(*name);
    if (!model) return "unknown model: " + std::string(*name) + " (see --help)";
    o.radio.address = model->address;
  } else if (option == "--address") {
    const auto text = value();
    if (!text) return needs("a hex address");
    const auto address = ParseAddress(*text);
    if (!address) return bad(*text);
    o.radio.address = *address;
  } else if (option == "--freq") {
    const auto text = value();
    if (!text) return needs("a frequency in Hz");
    const auto hz = ParseNumber(*text, 0, kHighestFrequencyHz);
    if (!hz) return bad(*text);
    o.radio.frequencyHz = *hz;
  } else if (option == "--mode" || option == "--filter") {
    const auto text = value();
    if (!text) return needs("a number");
    const auto n = ParseNumber(*text, 0, 0xFF);
    if (!n) return bad(*text);
    (option == "--mode" ? o.radio.mode : o.radio.filter) = static_cast<std::uint8_t>(*n);
  } else if (const Fault* fault = option.starts_with("--") ? FindFault(option.substr(2)) : nullptr) {
    if (fault->valueHelp.empty()) return fault->set(o.radio, "1") ? "" : bad("1");
    const auto text = value();
    if (!text) return needs(fault->valueHelp);
    if (!fault->set(o.radio, *text)) return bad(*text);
  } else {
    return "unknown option: " + std::string(option) + " (see --help)";
  }
  return "";
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> args) {
  ParsedCommandLine parsed;
  ArgCursor cursor(args);
  while (!cursor.Done() && parsed.outcome == ParsedCommandLine::Outcome::Run) {
    std::string error = ApplyOption(cursor.Take(), cursor, parsed);
    if (!error.empty()) {
      parsed.outcome = ParsedCommandLine::Outcome::Error;
      parsed.error = std::move(error);
    }
  }
  return parsed;
}

std::string HelpText() {
  std::string text =
      "Usage: civsim [OPTIONS]\n"
      "Puts a simulated Icom transceiver with its CI-V interface unit on a pseudo-terminal.\n"
      "The first line on standard output is the path of the pty's slave side.\n"
      "\n"
      "Radio:\n"
      "  --model NAME      transceiver by name, giving its CI-V address (default IC7600)\n"
      "  --address HEX     CI-V address, 01 to DF (default 7A)\n"
      "  --freq HZ         operating frequency in Hz (default 14150000)\n"
      "  --mode N          mode code: 0 LSB, 1 USB, 2 AM, 3 CW, 4 RTTY, 5 FM, 7 CW-R, 8 RTTY-R (default 1)\n"
      "  --filter N        filter number, 1 to 3 (default 1)\n"
      "  --off             start with the radio switched off: echo only, no replies\n"
      "\n"
      "Line and files:\n"
      "  --no-pace         write bytes as soon as they are made, not at 9600 baud 8N2 (about 1.15 ms\n"
      "                    a byte); --reply-delay then has no effect\n"
      "  --link PATH       make PATH a symlink to the pty, removed on exit. For Wine's COM3:\n"
      "                    civsim --link \"$WINEPREFIX/dosdevices/com3\"\n"
      "  --control PATH    create the FIFO PATH and read control lines from it (removed on exit);\n"
      "                    \"--control -\" reads them from standard input\n"
      "  -v, --verbose     log every byte received and sent on standard error\n"
      "  -h, --help        show this text\n"
      "\n"
      "Faults (also set at run time with \"fault NAME VALUE\"):\n"
      "  --no-echo         the interface unit does not echo (fault echo 0)\n";
  for (const Fault& f : Faults()) {
    if (f.name == "echo") continue;
    std::string option = "  --" + std::string(f.name);
    if (!f.valueHelp.empty()) option += " " + std::string(f.valueHelp);
    option.resize(std::max<std::size_t>(option.size() + 1, 20), ' ');
    text += option + std::string(f.help);
    if (f.valueHelp.empty()) text += " (fault " + std::string(f.name) + " 0|1)";
    text += "\n";
  }
  text +=
      "\n"
      "Control lines (one a line, from --control):\n"
      "  freq HZ           tune the radio; with transceive on, it broadcasts the change\n"
      "  mode N [FILTER]   set mode and filter (the filter stays when not given)\n"
      "  off | on          switch the radio off or on\n"
      "  fault NAME VALUE  set a fault, NAME as above without the dashes\n"
      "  fault clear       clear every fault: a healthy radio that echoes\n"
      "  quit              end civsim\n"
      "\n"
      "Models:";
  for (const KnownModel& m : kModels) {
    char entry[32];
    std::snprintf(entry, sizeof entry, " %s=%02X", std::string(m.name).c_str(), m.address);
    text += entry;
  }
  text +=
      "\n\n"
      "civsim ends on quit, SIGTERM, SIGINT or SIGHUP, removing its link and FIFO.\n";
  return text;
}

}  // namespace pcat::civsim
