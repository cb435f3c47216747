/*
 * Moves the flags between one word and the DCB with the same shifts both ways, so a word comes
 * back unchanged, bits 15 to 31 included through fDummy2.
 */
#include "link/win32/DcbFlags.h"

namespace pcat {

// The DCB flag bit-fields, in the order of their bits in the flags word.
void FlagsToDcb(std::uint32_t flags, DCB& dcb) {
  dcb.fBinary = flags & 1u;
  dcb.fParity = (flags >> 1) & 1u;
  dcb.fOutxCtsFlow = (flags >> 2) & 1u;
  dcb.fOutxDsrFlow = (flags >> 3) & 1u;
  // Two bits wide, like fRtsControl, hence the mask 3 and the next field at bit 6.
  dcb.fDtrControl = (flags >> 4) & 3u;
  dcb.fDsrSensitivity = (flags >> 6) & 1u;
  dcb.fTXContinueOnXoff = (flags >> 7) & 1u;
  dcb.fOutX = (flags >> 8) & 1u;
  dcb.fInX = (flags >> 9) & 1u;
  dcb.fErrorChar = (flags >> 10) & 1u;
  dcb.fNull = (flags >> 11) & 1u;
  dcb.fRtsControl = (flags >> 12) & 3u;
  dcb.fAbortOnError = (flags >> 14) & 1u;
  dcb.fDummy2 = flags >> 15;
}

std::uint32_t FlagsFromDcb(const DCB& dcb) {
  // For example, fBinary 1 with fRtsControl 1 gives 0x1001.
  return dcb.fBinary | dcb.fParity << 1 | dcb.fOutxCtsFlow << 2 | dcb.fOutxDsrFlow << 3 | dcb.fDtrControl << 4 |
         dcb.fDsrSensitivity << 6 | dcb.fTXContinueOnXoff << 7 | dcb.fOutX << 8 | dcb.fInX << 9 | dcb.fErrorChar << 10 |
         dcb.fNull << 11 | dcb.fRtsControl << 12 | dcb.fAbortOnError << 14 |
         static_cast<std::uint32_t>(dcb.fDummy2) << 15;
}

}  // namespace pcat
