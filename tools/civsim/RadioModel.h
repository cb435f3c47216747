// A CI-V interface unit with an Icom transceiver behind it, on a virtual
// clock in microseconds. Shared by the unit tests' virtual bus and civsim.
// All state lives in one object; frequencies are whole hertz.
// Its CI-V frames are built and read by its own code, on purpose: only the
// protocol's bytes (core/CivProtocol.h) are shared, so that the tests check
// the program's frame codec against an independent one, not against itself.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace pcat::sim {

using Bytes = std::vector<std::uint8_t>;

// Twelve packed decimal digits, the most a frequency frame carries.
inline constexpr std::int64_t kHighestFrequencyHz = 999'999'999'999;

// CI-V 731 mode: four digit pairs, eight digits, 99.999999 MHz at most.
inline constexpr std::int64_t kHighestShortFrequencyHz = 99'999'999;

// A port's speed in baud until the controller sets one: the speed the CI-V
// bus has always run at.
inline constexpr std::uint32_t kStartLineSpeed = 9600;

// One byte's time on a line at `baud` (8N2: start, 8 data and 2 stop bits,
// 11 bit times a byte).
constexpr std::int64_t ByteTimeMicros(std::uint32_t baud) { return 11 * 1'000'000 / std::int64_t{baud}; }

// The frequencies a radio tunes to when told (set frequency, 05), both ends included.
struct FrequencyRange {
  std::int64_t lowestHz;
  std::int64_t highestHz;
  bool operator==(const FrequencyRange&) const = default;
};

struct RadioSettings {
  std::uint8_t address = 0x7A;  // IC-7600; the owner may change it in the radio's menu
  // The model's factory address, which the transceiver ID reply reports
  // whatever the address is now; none: the address.
  std::optional<std::uint8_t> modelId;
  std::int64_t frequencyHz = 14'150'000;
  std::uint8_t mode = 0x01;               // USB
  std::uint8_t filter = 0x01;             // FIL1
  bool echo = true;                       // the interface unit returns every byte sent
  bool poweredOn = true;                  // a radio that is off never answers
  std::int64_t replyDelayMicros = 2'000;  // turnaround before the first reply byte
  int replyByteLimit = -1;                // answer only the first N bytes of each reply
  std::optional<std::uint8_t> answerAs;   // another station's address in the replies
  int noiseBytes = 0;                     // garbage bytes put on the line before each reply
  bool badBcdDigit = false;               // frequency replies carry the byte 1A
  bool transceive = false;                // broadcast frequency and mode changes; answer the ID request to 00
  int loseOneReplyIn = 0;                 // each reply lost with chance 1/N, as on a busy line (0: none)
  // What a set-frequency frame may ask for; none: the range of the model
  // that ModelId() names (see TuningRange).
  std::optional<FrequencyRange> tuningRange;
  // The speed of the radio's CI-V port in baud; 0: Auto, following whatever
  // speed the controller talks at (the factory setting of the USB ports).
  std::uint32_t lineSpeed = 0;
  // CI-V 731 mode: frequencies go out in four digit pairs, and a set
  // frequency in four is taken besides five and six (see TuningRange).
  bool fourByteFrequency = false;
};

class RadioModel {
 public:
  explicit RadioModel(RadioSettings settings = {});

  RadioSettings& settings() { return settings_; }
  const RadioSettings& settings() const { return settings_; }

  // The controller put these bytes on the bus, the first starting at startMicros.
  // Returns the time at which the last of them has left the line.
  std::int64_t ReceiveFromController(std::span<const std::uint8_t> sent, std::int64_t startMicros);

  // Removes and returns the bytes that have reached the controller by
  // untilMicros, at most maxCount of them, in order of arrival.
  Bytes TakeArrived(std::int64_t untilMicros, std::size_t maxCount);
  // Arrival time of the next queued byte, if any.
  std::optional<std::int64_t> NextArrivalMicros() const;
  // Arrival time of the byte that TakeArrived would return as number n (0-based).
  std::optional<std::int64_t> ArrivalMicrosOf(std::size_t n) const;
  std::size_t QueuedCount() const { return outgoing_.size(); }

  // The speed the controller's port is set to now, in baud (kStartLineSpeed
  // until told); 0 changes nothing, as a port state without a speed would
  // not be taken. Bytes on the line take their time at this speed.
  void SetControllerSpeed(std::uint32_t baud);
  std::uint32_t ControllerSpeed() const { return controllerSpeed_; }
  // Whether the radio hears the controller: both at one speed, or the radio on Auto.
  bool HearsController() const;
  std::int64_t ByteTimeMicros() const { return sim::ByteTimeMicros(controllerSpeed_); }

  // Changes made at the radio's front panel (civsim's control input).
  void SetFrequency(std::int64_t hz, std::int64_t nowMicros);
  void SetMode(std::uint8_t mode, std::uint8_t filter, std::int64_t nowMicros);

  // Builds the reply the radio would give to one complete frame addressed to
  // it, or nothing. Pure apart from reading the settings.
  std::optional<Bytes> ReplyTo(const Bytes& frame) const;

  // The ID this radio reports: its model's factory address.
  std::uint8_t ModelId() const { return settings_.modelId.value_or(settings_.address); }
  // The frequencies a set-frequency frame may ask for: the settings' range,
  // else the model's, else an HF radio's 30 kHz to 60 MHz; in CI-V 731 mode
  // no higher than four digit pairs can report back (kHighestShortFrequencyHz).
  FrequencyRange TuningRange() const;

  // Ten BCD digits, lowest pair first, as CI-V carries a frequency.
  static Bytes EncodeFrequency(std::int64_t hz);
  // The same in pairCount digit pairs.
  static Bytes EncodeFrequency(std::int64_t hz, int pairCount);
  // The digit pairs a radio of that model sends for hz: five, six from
  // 10 GHz, where ten digits no longer hold it, and six on the IC-905 from
  // 5.85 GHz.
  static int FrequencyDigitPairs(std::int64_t hz, std::uint8_t modelId);
  // hz as this radio sends it; in CI-V 731 mode the four pairs carry its
  // lowest eight digits, all that fit.
  Bytes FrequencyDigits(std::int64_t hz) const;

 private:
  struct TimedByte {
    std::uint8_t value;
    std::int64_t arrivalMicros;
  };
  void Schedule(const Bytes& bytes, std::int64_t earliestStartMicros);
  // The radio's own bytes onto the line, as the controller's port receives them.
  void ScheduleFromRadio(const Bytes& bytes, std::int64_t earliestStartMicros);
  void HandleFrame(std::int64_t frameEndMicros, std::int64_t& replyEarliest, Bytes& replies);
  Bytes ReplyFrame(std::uint8_t command, const Bytes& data) const;
  // The frequency a set-frequency frame to this radio asks for, when the
  // radio takes it: five or six pairs of decimal digits, within its range.
  std::optional<std::int64_t> FrequencyToSet(const Bytes& frame) const;
  Bytes FrequencyBroadcastFrame() const;
  void BroadcastFrequency(std::int64_t nowMicros);

  RadioSettings settings_;
  std::minstd_rand lossDraw_{1};  // a fixed seed: the same run loses the same replies
  Bytes frame_;                   // the frame being received, from its first FE
  std::deque<TimedByte> outgoing_;
  std::uint32_t controllerSpeed_ = kStartLineSpeed;
};

}  // namespace pcat::sim
