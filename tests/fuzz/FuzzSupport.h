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

// "ddd.ddd,ddd", as the label starts and as every decode writes it.
inline bool IsFrequencyLabel(const Text& label) {
  if (label.size() != 11 || label[3] != '.' || label[7] != ',') return false;
  for (const int pos : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
    if (!IsDigit(label[pos])) return false;
  }
  return true;
}

// The design text "Mode", or a label of the mode table.
inline bool IsModeLabel(const Text& label) {
  if (label == "Mode") return true;
  for (const Mode& mode : kModes) {
    if (label == mode.label) return true;
  }
  return false;
}

// Empty before the first reply, whole kHz after a good one, or the ten
// hexadecimal characters of a reply whose digits were not all decimal.
inline bool IsFreqText(const Text& text) {
  bool allDigits = true;
  bool allHex = true;
  for (const char c : text) {
    allDigits = allDigits && IsDigit(c);
    allHex = allHex && (IsDigit(c) || (c >= 'A' && c <= 'F'));
  }
  return (allDigits && text.size() <= 8) || (allHex && text.size() == 10);
}

}  // namespace pcat::fuzz
