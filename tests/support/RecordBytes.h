// The bytes of the program's two files as the tests expect them, spelt out
// here rather than taken from the program's writers.
#pragma once

#include <array>
#include <string>

#include "core/ConfigLayout.h"
#include "text/TextHelpers.h"

namespace pcat::test {

// A record of dunmir.ini from its raw start, a length byte of any value
// included: zero bytes fill it to its 20.
inline std::string ConfigRecordBytes(const std::string& lengthByteAndText) {
  std::string record = lengthByteAndText;
  record.resize(kConfigRecordSize, '\0');
  return record;
}

// The record the program writes for a text of up to 14 characters: its
// length byte, the text, zero bytes to the record's end.
inline std::string ConfigRecord(const std::string& text) {
  return ConfigRecordBytes(static_cast<char>(text.size()) + text);
}

// dunmir.ini holding the entries, entry i in record i.
inline std::string ConfigFileBytes(const std::array<Text, kConfigEntryCount>& entries) {
  std::string bytes;
  for (const Text& entry : entries) bytes += ConfigRecord(entry);
  return bytes;
}

// zuzavo.mem for a frequency field, mode and filter: the fixed head, the
// length byte, fifteen zero bytes, the field, "_", the two digits, a zero
// byte and the end byte 1A.
inline std::string ExportRecord(const std::string& field, char mode, char filter) {
  using namespace std::string_literals;
  return "\x53\x54\x46\x52\x49\x4D\0\0\0\0\0\x43\0\0\0\0"s + static_cast<char>(field.size() + 4) +
         std::string(15, '\0') + field + "_" + mode + filter + "\0\x1A"s;
}

}  // namespace pcat::test
