// civsim's command line and control lines on any text, then one exchange
// with the radio they set up after each line. The input's first line holds the arguments,
// separated by NUL bytes; every further line is a control line.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ControlLines.h"
#include "FuzzSupport.h"
#include "Options.h"
#include "RadioModel.h"
#include "core/CivProtocol.h"

namespace pcat::fuzz {
namespace {

constexpr std::int64_t kMicrosBetweenLines = 100'000;

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// What the parsers may leave in the settings: every value within its range.
void CheckSettings(const sim::RadioSettings& s) {
  Require(s.address >= 0x01 && s.address <= 0xDF, "address 01 to DF");
  Require(s.frequencyHz >= 0 && s.frequencyHz <= sim::kHighestFrequencyHz, "twelve-digit frequency");
  Require(!s.modelId || (*s.modelId >= 0x01 && *s.modelId <= 0xDF), "model ID 01 to DF");
  Require(s.replyDelayMicros >= 0 && s.replyDelayMicros <= 10'000'000, "reply delay up to 10 s");
  Require(s.replyByteLimit >= -1 && s.replyByteLimit <= 64, "partial -1 to 64");
  Require(s.noiseBytes >= 0 && s.noiseBytes <= 64, "noise 0 to 64");
  Require(!s.answerAs || (*s.answerAs >= 0x01 && *s.answerAs <= 0xDF), "answer-as 01 to DF");
}

}  // namespace
}  // namespace pcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pcat;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t firstLineEnd = input.find('\n');
  const std::string_view argText = input.substr(0, firstLineEnd);
  const std::string_view controlText =
      firstLineEnd == std::string_view::npos ? std::string_view{} : input.substr(firstLineEnd + 1);

  const std::vector<std::string_view> args =
      argText.empty() ? std::vector<std::string_view>{} : fuzz::Split(argText, '\0');
  const civsim::ParsedCommandLine parsed = civsim::ParseCommandLine(args);
  switch (parsed.outcome) {
    case civsim::ParsedCommandLine::Outcome::Error:
      fuzz::Require(!parsed.error.empty(), "an error says what was wrong");
      return 0;
    case civsim::ParsedCommandLine::Outcome::Help:
    case civsim::ParsedCommandLine::Outcome::Tables: return 0;
    case civsim::ParsedCommandLine::Outcome::Run: break;
  }
  fuzz::CheckSettings(parsed.options.radio);

  sim::RadioModel radio(parsed.options.radio);
  std::int64_t now = 0;
  for (const std::string_view line : fuzz::Split(controlText, '\n')) {
    const civsim::ControlOutcome outcome = civsim::ApplyControlLine(line, radio, now);
    fuzz::CheckSettings(radio.settings());
    if (outcome.quit) break;
    // A read-frequency exchange after each line, and the transceiver ID asked of every station.
    const std::uint8_t request[] = {civ::kPreamble,          civ::kPreamble,         radio.settings().address,
                                    civ::kControllerAddress, civ::kCmdReadFrequency, civ::kEndOfMessage,
                                    civ::kPreamble,          civ::kPreamble,         civ::kBroadcastAddress,
                                    civ::kControllerAddress, civ::kCmdTransceiverId, civ::kSubTransceiverId,
                                    civ::kEndOfMessage};
    now = radio.ReceiveFromController(request, now) + fuzz::kMicrosBetweenLines;
    radio.TakeArrived(now + radio.settings().replyDelayMicros, SIZE_MAX);
  }
  return 0;
}
