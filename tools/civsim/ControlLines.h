// The control input: lines that turn the radio's knobs, switch it, inject
// faults or end civsim.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "RadioModel.h"

namespace pcat::civsim {

struct ControlOutcome {
  bool quit = false;
  std::string error;  // empty when the line was understood
};

// nowMicros is the model's clock, so broadcasts of a change start now.
ControlOutcome ApplyControlLine(std::string_view line, sim::RadioModel& radio, std::int64_t nowMicros);

}  // namespace pcat::civsim
