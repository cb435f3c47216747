#include "Tables.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/CivProtocol.h"
#include "core/ConfigLayout.h"
#include "core/ExportFormat.h"
#include "core/KnownModels.h"
#include "core/Modes.h"
#include "core/ProgramFiles.h"

namespace pcat::civsim {
namespace {

// Every text in the tables is printable ASCII without quotes or backslashes,
// so a JSON string is the text between quotes.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Field(std::string_view name, const std::string& value) { return Quoted(name) + ": " + value; }
std::string Field(std::string_view name, long long value) { return Field(name, std::to_string(value)); }

std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const char byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(byte));
    hex += pair;
  }
  return hex;
}

std::string Joined(std::span<const std::string> items, std::string_view separator) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : std::string(separator)) + item;
  return joined;
}

std::string Object(std::span<const std::string> fields) { return "{" + Joined(fields, ", ") + "}"; }

std::string Protocol() {
  const std::string fields[] = {
      Field("preamble", civ::kPreamble),
      Field("end_of_message", civ::kEndOfMessage),
      Field("controller_address", civ::kControllerAddress),
      Field("broadcast_address", civ::kBroadcastAddress),
      Field("ok", civ::kOk),
      Field("nak", civ::kNak),
      Field("read_frequency", civ::kCmdReadFrequency),
      Field("set_frequency", civ::kCmdSetFrequency),
      Field("read_mode", civ::kCmdReadMode),
      Field("transceive_frequency", civ::kCmdTransceiveFrequency),
      Field("transceive_mode", civ::kCmdTransceiveMode),
      Field("transceiver_id", civ::kCmdTransceiverId),
      Field("transceiver_id_sub", civ::kSubTransceiverId),
      Field("request_frame_size", civ::kRequestFrameSize),
      Field("probe_frame_size", civ::kProbeFrameSize),
      Field("rx_buffer_size", civ::kRxBufferSize),
  };
  return Object(fields);
}

std::string Models() {
  std::vector<std::string> rows;
  for (std::size_t pass = 0; pass < std::size(kModelPasses); ++pass) {
    for (const KnownModel& model : kModelPasses[pass]) {
      const std::string fields[] = {Field("entry", model.entry), Field("address", model.address),
                                    Field("name", Quoted(model.name)), Field("pass", static_cast<long long>(pass + 1))};
      rows.push_back(Object(fields));
    }
  }
  return "[\n    " + Joined(rows, ",\n    ") + "\n  ]";
}

std::string Modes() {
  std::vector<std::string> rows;
  for (const Mode& mode : kModes) {
    const std::string fields[] = {Field("code", mode.code), Field("label", Quoted(mode.label)),
                                  Field("sets_digit", mode.setsDigit ? "true" : "false")};
    rows.push_back(Object(fields));
  }
  return "[\n    " + Joined(rows, ",\n    ") + "\n  ]";
}

std::string Files() {
  const std::string fields[] = {
      Field("config", Quoted(kConfigFileName)),
      Field("export", Quoted(kExportFileName)),
      Field("config_entries", kConfigEntryCount),
      Field("config_record_size", kConfigRecordSize),
      Field("export_head", Quoted(Hex(kExportRecordHead))),
      Field("export_zeros_after_length", static_cast<long long>(kExportZerosAfterLength)),
      Field("export_end", Quoted(Hex(std::string_view(&kExportEndOfRecord, 1)))),
  };
  return Object(fields);
}

}  // namespace

std::string TablesJson() {
  const std::string sections[] = {Field("protocol", Protocol()), Field("models", Models()), Field("modes", Modes()),
                                  Field("files", Files())};
  return "{\n  " + Joined(sections, ",\n  ") + "\n}\n";
}

}  // namespace pcat::civsim
