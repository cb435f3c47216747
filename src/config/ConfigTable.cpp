#include "config/ConfigTable.h"

#include <algorithm>
#include <optional>

#include "config/ConfigEntries.h"
#include "core/KnownModels.h"
#include "core/ProgramFiles.h"
#include "core/SharedFile.h"
#include "link/PortNames.h"

namespace pcat {
namespace {

// The default texts other than the model entries, which come from the
// first-pass models. Every entry not named here is empty.
struct DefaultEntry {
  int index;
  const char* text;
};

constexpr DefaultEntry kDefaultEntries[] = {
    {kVersionEntry, "D-M V 1.0.0.0 "},
    {1, "nCOM1      No "},
    {2, "nCOM2      No "},
    {3, "nCOM3      No "},
    {4, "nCOM4      No "},
    {5, "nCOM5      No "},
    {6, "nCOM6      No "},
    {7, "nCOM7      No "},
    {8, "nCOM8      No "},
    {9, "nCOM9      No "},
    // Texts the file has always carried, written again by every search; the
    // program reads none of them.
    {127, "F01010100005  "},
    {131, "0018400000011 "},
    {132, "0036000000011 "},
    {133, "0070500000011 "},
    {134, "0101100000011 "},
    {135, "0141500000011 "},
    {136, "0181000000011 "},
    {137, "0211500000011 "},
    {138, "0249000000011 "},
    {139, "0285000000011 "},
    {140, "0505000000011 "},
    {141, "1441500000011 "},
    {142, "4301500000011 "},
    {143, "0150000000011 "},
    {150, "014100000     "},
    {151, "014100000     "},
    {152, "014100000     "},
    {153, "014100000     "},
    {154, "014100000     "},
};

// The routine name in parentheses ends the text as users have always seen it.
const Text kReadFailedMessage = Cp1251FromUtf8("Ошибка ввода/вывода!  Перезагрузите программу! (ReadCatFile)");
const Text kWriteFailedMessage = Cp1251FromUtf8("Ошибка ввода/вывода!!!");

// A length byte, the characters, zero bytes up to the record's end.
std::string EncodeRecord(const Text& entry) {
  const Text text = LeftText(entry, kConfigEntryMaxLength);
  std::string record(kConfigRecordSize, '\0');
  record[0] = static_cast<char>(text.size());
  std::copy(text.begin(), text.end(), record.begin() + 1);
  return record;
}

// A length byte above 19 would reach into the next record: the text is cut
// to the 19 bytes this record holds.
Text DecodeRecord(const std::string& record) {
  const std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(record[0]), kConfigRecordSize - 1);
  return record.substr(1, length);
}

// The reader's failure path: the damaged file goes, the program ends.
void StopOnUnreadableFile(Ui& ui, const NativePath& path, std::optional<SharedFile>& file) {
  file.reset();              // closed before it is deleted
  DeleteFileIfExists(path);  // a failed deletion is not reported
  ui.ShowErrorBox(kReadFailedMessage);
  ui.RequestQuit();
}

}  // namespace

void LoadDefaultTable(ConfigEntries& entries) {
  entries.fill(Text{});
  for (const DefaultEntry& entry : kDefaultEntries) entries[entry.index] = entry.text;
  // The second pass's entries stay empty until one of its models answers.
  for (const KnownModel& model : kFirstPassModels) entries[model.entry] = KnownModelEntry(model, false, model.address);
}

ConfigFileLoad LoadConfigFile(ConfigEntries& entries, Ui& ui, const NativePath& programDir) {
  // Entries a failed read does not reach stay empty.
  entries.fill(Text{});
  const NativePath path = ConfigFilePath(programDir);
  if (!FileExists(path)) return ConfigFileLoad::kNoFile;
  std::optional<SharedFile> file;
  try {
    // For reading only, shared with other programs both ways: a copy the user
    // may not write (read-only, or in a folder without write access) is still read.
    file.emplace(path, FileOpen::ExistingReadOnly, FileSharing::ReadAndWrite);
    // Record i holds entry i; bytes after record 159 are never read.
    for (Text& entry : entries) entry = DecodeRecord(file->ReadExactly(kConfigRecordSize));
    file->Close();
    return ConfigFileLoad::kLoaded;
  } catch (const FileIoError&) {
    StopOnUnreadableFile(ui, path, file);
    return ConfigFileLoad::kFailed;
  }
}

bool SaveConfigFile(const ConfigEntries& entries, Ui& ui, const NativePath& programDir) {
  const NativePath path = ConfigFilePath(programDir);
  std::optional<SharedFile> file;
  try {
    file.emplace(path, FileOpen::CreateReadWrite, FileSharing::ReadAndWrite);
    // Always the whole file, the empty records too.
    for (const Text& entry : entries) file->Write(EncodeRecord(entry));
    file->Close();
    return true;
  } catch (const FileIoError&) {
    // The program goes on with the table in memory; the next start, finding
    // no file, runs the search.
    ui.ShowErrorBox(kWriteFailedMessage);
    file.reset();
    DeleteFileIfExists(path);
    return false;
  }
}

void NoteLinkEntry(ConfigEntries& entries, const Text& catPortName, std::uint32_t lineSpeed) {
  const LinkEntry link{catPortName, lineSpeed};
  if (NeedsLinkEntry(link)) entries[kLinkEntry] = FormatLinkEntry(link);
}

void NotePttRole(ConfigEntries& entries, const Text& pttPortText) {
  for (int entry = kFirstPortEntry; entry <= kPortsWithEntries; ++entry) {
    Text& portEntry = entries[entry];
    if (ParsePortEntry(portEntry).portName == pttPortText) portEntry = WithRole(portEntry, PortRole::kPtt);
  }
}

SavedLink ReadSavedLink(const ConfigEntries& entries) {
  SavedLink saved;
  for (int entry = kFirstPortEntry; entry <= kPortsWithEntries; ++entry) {
    const PortEntry port = ParsePortEntry(entries[entry]);
    if (port.role == PortRole::kCat) saved.catPortName = port.portName;
    if (port.role == PortRole::kPtt) saved.pttPortNames.push_back(port.portName);
  }
  const LinkEntryReading link = ParseLinkEntry(entries[kLinkEntry]);
  switch (link.state) {
    case LinkEntryState::kRead:
      saved.catPortName = link.link.portName;
      saved.lineSpeed = link.link.speed;
      break;
    case LinkEntryState::kUnreadable: saved.catPortName = Text(kNoPort); break;
    case LinkEntryState::kAbsent: break;
  }
  for (int entry = kFirstModelScanEntry; entry <= kLastModelScanEntry; ++entry) {
    const ModelEntry model = ParseModelEntry(entries[entry]);
    if (model.selected) saved.model = model;
  }
  return saved;
}

}  // namespace pcat
