// Test fixtures: a fresh program state on the virtual bus, with the recording
// UI and a temporary program directory that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "ProgramUnderTest.h"
#include "TestFiles.h"
#include "app/MainWindowLogic.h"

namespace pcat::test {

// Another program holding a file open for reading without write or delete
// sharing, as the POSIX file layer models it: a shared flock on the file
// while it lives. The file can be neither written nor deleted meanwhile.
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

class CoreFixture : public ::testing::Test, public ProgramUnderTest {};

// A running link as the start-up leaves it: an IC-7600 on COM1, both poll
// passes on, CAT active, polling on. Tick() is one timer event.
class RunningLinkFixture : public CoreFixture {
 protected:
  sim::RadioModel& radio = bus.AddRadio(1);

  void SetUp() override { StartPolling(app, "COM1"); }
  // The timer event as the frontend runs it: an escaping error is reported.
  void Tick() {
    RunEventHandler(app, [&] { OnPollTimer(app); });
    bus.AdvanceMillis(100);
  }
};

}  // namespace pcat::test
