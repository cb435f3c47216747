#include "ControlLines.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Faults.h"
#include "Numbers.h"

namespace pcat::civsim {
namespace {

using Words = std::vector<std::string_view>;

Words SplitWords(std::string_view line) {
  Words words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", pos);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
    words.push_back(line.substr(start, end - start));
    pos = end;
  }
  return words;
}

struct Context {
  const Words& words;  // words[0] is the command
  sim::RadioModel& radio;
  std::int64_t nowMicros;
};

ControlOutcome Failed(std::string text) { return ControlOutcome{false, std::move(text)}; }

ControlOutcome Freq(const Context& c) {
  const auto hz = ParseNumber(c.words[1], 0, sim::kHighestFrequencyHz);
  if (!hz) return Failed("bad frequency");
  c.radio.SetFrequency(*hz, c.nowMicros);
  return {};
}

ControlOutcome Mode(const Context& c) {
  const auto mode = ParseNumber(c.words[1], 0, 0xFF);
  const auto filter =
      c.words.size() > 2 ? ParseNumber(c.words[2], 0, 0xFF) : std::optional<std::int64_t>{c.radio.settings().filter};
  if (!mode || !filter) return Failed("bad mode or filter");
  c.radio.SetMode(static_cast<std::uint8_t>(*mode), static_cast<std::uint8_t>(*filter), c.nowMicros);
  return {};
}

ControlOutcome PowerOff(const Context& c) {
  c.radio.settings().poweredOn = false;
  return {};
}

ControlOutcome PowerOn(const Context& c) {
  c.radio.settings().poweredOn = true;
  return {};
}

ControlOutcome SetFault(const Context& c) {
  if (c.words[1] == "clear" && c.words.size() == 2) {
    ClearFaults(c.radio.settings());
    return {};
  }
  const Fault* fault = FindFault(c.words[1]);
  if (!fault) return Failed("unknown fault");
  if (c.words.size() != 3) return Failed("fault needs NAME VALUE");
  if (!fault->set(c.radio.settings(), c.words[2])) return Failed("bad fault value");
  return {};
}

ControlOutcome Quit(const Context&) { return ControlOutcome{true, ""}; }

struct ControlCommand {
  std::string_view word;
  std::size_t minWords, maxWords;  // counting the command word
  ControlOutcome (*apply)(const Context&);
};

constexpr std::array kCommands{
    ControlCommand{"freq", 2, 2, Freq},  ControlCommand{"mode", 2, 3, Mode},      ControlCommand{"off", 1, 1, PowerOff},
    ControlCommand{"on", 1, 1, PowerOn}, ControlCommand{"fault", 2, 3, SetFault}, ControlCommand{"quit", 1, 1, Quit},
};

}  // namespace

ControlOutcome ApplyControlLine(std::string_view line, sim::RadioModel& radio, std::int64_t nowMicros) {
  const Words words = SplitWords(line);
  if (words.empty() || words[0].starts_with('#')) return {};
  const auto it =
      std::find_if(kCommands.begin(), kCommands.end(), [&](const ControlCommand& cmd) { return cmd.word == words[0]; });
  if (it == kCommands.end()) return Failed("unknown control line");
  if (words.size() < it->minWords || words.size() > it->maxWords) return Failed("wrong number of words");
  return it->apply(Context{words, radio, nowMicros});
}

}  // namespace pcat::civsim
