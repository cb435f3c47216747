// The Win32 side of the one-copy-per-folder rule (app/SingleCopy.h): the
// named mutex, held for the whole run, and the way a second copy hands over
// to the first.
#pragma once

#include <string>

#include "WinHandles.h"

namespace pcat::win {

// The folder part of a Windows path, with its trailing separator.
std::wstring DirectoryOf(const std::wstring& path);

class SingleCopyGuard {
 public:
  // Creates or opens the folder's mutex; touches no window and no file.
  explicit SingleCopyGuard(const std::wstring& programDir);
  // False when another copy in this folder holds the mutex.
  bool IsFirstCopy() const { return firstCopy_; }

 private:
  KernelHandle mutex_;
  bool firstCopy_ = true;
};

// Brings the main window of the copy running from programDir to the front
// (restored if minimised, with a box or dialog open over it on top), waiting
// briefly for a copy that is still creating it.
void BringFirstCopyToFront(const std::wstring& programDir);

}  // namespace pcat::win
