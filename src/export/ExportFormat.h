// The record of the export file "zuzavo.mem": the 16 fixed bytes, a length
// byte, fifteen zero bytes, the frequency field, "_", the mode and filter
// digits, a zero byte and the end byte 1A.
#pragma once

#include <cstddef>
#include <string_view>

namespace pcat {

inline constexpr std::string_view kExportRecordHead{"\x53\x54\x46\x52\x49\x4D\x00\x00\x00\x00\x00\x43\x00\x00\x00\x00",
                                                    16};
inline constexpr std::size_t kExportZerosAfterLength = 15;
// After the key ("_", the mode and filter digits) the record ends in a zero
// byte and the end byte 1A.
inline constexpr std::string_view kExportRecordTail{"\x00\x1A", 2};
// The length byte counts the field, the three bytes of the key after it and
// the tail's zero byte.
inline constexpr std::size_t kExportLengthBeyondField = 4;

}  // namespace pcat
