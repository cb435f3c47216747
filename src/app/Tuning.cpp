/*
 * Turns a pointer position over the frequency label into a digit's worth, and adds wheel notches
 * to the pending change.
 */
#include "app/Tuning.h"

#include "text/TextHelpers.h"

namespace pcat {
namespace {

bool IsSeparator(char c) { return c == '.' || c == ','; }

}  // namespace

std::optional<std::int64_t> PlaceValueUnder(std::string_view label, int cellWidth, int x) {
  if (cellWidth <= 0 || x < 0) return std::nullopt;
  std::size_t cell = static_cast<std::size_t>(x / cellWidth);
  // Over the point in "014.150,000", cell 3 moves on to cell 4; five digits follow it, so the
  // worth is 100000.
  if (cell < label.size() && IsSeparator(label[cell])) ++cell;
  if (cell >= label.size() || !IsDecimalDigit(label[cell])) return std::nullopt;
  std::int64_t worth = 1;
  for (std::size_t right = cell + 1; right < label.size(); ++right) {
    if (IsDecimalDigit(label[right])) worth *= 10;
  }
  return worth;
}

void WheelOverFrequency(Tuning& tuning, bool radioFollowed, std::int64_t placeValueHz, int notches) {
  if (radioFollowed) tuning.pendingHz += placeValueHz * notches;
}

}  // namespace pcat
