/*
 * Derives a mutex name from the program's folder and decides what a copy does when another holds
 * that mutex. SettleWithHolder drives the wait: it passes each look of the watch to NextMove,
 * which keeps no state of its own, and turns AskUser into a further wait or EndUnstarted. Builds
 * that form the name differently would not meet on one mutex.
 */
#include "app/SingleCopy.h"

#include <cstdint>
#include <string>

#include "text/TextHelpers.h"

namespace pcat {
namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xCBF29CE484222325u;
constexpr std::uint64_t kFnvPrime = 0x00000100000001B3u;
constexpr const char* kNamePrefix = "Global\\PCat.OneCopy.";

// The folder as Windows compares it: one separator, ASCII letters upper
// case, no separator at the end.
std::u16string FolderKey(std::u16string_view programDir) {
  // "c:/pcat/" becomes "C:\PCAT"; letters outside ASCII keep their case, so spellings that differ
  // there give different names.
  std::u16string key(programDir);
  for (char16_t& c : key) {
    if (c == u'/') c = u'\\';
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  while (!key.empty() && key.back() == u'\\') key.pop_back();
  return key;
}

// FNV-1a over the UTF-16 code units, low byte first: the same name from every
// build of the program, whatever its compiler.
std::uint64_t Fnv1a(const std::u16string& units) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char16_t unit : units) {
    // Shifts, not memory layout, pick the bytes, so the machine's byte order does not matter.
    for (const unsigned byte : {unit & 0xFFu, (unit >> 8) & 0xFFu}) {
      hash ^= byte;
      hash *= kFnvPrime;
    }
  }
  return hash;
}

}  // namespace

std::string SingleCopyMutexName(const std::optional<FolderIdentity>& identity, std::u16string_view programDir) {
  if (identity) return kNamePrefix + UpperHex(identity->volumeSerial, 8) + "." + UpperHex(identity->fileIndex, 16);
  return kNamePrefix + UpperHex(Fnv1a(FolderKey(programDir)), 16);
}

bool IsFirstCopy(MutexOutcome outcome) { return outcome == MutexOutcome::Created || outcome == MutexOutcome::Failed; }

SecondCopyMove NextMove(const HolderLook& look) {
  // The order decides: a shown window wins even when holderEnded is set, and a mutex gained at
  // 5000 ms or later still starts this copy instead of asking.
  if (look.mainWindowShown) return SecondCopyMove::HandOver;
  if (look.holderEnded) return SecondCopyMove::StartAsFirstCopy;
  if (look.waitedMs >= kHolderWaitLimitMs) return SecondCopyMove::AskUser;
  return SecondCopyMove::LookAgain;
}

SecondCopyMove SettleWithHolder(HolderWatch& watch) {
  for (;;) {
    watch.StartWaiting();
    SecondCopyMove move = SecondCopyMove::LookAgain;
    for (int waitMs = 0; move == SecondCopyMove::LookAgain; waitMs = kHolderLookIntervalMs) {
      move = NextMove(watch.Look(waitMs));
    }
    // Retry goes round to StartWaiting, which must restart waitedMs, or the next look could ask
    // again at once.
    if (move != SecondCopyMove::AskUser) return move;
    if (!watch.AskToWaitAgain()) return SecondCopyMove::EndUnstarted;
  }
}

std::string StillEndingMessage(std::optional<std::uint32_t> holderProcessId) {
  const std::string id = holderProcessId ? std::to_string(*holderProcessId) : "";
  const std::string holder = holderProcessId ? " (process ID " + id + ")" : "";
  const std::string toEnd = holderProcessId ? "process " + id : "PCat";
  return "PCat cannot start yet: the copy of PCat that ran from this folder is still ending" + holder +
         ".\n\nWait a few seconds, then choose Retry. If it does not end, end " + toEnd +
         " in Task Manager (Details tab), then choose Retry.\n\nCancel closes this copy.";
}

}  // namespace pcat
