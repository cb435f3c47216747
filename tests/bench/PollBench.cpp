// Time per call of one poll cycle against the virtual bus and of the export
// writer with an unchanged key. Prints figures; asserts nothing about speed.
#include <benchmark/benchmark.h>

#include "ProgramUnderTest.h"
#include "app/PollCycle.h"
#include "export/ExportFile.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

void BM_PollCycle(benchmark::State& state) {
  test::ProgramUnderTest program;
  AppState& app = program.app;
  program.bus.AddRadio(1);
  test::StartPolling(app, "COM1");
  // The poll cycle rewrites only an export file that already exists, so one is written before
  // timing starts.
  WriteExportFile(app.programDir, app.reading, app.exportFile);
  for (auto _ : state) {
    PollCycle(app);
    // This moves the bus's virtual clock, but the call itself still counts in the measured time.
    program.bus.AdvanceMillis(100);
  }
  // Checked once after the loop, so it costs no measured time; a run whose cycles decoded nothing
  // is reported as an error.
  if (program.ui.frequencyLabel != "014.150,000") state.SkipWithError("the cycle decoded nothing");
}
BENCHMARK(BM_PollCycle);

void BM_WriteExportFileUnchangedKey(benchmark::State& state) {
  test::ProgramUnderTest program;
  AppState& app = program.app;
  app.reading.frequencyHz = 14'150'000;
  app.reading.modeDigit = '1';
  app.reading.filterDigit = '1';
  // The first write stays outside the loop, so each timed call repeats the reading already
  // written.
  WriteExportFile(app.programDir, app.reading, app.exportFile);
  for (auto _ : state) WriteExportFile(app.programDir, app.reading, app.exportFile);
}
BENCHMARK(BM_WriteExportFileUnchangedKey);

void BM_WriteExportFileChangedKey(benchmark::State& state) {
  test::ProgramUnderTest program;
  AppState& app = program.app;
  app.reading.modeDigit = '1';
  app.reading.filterDigit = '1';
  int khz = 14000;
  for (auto _ : state) {
    // The increment comes first, so the first pass writes 14,001,000 Hz and no pass repeats a
    // frequency. Widening before the multiplication keeps long runs from overflowing int, which
    // would happen past 2,147,483 kHz.
    app.reading.frequencyHz = std::int64_t{++khz} * 1000;
    WriteExportFile(app.programDir, app.reading, app.exportFile);
  }
}
BENCHMARK(BM_WriteExportFileChangedKey);

}  // namespace
}  // namespace pcat

BENCHMARK_MAIN();
