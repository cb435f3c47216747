// The export file "zuzavo.mem": one fixed record with frequency, mode and
// filter, for another program to read.
#pragma once

#include "core/ProgramFiles.h"
#include "core/RadioReading.h"

namespace pcat {

// What the export remembers between writes.
struct ExportState {
  Text lastKey;  // the content of the last record written, less its fixed bytes
};

// Writes the reading into the file beside the program when its key differs
// from the last one written. A file error is not caught here: it reaches the
// calling handler as FileIoError.
void WriteExportFile(const NativePath& programDir, const RadioReading& reading, ExportState& state);
// The characters the record's frequency field is made of: none before the
// first report, the last one in whole kilohertz, or, after a five-pair
// report with a digit above 9, that report's ten characters as they came,
// which the record has always carried then.
Text ExportFrequencyDigits(const RadioReading& reading);

}  // namespace pcat
