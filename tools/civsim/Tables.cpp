/*
 * Builds one JSON text from the program's own constants, which the command line tool prints and
 * then exits without opening a pseudo-terminal. Small helpers turn names and values into members,
 * join members into objects and lists, and one function per section assembles its part. TablesJson
 * places those parts under their keys at the top level. Values travel upward as finished JSON
 * text, so a nested object or list is embedded as it stands and a plain string has to be quoted
 * before it becomes a member. The functions share no mutable state, so the order they run in
 * doesn't matter.
 */
#include "Tables.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Options.h"
#include "core/CivProtocol.h"
#include "core/ConfigLayout.h"
#include "core/KnownModels.h"
#include "core/LineSpeeds.h"
#include "core/Modes.h"
#include "core/ProgramFiles.h"
#include "export/ExportFormat.h"
#include "link/SerialLink.h"

namespace pcat::civsim {
namespace {

// Every text in the tables is printable ASCII without quotes or backslashes,
// so a JSON string is the text between quotes.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The value must already be JSON: it goes in unquoted, so 'true', '[1, 2]' or a nested object
// works, while plain text has to pass through Quoted first.
std::string Field(std::string_view name, const std::string& value) { return Quoted(name) + ": " + value; }
// Integers land here and are written in decimal, so 0x1A becomes 26; JSON has no hexadecimal
// numbers.
std::string Field(std::string_view name, long long value) { return Field(name, std::to_string(value)); }

// Two lowercase digits per byte, for data that may not be printable. The view carries its length,
// so a zero byte doesn't end the loop and comes out as "00".
std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const char byte : bytes) {
    char pair[3];
    // Where char is signed, the byte 0xfe would widen to a negative int and print as fffffffe, cut
    // to "ff" by the buffer. The cast keeps it 254, so the result is "fe", which with the
    // terminating zero fills the three chars.
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(byte));
    hex += pair;
  }
  return hex;
}

// The separator goes in only once some text is there, so {"1", "2"} with ", " gives "1, 2" and an
// empty list gives an empty string. An empty first item would get no separator after it.
std::string Joined(std::span<const std::string> items, std::string_view separator) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : std::string(separator)) + item;
  return joined;
}

std::string Object(std::span<const std::string> fields) { return "{" + Joined(fields, ", ") + "}"; }

// The keys are what the reading scripts look up, so renaming one breaks them even though this
// still compiles.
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
      Field("rx_buffer_size", civ::kReadBufferSize),
      Field("frequency_digit_pairs", civ::kFrequencyDigitPairs),
      Field("long_frequency_digit_pairs", civ::kLongFrequencyDigitPairs),
      Field("short_frequency_digit_pairs", civ::kShortFrequencyDigitPairs),
  };
  return Object(fields);
}

// The speed a port starts at, those --baud sets a radio to, and those the
// program's search asks at, in its order, with the ones where it also asks
// the radios without the transceiver-ID command by address.
std::string LineSpeeds() {
  std::vector<std::string> radio;
  for (const std::uint32_t baud : kRadioLineSpeeds) radio.push_back(std::to_string(baud));
  std::vector<std::string> search;
  for (const SearchSpeed& speed : kSearchSpeeds) {
    // The flag is spelled out as text because a bool passed directly would convert to the integer
    // overload and appear as 1 or 0.
    const std::string fields[] = {Field("baud", speed.baud),
                                  Field("asks_models_without_id", speed.asksModelsWithoutId ? "true" : "false")};
    search.push_back(Object(fields));
  }
  const std::string fields[] = {
      Field("start", sim::kStartLineSpeed),
      Field("radio", "[" + Joined(radio, ", ") + "]"),
      Field("search", "[" + Joined(search, ", ") + "]"),
  };
  return Object(fields);
}

// The addresses of the radios without the ID command, in the order asked.
std::string ModelsWithoutId() {
  std::vector<std::string> addresses;
  // An 8-bit address is promoted to int here, so 0x20 is listed as 32 and not as a character.
  for (const std::uint8_t address : kModelsWithoutIdCommand) addresses.push_back(std::to_string(address));
  return "[" + Joined(addresses, ", ") + "]";
}

// Rows keep the order of the passes and, within a pass, of its models. The pass is written
// counting from 1, so the list at index 0 is pass 1; a model present in two passes gets two rows.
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

// Labels are quoted without escaping, so a quote or backslash in a new one would make the whole
// document unparsable.
std::string Modes() {
  std::vector<std::string> rows;
  for (const Mode& mode : kModes) {
    const std::string fields[] = {Field("code", mode.code), Field("label", Quoted(mode.label)),
                                  Field("sets_digit", mode.setsDigit ? "true" : "false")};
    rows.push_back(Object(fields));
  }
  return "[\n    " + Joined(rows, ",\n    ") + "\n  ]";
}

