// One running copy per folder. A second copy started beside a running one
// finds the CAT port held, polls a port it never opened and, at the no-reply
// stop, deletes the files the first copy lives on. So the copies meet on a
// named mutex whose name comes from the folder: copies in one folder share
// it, copies in different folders keep their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pcat {

// What names a folder whatever path leads to it (another drive letter, a
// subst drive, a mapped drive and its UNC path, a junction, a short 8.3
// name): the serial number of its volume and its file ID on that volume.
struct FolderIdentity {
  std::uint32_t volumeSerial;
  std::uint64_t fileIndex;
};

// The mutex name for the program's folder, in the namespace every session
// sees: "Global\PCat.OneCopy.<volume serial>.<file ID>" in hexadecimal. Where
// the file system gives no ID, a 64-bit FNV-1a hash of the folder's path in
// UTF-16 stands in for it, "Global\PCat.OneCopy.<hash>": Windows paths name
// one folder whatever their letter case and separators, so ASCII letters are
// compared upper case, '/' counts as '\', and trailing separators do not count.
std::string SingleCopyMutexName(const std::optional<FolderIdentity>& identity, std::u16string_view programDir);

// What became of the attempt to create the folder's mutex.
enum class MutexOutcome {
  Created,         // no copy runs in this folder
  AlreadyExisted,  // a copy of this user runs here
  AccessDenied,    // a copy run by another user holds a mutex this one may not open
  Failed,          // any other failure: no sign of another copy
};

// Whether this copy may run. A failure that shows no other copy lets it run,
// so that a quirk of the system never keeps the program from starting.
bool IsFirstCopy(MutexOutcome outcome);

// The copy that holds the folder's mutex holds it from its start to its
// end, and that is longer than its main window is on the screen: a copy that
// has just started shows its window within a second or two, and under Wine a
// closed copy's process lives about 2 s after its window has gone. So a copy
// that finds the mutex held looks at that copy again and again, for a few
// seconds at most, each look waiting briefly for the mutex to come free.
struct HolderLook {
  bool mainWindowShown;  // the holder's main window is on the screen (minimised counts)
  bool holderEnded;      // the mutex came to this copy: the holder has let go of the folder
  int waitedMs;          // since this wait began: the first look, or the user's Retry
};

enum class SecondCopyMove {
  HandOver,          // bring the holder's window forward and end
  StartAsFirstCopy,  // the holder has ended: this copy holds the folder now
  LookAgain,
  AskUser,       // the holder neither shows a window nor ends: say so, offer Retry and Cancel
  EndUnstarted,  // the user chose Cancel: end without a window, touching nothing
};

inline constexpr int kHolderLookIntervalMs = 50;
// Well past the time a starting copy takes to show its window and a closing
// one to end.
inline constexpr int kHolderWaitLimitMs = 5000;

// A window on the screen is a running copy, whatever the mutex says, and
// this copy hands over to it. A copy that starts only once the holder has
// ended finds the port and the files free. A holder that neither shows a
// window nor ends within the limit is hung on its way out (a port driver
// that blocks its close, a loaded PC): the user is told, since a start that
// ends without a sign looks like a program that does not start at all, and
// starting beside it would put two copies on one port and one pair of files.
SecondCopyMove NextMove(const HolderLook& look);

// What a second copy has of the holder to decide on. `Look` waits up to
// waitMs at most (less when the mutex comes) and tells what it found, with
// the time waited since the last call to `StartWaiting`. `AskToWaitAgain`
// tells the user that the holder is still ending and returns true for Retry.
class HolderWatch {
 public:
  virtual ~HolderWatch() = default;
  virtual void StartWaiting() = 0;
  virtual HolderLook Look(int waitMs) = 0;
  virtual bool AskToWaitAgain() = 0;
};

// Looks at the holder until the move is decided: the first look at once,
// each further one after waiting up to kHolderLookIntervalMs for the mutex;
// past the limit, asks the user, and waits again as long on Retry. Returns
// HandOver, StartAsFirstCopy or EndUnstarted.
SecondCopyMove SettleWithHolder(HolderWatch& watch);

// The box's text for a holder that is still ending, with its process ID
// where it was found, so that the user can end it in Task Manager.
std::string StillEndingMessage(std::optional<std::uint32_t> holderProcessId);

}  // namespace pcat
