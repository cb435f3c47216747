// What the fuzz targets share: a program directory of their own for the two
// files, and the checks of what the window may show.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "core/ProgramFiles.h"
#include "text/TextHelpers.h"

namespace pcat::fuzz {

// A broken rule is a finding: abort, so libFuzzer keeps the input.
inline void Require(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", rule);
  std::abort();
}

// One directory per process under $TMPDIR, removed at a normal exit.
class ProgramDir {
 public:
  static ProgramDir& Get() {
    static ProgramDir dir;
    return dir;
  }
  const std::filesystem::path& path() const { return path_; }
  // Each input starts with neither file present.
  void Clear() const {
    std::error_code ignored;
    std::filesystem::remove(ConfigFilePath(path_), ignored);
    std::filesystem::remove(ExportFilePath(path_), ignored);
  }

 private:
  ProgramDir() {
    path_ = std::filesystem::temp_directory_path() / ("pcat-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
  }
  ~ProgramDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path path_;
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "ddd.ddd,ddd", as the label starts and as every decode writes it.
inline bool IsFrequencyLabel(const Text& label) {
  if (label.size() != 11 || label[3] != '.' || label[7] != ',') return false;
  for (const int pos : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
    if (!IsDigit(label[pos])) return false;
  }
  return true;
}

inline bool IsModeLabel(const Text& label) {
  for (const std::string_view shown : {"Mode", "", "LSB", "USB", "AM", "CW", "RTTY", "FM", "WFM", "CW-R",
                                       "RTTY-R", "PSK", "PSK-R"}) {
    if (label == shown) return true;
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