// The radio civsim simulates when no option changes it: the one the
// scenarios poll unless they say otherwise.
std::string StartRadio() {
  const sim::RadioSettings radio = Options{}.radio;
  // An ID set apart from the address decides the name; without one the address does. An address
  // that matches no model yields a null pointer, and the name is then written as an empty string.
  const KnownModel* known = ModelAtAddress(radio.modelId.value_or(radio.address));
  const std::string fields[] = {
      Field("model", Quoted(known ? known->name : "")),
      Field("address", radio.address),
      Field("hz", radio.frequencyHz),
      Field("mode", radio.mode),
      Field("filter", radio.filter),
      Field("echo", radio.echo ? "true" : "false"),
      Field("powered_on", radio.poweredOn ? "true" : "false"),
      Field("transceive", radio.transceive ? "true" : "false"),
  };
  return Object(fields);
}

// The stop on a dead link: unanswered frequency reads in a row that are
// borne, and the one that stops the program.
std::string DeadLink() {
  // Both numbers come from one constant so they can't drift apart: were it 4, three unanswered
  // reads would be borne and the fourth would stop the program.
  const std::string fields[] = {
      Field("no_reply_limit", kUnansweredReadsToStop - 1),
      Field("stopping_read", kUnansweredReadsToStop),
  };
  return Object(fields);
}

// The model names the configuration dialog lists, in its order.
std::string DialogModels() {
  std::vector<std::string> names;
  for (const KnownModel& model : kDialogModels) names.push_back(Quoted(model.name));
  return "[" + Joined(names, ", ") + "]";
}

// An entry of the configuration table: positions count from 1, after the
// record's length byte.
std::string ConfigEntry() {
  // The model's address has no constant of its own here: it follows the name directly. A name at
  // position 10 with length 8 would fill 10 to 17, putting the address at 18.
  const std::string fields[] = {
      Field("max_length", kConfigEntryMaxLength),
      Field("version_entry", kVersionEntry),
      Field("first_port_entry", kFirstPortEntry),
      Field("first_model_scan_entry", kFirstModelScanEntry),
      Field("last_model_scan_entry", kLastModelScanEntry),
      Field("mark_yes", Quoted(kMarkYes)),
      Field("mark_no", Quoted(kMarkNo)),
      Field("port_name_position", kPortNamePosition),
      Field("port_name_length", kPortNameLength),
      Field("role_length", kRoleLength),
      Field("cat_role", Quoted(kCatRole)),
      Field("ptt_role", Quoted(kPttRole)),
      Field("kept_before_cat_role", kKeptBeforeCatRole),
      Field("kept_before_ptt_role", kKeptBeforePttRole),
      Field("model_name_position", kModelNamePosition),
      Field("model_name_length", kModelNameLength),
      Field("model_address_position", kModelNamePosition + kModelNameLength),
      Field("no_port", Quoted(kNoPort)),
      Field("no_model", Quoted(kNoModel)),
      Field("no_ptt_port", Quoted(kNoPttPort)),
  };
  return Object(fields);
}

std::string Files() {
  // The export's head and tail are given as hex because raw bytes could break the quoting, which
  // relies on printable text. The entry layout is nested as an object, hence not quoted.
  const std::string fields[] = {
      Field("config", Quoted(kConfigFileName)),
      Field("export", Quoted(kExportFileName)),
      Field("search_report", Quoted(kSearchReportFileName)),
      Field("config_entries", kConfigEntryCount),
      Field("config_record_size", kConfigRecordSize),
      Field("config_file_size", kConfigFileSize),
      Field("config_entry", ConfigEntry()),
      Field("export_head", Quoted(Hex(kExportRecordHead))),
      Field("export_zeros_after_length", static_cast<long long>(kExportZerosAfterLength)),
      Field("export_length_beyond_field", static_cast<long long>(kExportLengthBeyondField)),
      Field("export_tail", Quoted(Hex(kExportRecordTail))),
  };
  return Object(fields);
}

}  // namespace

std::string TablesJson() {
  const std::string sections[] = {
      Field("protocol", Protocol()), Field("models", Models()),          Field("dialog_models", DialogModels()),
      Field("modes", Modes()),       Field("start_radio", StartRadio()), Field("dead_link", DeadLink()),
      Field("files", Files()),       Field("line_speeds", LineSpeeds()), Field("models_without_id", ModelsWithoutId())};
  return "{\n  " + Joined(sections, ",\n  ") + "\n}\n";
}

}  // namespace pcat::civsim
