// What the fuzz targets share: a program directory of their own for the two
// files, and the checks of what the window may show.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "TestFiles.h"
#include "core/Modes.h"
#include "text/TextHelpers.h"

namespace pcat::fuzz {

// A broken rule is a finding: abort, so libFuzzer keeps the input.
inline void Require(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", rule);
  std::abort();
}

// One program directory per process, removed at a normal exit; each input
// starts in it with neither file present.
inline const std::filesystem::path& FreshProgramDir() {
  static const test::TempDir dir;
  std::error_code ignored;
  std::filesystem::remove(test::ConfigFileIn(dir.path()), ignored);
  std::filesystem::remove(test::ExportFileIn(dir.path()), ignored);
  return dir.path();
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "ddd.ddd,ddd", as the label starts and as every decode below 1 GHz
// writes it; from 1 GHz up to six MHz digits, as twelve BCD digits allow.
inline bool IsFrequencyLabel(const Text& label) {
  const std::size_t point = label.find('.');
  if (point < 3 || point > 6 || label.size() != point + 8 || label[point + 4] != ',') return false;
  for (std::size_t pos = 0; pos < label.size(); ++pos) {
    if (pos != point && pos != point + 4 && !IsDigit(label[pos])) return false;
  }
  return true;
}

inline bool IsUpperHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

// The design text "Mode", a label of the mode table, or "Mode " and the
// two hexadecimal digits of a code in no row.
inline bool IsModeLabel(const Text& label) {
  if (label == "Mode") return true;
  for (const Mode& mode : kModes) {
    if (label == mode.label) return true;
  }
  return label.size() == kUnknownModePrefix.size() + 2 && label.starts_with(kUnknownModePrefix) &&
         IsUpperHexDigit(label[label.size() - 2]) && IsUpperHexDigit(label[label.size() - 1]);
}

// Empty before the first reply, whole kHz after a good one (at most ten
// digits from twelve BCD digits of hertz), or the ten hexadecimal characters
// of a five-byte reply whose digits were not all decimal.
inline bool IsExportFrequencyText(const Text& text) {
  bool allDigits = true;
  bool allHex = true;
  for (const char c : text) {
    allDigits = allDigits && IsDigit(c);
    allHex = allHex && (IsDigit(c) || (c >= 'A' && c <= 'F'));
  }
  return (allDigits && text.size() <= 10) || (allHex && text.size() == 10);
}

}  // namespace pcat::fuzz
