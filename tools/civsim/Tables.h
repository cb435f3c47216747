// The system's tables as one JSON object, for the scripts that drive the
// program: they read the protocol bytes, the models and the dialog's list,
// the modes, the radio civsim starts as, the stop on a dead link and the
// layouts of the files from here instead of keeping copies of their own.
#pragma once

#include <string>

namespace pcat::civsim {

std::string TablesJson();

}  // namespace pcat::civsim
