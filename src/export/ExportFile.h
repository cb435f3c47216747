// The export file "zuzavo.mem": one fixed record with frequency, mode and
// filter, for another program to read.
#pragma once

#include "core/AppState.h"

namespace pcat {

// Rewrites the file when the key differs from the last one written. A file
// error is not caught here: it reaches the calling handler as FileIoError.
void WriteExportFile(AppState& app);
// The characters the record's frequency field is made of: none, the kHz
// digits, or the undecodable reply's ten.
Text ExportFrequencyDigits(const ExportFrequency& frequency);

}  // namespace pcat
