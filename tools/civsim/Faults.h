// The faults civsim can put into the radio: one table that serves both the
// command-line options and the "fault NAME VALUE" control lines.
#pragma once

#include <span>
#include <string_view>

#include "RadioModel.h"

namespace pcat::civsim {

struct Fault {
  std::string_view name;       // the option is "--" + name
  std::string_view valueHelp;  // empty: an on/off fault, given as a bare option
  std::string_view help;
  bool (*set)(sim::RadioSettings& settings, std::string_view value);
};

std::span<const Fault> Faults();
const Fault* FindFault(std::string_view name);
// Back to a healthy radio: echo on, short turnaround, whole replies, no extras.
void ClearFaults(sim::RadioSettings& settings);

}  // namespace pcat::civsim
