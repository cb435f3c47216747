#include "Faults.h"

#include <algorithm>
#include <array>

#include "Numbers.h"

namespace pcat::civsim {
namespace {

constexpr std::int64_t kLongestDelayMillis = 10'000;
constexpr std::int64_t kMostNoiseBytes = 64;
constexpr std::int64_t kLongestLossOdds = 1'000'000;

std::optional<bool> ParseSwitch(std::string_view value) {
  if (value == "1" || value == "on") return true;
  if (value == "0" || value == "off") return false;
  return std::nullopt;
}

bool SetSwitch(bool& field, std::string_view value) {
  const auto on = ParseSwitch(value);
  if (on) field = *on;
  return on.has_value();
}

bool SetReplyDelay(sim::RadioSettings& s, std::string_view value) {
  const auto millis = ParseNumber(value, 0, kLongestDelayMillis);
  if (millis) s.replyDelayMicros = *millis * 1000;
  return millis.has_value();
}

bool SetPartial(sim::RadioSettings& s, std::string_view value) {
  const auto limit = ParseNumber(value, -1, 64);
  if (limit) s.replyByteLimit = static_cast<int>(*limit);
  return limit.has_value();
}

bool SetAnswerAs(sim::RadioSettings& s, std::string_view value) {
  if (value == "none") {
    s.answerAs.reset();
    return true;
  }
  const auto address = ParseAddress(value);
  if (address) s.answerAs = *address;
  return address.has_value();
}

bool SetNoise(sim::RadioSettings& s, std::string_view value) {
  const auto count = ParseNumber(value, 0, kMostNoiseBytes);
  if (count) s.noiseBytes = static_cast<int>(*count);
  return count.has_value();
}

bool SetLoss(sim::RadioSettings& s, std::string_view value) {
  const auto oneIn = ParseNumber(value, 0, kLongestLossOdds);
  if (oneIn) s.loseOneReplyIn = static_cast<int>(*oneIn);
  return oneIn.has_value();
}

bool SetEcho(sim::RadioSettings& s, std::string_view value) { return SetSwitch(s.echo, value); }
bool SetBadBcd(sim::RadioSettings& s, std::string_view value) { return SetSwitch(s.badBcdDigit, value); }
bool SetTransceive(sim::RadioSettings& s, std::string_view value) { return SetSwitch(s.transceive, value); }

constexpr std::array kFaults{
    Fault{"reply-delay", "MS", "turnaround in milliseconds before each reply (default 2)", SetReplyDelay},
    Fault{"partial", "N", "send only the first N bytes of each reply (-1: whole replies)", SetPartial},
    Fault{"answer-as", "HEX", "answer with another station's address as sender (none: own)", SetAnswerAs},
    Fault{"noise", "N", "put N garbage bytes on the line before each reply", SetNoise},
    Fault{"lose", "N", "lose each reply with chance 1/N, the echo still there (0: none)", SetLoss},
    Fault{"echo", "0|1", "the interface unit echoes every byte (--no-echo turns it off)", SetEcho},
    Fault{"bad-bcd", "", "frequency replies carry the invalid digit pair 1A", SetBadBcd},
    Fault{"transceive", "",
          "CI-V Transceive: broadcast every frequency and mode change unasked, and\n"
          "answer the transceiver ID request sent to 00",
          SetTransceive},
};

}  // namespace

std::span<const Fault> Faults() { return kFaults; }

const Fault* FindFault(std::string_view name) {
  const auto it = std::find_if(kFaults.begin(), kFaults.end(), [&](const Fault& f) { return f.name == name; });
  return it == kFaults.end() ? nullptr : &*it;
}

void ClearFaults(sim::RadioSettings& settings) {
  const sim::RadioSettings healthy;
  settings.echo = healthy.echo;
  settings.replyDelayMicros = healthy.replyDelayMicros;
  settings.replyByteLimit = healthy.replyByteLimit;
  settings.answerAs = healthy.answerAs;
  settings.noiseBytes = healthy.noiseBytes;
  settings.badBcdDigit = healthy.badBcdDigit;
  settings.transceive = healthy.transceive;
  settings.loseOneReplyIn = healthy.loseOneReplyIn;
}

}  // namespace pcat::civsim
