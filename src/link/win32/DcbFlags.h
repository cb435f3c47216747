// The core carries the DCB's flag bit-fields as one word (CommState::flags,
// bit 0 being fBinary); these put that word into a DCB and take it out again.
#pragma once

#include <windows.h>

#include <cstdint>

namespace pcat {

void FlagsToDcb(std::uint32_t flags, DCB& dcb);
std::uint32_t FlagsFromDcb(const DCB& dcb);

}  // namespace pcat
