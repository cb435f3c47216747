// Tuning from the frequency display: a notch of the mouse wheel over a digit
// of the label moves the radio by one unit of that digit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pcat {

// The wheel's notches over the display add up here until the next poll
// cycle sends them as one change.
struct Tuning {
  std::int64_t pendingHz = 0;
};

// The worth in hertz of the digit `x` pixels from the left edge of a label
// showing `label` in cells `cellWidth` pixels wide: over "014.150,000" the
// seventh cell is 1 kHz. Over the point or the comma it is the digit to
// their right; beyond the text, or with no cells, there is none.
std::optional<std::int64_t> PlaceValueUnder(std::string_view label, int cellWidth, int x);

// Notches of the wheel (up positive) over the digit worth `placeValueHz`,
// taken only while the radio is followed (MainWindowLogic.h says when).
void WheelOverFrequency(Tuning& tuning, bool radioFollowed, std::int64_t placeValueHz, int notches);

}  // namespace pcat
