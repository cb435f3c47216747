#include "config/ConfigEntries.h"

#include "core/ConfigLayout.h"

namespace pcat {
namespace {

bool IsMarkedYes(const Text& entry) { return LeftText(entry, 1) == kMarkYes; }

Text MarkOf(bool yes) { return Text(yes ? kMarkYes : kMarkNo); }

PortRole RoleOfText(const Text& role) {
  if (role == kCatRole) return PortRole::kCat;
  if (role == kPttRole) return PortRole::kPtt;
  return PortRole::kNone;
}

}  // namespace

PortEntry ParsePortEntry(const Text& entry) {
  return PortEntry{IsMarkedYes(entry), MidText(entry, kPortNamePosition, kPortNameLength),
                   RoleOfText(RightText(entry, kRoleLength))};
}

ModelEntry ParseModelEntry(const Text& entry) {
  return ModelEntry{IsMarkedYes(entry), TrimText(MidText(entry, kModelNamePosition, kModelNameLength)),
                    CharCode(RightText(entry, 1))};
}

Text MarkedAsOpened(const Text& entry) { return Text(kMarkYes) + MidText(entry, 2, kConfigEntryMaxLength - 1); }

Text WithRole(const Text& entry, PortRole role) {
  switch (role) {
    case PortRole::kCat: return LeftText(entry, kKeptBeforeCatRole) + Text(kCatRole);
    case PortRole::kPtt: return LeftText(entry, kKeptBeforePttRole) + Text(kPttRole);
    case PortRole::kNone: break;
  }
  return entry;
}

Text FormatModelEntry(const ModelEntry& entry) {
  Text name = entry.name;
  name.resize(kModelNameLength, ' ');
  return MarkOf(entry.selected) + name + CharText(entry.address);
}

Text KnownModelEntry(const KnownModel& model, bool selected, std::uint8_t address) {
  return FormatModelEntry(ModelEntry{selected, Text(model.name), address});
}

}  // namespace pcat
