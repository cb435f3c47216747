// Names of the serial ports COM1..COM9 and the port numbers read from them.
#pragma once

#include <string>

#include "text/TextHelpers.h"

namespace pcat {

// "COM1".."COM9".
Text PortName(int portNo);

// Port number of a port text as the link reads it: its last character as a
// number. A typed text is taken at its word here; whether it names a serial
// port at all is decided at the open. Throws ConversionError when that
// character is not a digit.
int PortNumberOf(const Text& portText);

// 1..9 for "COM1".."COM9" in any letter case, as Windows reads them; 0 for
// any other text, so that a typed text can never name a file to open.
int SerialPortNumber(const std::string& name);

}  // namespace pcat
