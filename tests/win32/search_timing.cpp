// search_timing: runs one search (SearchForRadio) on the real Win32 serial
// path in a temporary program directory and prints how long it took, how
// many probe tries it made on each port in each pass and how long they took,
// and what it found. A benchmark for Wine with civsim behind the COM ports;
// exit code 0 only when a transceiver was found.
//
//   search_timing.exe
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "ConsoleUi.h"
#include "app/AppState.h"
#include "app/StartUp.h"
#include "core/KnownModels.h"
#include "core/ProgramFiles.h"
#include "link/SerialLink.h"
#include "link/win32/Win32CommApi.h"
#include "search/Search.h"

namespace pcat {
namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 1 or 2: the search pass that tries this address.
int PassOf(std::uint8_t address) {
  const auto isAt = [address](const KnownModel& model) { return model.address == address; };
  return std::ranges::any_of(kSecondPassModels, isAt) ? 2 : 1;
}

// The tries of one pass on one port: from the start of each probe's write to
// the end of its read.
struct PassTries {
  int tries = 0;
  double millis = 0;
};

// The Win32 backend with a stopwatch on the probe's transfers.
class TimedComm : public Win32CommApi {
 public:
  int writes = 0;
  int reads = 0;
  double writeMillis = 0;
  double readMillis = 0;
  double longestReadMillis = 0;
  // By pass, then port name: the order of the search.
  std::map<std::pair<int, std::string>, PassTries> tries;

  OpenTicket BeginOpen(const std::string& name, std::uint32_t access, std::uint32_t shareMode,
                       std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override {
    const OpenTicket ticket = Win32CommApi::BeginOpen(name, access, shareMode, creationDisposition, flagsAndAttributes);
    opening_[ticket] = name;
    return ticket;
  }
  std::optional<OpenResult> AwaitOpen(OpenTicket ticket, std::uint32_t waitMs) override {
    const std::optional<OpenResult> opened = Win32CommApi::AwaitOpen(ticket, waitMs);
    if (opened) names_[opened->handle] = opening_[ticket];
    return opened;
  }
  bool WriteFile(CommHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    const Clock::time_point start = Clock::now();
    const bool ok = Win32CommApi::WriteFile(handle, data, count, written);
    writeMillis += MillisSince(start);
    ++writes;
    // By the port written to: the later passes write every port before
    // they read any.
    openTries_[handle] = {start, {count > 2 ? PassOf(data[2]) : 1, names_[handle]}};
    return ok;
  }
  bool ReadFile(CommHandle handle, std::uint8_t* data, std::uint32_t count, std::uint32_t& read) override {
    const Clock::time_point start = Clock::now();
    const bool ok = Win32CommApi::ReadFile(handle, data, count, read);
    const double took = MillisSince(start);
    readMillis += took;
    if (took > longestReadMillis) longestReadMillis = took;
    ++reads;
    const auto open = openTries_.find(handle);
    if (open == openTries_.end()) return ok;  // a read without a write before it
    PassTries& pass = tries[open->second.key];
    ++pass.tries;
    pass.millis += MillisSince(open->second.start);
    openTries_.erase(open);
    return ok;
  }

 private:
  std::map<OpenTicket, std::string> opening_;
  std::map<CommHandle, std::string> names_;
  // The try each port is in: from its write to its read.
  struct OpenTry {
    Clock::time_point start;
    std::pair<int, std::string> key;
  };
  std::map<CommHandle, OpenTry> openTries_;
};

// A fresh directory standing in for the program's own.
class TempProgramDir {
 public:
  TempProgramDir()
      : path_(std::filesystem::temp_directory_path() /
              ("pcat-search-timing-" + std::to_string(GetCurrentProcessId()))) {
    std::filesystem::create_directories(path_);
  }
  ~TempProgramDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempProgramDir(const TempProgramDir&) = delete;
  TempProgramDir& operator=(const TempProgramDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string Joined(const std::vector<Text>& texts) {
  std::string joined;
  for (const Text& text : texts) joined += (joined.empty() ? "" : " ") + text;
  return joined.empty() ? "none" : joined;
}

int Run() {
  TempProgramDir dir;
  TimedComm comm;
  ConsoleUi ui;
  AppState app(comm, ui, dir.path());

  const Clock::time_point start = Clock::now();
  const bool found = RunSearch(app);
  const double elapsed = MillisSince(start);

  std::error_code ignored;
  const auto fileSize = std::filesystem::file_size(ConfigFilePath(dir.path()), ignored);
  std::printf("outcome: %s %s on %s\n", found ? "found" : "not found", app.selection.modelName.c_str(),
              app.selection.catPortName.c_str());
  std::printf("ports listed: %s\n", Joined(app.selection.foundPorts).c_str());
  std::printf("caption: %s\n", ui.caption.c_str());
  std::printf("address: %02X\n", app.selection.radioAddress);
  std::printf("config file: %s\n", ignored ? "none" : (std::to_string(fileSize) + " bytes").c_str());
  std::printf("probe tries: %d writes (%.1f ms in all), %d reads (%.1f ms in all, longest %.1f ms)\n", comm.writes,
              comm.writeMillis, comm.reads, comm.readMillis, comm.longestReadMillis);
  for (const auto& [key, pass] : comm.tries) {
    std::printf("pass %d on %s: %d tries, %.0f ms (%.1f ms a try)\n", key.first, key.second.c_str(), pass.tries,
                pass.millis, pass.millis / pass.tries);
  }
  std::printf("elapsed: %.0f ms\n", elapsed);
  std::fflush(stdout);

  CloseAllPorts(app.link);
  return found ? 0 : 1;
}

}  // namespace
}  // namespace pcat

int main() { return pcat::Run(); }
