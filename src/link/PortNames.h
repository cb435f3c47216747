// Names of the serial ports COM1..COM255 and the port numbers read from them.
#pragma once

#include <string>
#include <string_view>

#include "text/TextHelpers.h"

namespace pcat {

inline constexpr std::string_view kPortPrefix = "COM";  // a serial port's name is this and its number
inline constexpr int kPortsWithEntries = 9;             // COM1..COM9: entries 1 to 9 of the configuration table
inline constexpr int kHighestPortNumber = 255;          // the search goes on from COM10 up to this one

// "COM1".."COM255".
Text PortName(int portNo);

// Port number of a port text as the link reads it: the number of a serial
// port name above COM9, else its last character as a number. A typed text
// is taken at its word here; whether it names a serial port at all is
// decided at the open. Throws ConversionError when that character is not a
// digit.
int PortNumberOf(const Text& portText);

// 1..255 for "COM1".."COM255" in any letter case, as Windows reads them,
// and for the device form "\\.\COMn"; 0 for any other text, so that a typed
// text can never name a file to open.
int SerialPortNumber(const std::string& name);

// What the open is given: Windows opens COM1..COM9 by name, a port above
// COM9 only by its device form "\\.\COM10". Other texts are left as they are.
std::string DevicePath(const std::string& name);

}  // namespace pcat
