// The system's tables as one JSON object, for the scripts that drive the
// program: they read the protocol bytes, models, modes and file formats from
// here instead of keeping copies of their own.
#pragma once

#include <string>

namespace pcat::civsim {

std::string TablesJson();

}  // namespace pcat::civsim
