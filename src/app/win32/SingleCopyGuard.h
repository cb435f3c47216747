// The Win32 side of the one-copy-per-folder rule (app/SingleCopy.h): the
// named mutex, held for the whole run, and the way a second copy waits for a
// copy that is ending or hands over to one that runs.
#pragma once

#include <string>

#include "WinHandles.h"

namespace pcat::win {

// The folder part of a Windows path, with its trailing separator.
std::wstring DirectoryOf(const std::wstring& path);

class SingleCopyGuard {
 public:
  // Creates the folder's mutex, held by this copy's thread until the guard
  // ends, or opens the one another copy holds; touches no window and no file.
  explicit SingleCopyGuard(const std::wstring& programDir);
  // Lets go of the mutex, so that a copy waiting for this one starts at once.
  ~SingleCopyGuard();
  SingleCopyGuard(const SingleCopyGuard&) = delete;
  SingleCopyGuard& operator=(const SingleCopyGuard&) = delete;
  // False while another copy in this folder holds the mutex.
  bool IsFirstCopy() const { return firstCopy_; }
  // Waits up to `ms` for the copy holding the mutex to let go of it; true
  // when it has and this copy holds it now. Without a handle (another user's
  // mutex) it only waits.
  bool AwaitHolderEnd(DWORD ms);

 private:
  KernelHandle mutex_;
  bool firstCopy_ = true;
  bool held_ = false;  // this thread owns the mutex
};

// For a copy that found the mutex held (app/SingleCopy.h): true when the
// copy holding it has ended and this one holds the folder now; false once it
// has brought that copy's main window to the front (restored if minimised,
// with a box or dialog open over it on top), or when the user chose Cancel on
// the box that tells of a holder still ending.
bool WaitForFolderOrHandOver(SingleCopyGuard& guard, const std::wstring& programDir);

}  // namespace pcat::win
