// CI-V protocol bytes and frame sizes, named once for
// the link, the search, the radio model, civsim and the tests.
#pragma once

#include <cstdint>

namespace pcat::civ {

inline constexpr std::uint8_t kPreamble = 0xFE;
inline constexpr std::uint8_t kEndOfMessage = 0xFD;
inline constexpr std::uint8_t kControllerAddress = 0xE0;
inline constexpr std::uint8_t kBroadcastAddress = 0x00;
inline constexpr std::uint8_t kOk = 0xFB;         // "OK" reply: command carried out
inline constexpr std::uint8_t kNak = 0xFA;        // "NG" reply: command refused
inline constexpr std::uint8_t kCollision = 0xFC;  // sent by a radio that heard two stations at once

inline constexpr std::uint8_t kCmdTransceiveFrequency = 0x00;
inline constexpr std::uint8_t kCmdTransceiveMode = 0x01;
inline constexpr std::uint8_t kCmdReadFrequency = 0x03;
inline constexpr std::uint8_t kCmdReadMode = 0x04;
inline constexpr std::uint8_t kCmdSetFrequency = 0x05;
inline constexpr std::uint8_t kCmdTransceiverId = 0x19;  // with kSubTransceiverId
inline constexpr std::uint8_t kSubTransceiverId = 0x00;
inline constexpr std::uint8_t kCmdSettings = 0x1A;  // with a sub-command
inline constexpr std::uint8_t kSubDataMode = 0x06;  // 1A 06: data mode and its filter
inline constexpr std::uint8_t kCmdVfoMode = 0x26;   // with kSubSelectedVfo: mode, data mode, filter
inline constexpr std::uint8_t kSubSelectedVfo = 0x00;

// Sizes of the frames this program sends.
// A poll write is always 11 bytes, the length of a frequency frame with five
// digit pairs; the zeros after a shorter request a radio passes over as bytes
// outside any frame.
inline constexpr int kRequestFrameSize = 11;  // six frame bytes and five zero fillers
inline constexpr int kProbeFrameSize = 6;
inline constexpr int kReadBufferSize = 32;
// A frequency travels as ten packed decimal digits, lowest pair first; the
// IC-905 sends twelve for its 10 GHz band, and a radio in "CI-V 731 mode"
// eight, up to 99.999999 MHz.
inline constexpr int kFrequencyDigitPairs = 5;
inline constexpr int kLongFrequencyDigitPairs = 6;
inline constexpr int kShortFrequencyDigitPairs = 4;

// 9600 baud, 8N2: start, 8 data and 2 stop bits, 11 bit times a byte.
inline constexpr std::int64_t kByteTimeMicros = 11 * 1'000'000 / 9600;

// Positions in a request frame: FE FE to from command ... FD.
inline constexpr int kFrameDestination = 2;
inline constexpr int kFrameCommand = 4;

}  // namespace pcat::civ
