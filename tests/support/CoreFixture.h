// A fresh program state on the virtual bus, with the recording UI and a
// temporary program directory that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "RecordingUi.h"
#include "VirtualBus.h"
#include "app/MainWindowLogic.h"
#include "core/AppState.h"
#include "core/ProgramFiles.h"
#include "link/SerialLink.h"

namespace pcat::test {

class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() / ("pcat-test-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The program's two files beside it, their names spelt out here rather than
// taken from the program, so that a misspelt name in the program shows.
inline std::filesystem::path ConfigFileIn(const std::filesystem::path& programDir) {
  return programDir / "dunmir.ini";
}
inline std::filesystem::path ExportFileIn(const std::filesystem::path& programDir) {
  return programDir / "zuzavo.mem";
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void MakeReadOnly(const std::filesystem::path& path) {
  using std::filesystem::perms;
  std::filesystem::permissions(path, perms::owner_write | perms::group_write | perms::others_write,
                               std::filesystem::perm_options::remove);
}

// Another program holding a file open for reading without write sharing, as
// the POSIX file layer models it: a shared flock on the file while it lives.
class HeldByAnotherProgram {
 public:
  explicit HeldByAnotherProgram(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_SH) != 0) ADD_FAILURE() << "cannot hold " << path;
  }
  ~HeldByAnotherProgram() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldByAnotherProgram(const HeldByAnotherProgram&) = delete;
  HeldByAnotherProgram& operator=(const HeldByAnotherProgram&) = delete;

 private:
  int fd_;
};

class CoreFixture : public ::testing::Test {
 protected:
  TempDir dir;
  VirtualBus bus;
  RecordingUi ui;
  AppState app{bus, ui, dir.path()};

  std::filesystem::path ConfigFile() const { return ConfigFileIn(dir.path()); }
  std::filesystem::path ExportFile() const { return ExportFileIn(dir.path()); }
};

// A running link as the start-up leaves it: an IC-7600 on COM1, both poll
// passes on, CAT active, polling on. Tick() is one timer event.
class RunningLinkFixture : public CoreFixture {
 protected:
  sim::RadioModel& radio = bus.AddRadio(1);

  void SetUp() override {
    app.CBComCAT = "COM1";
    OpenCatPort(app);
    app.CivAddress = 0x7A;
    app.ReadFreqEnabled = 1;
    app.ReadModeEnabled = 1;
    app.CatActive = 1;
    app.PollEnabled = 1;
  }
  // The timer event as the frontend runs it: an escaping error is reported.
  void Tick() {
    RunEventHandler(app, [&] { Timer1Timer(app); });
    bus.AdvanceMillis(100);
  }
};

}  // namespace pcat::test
