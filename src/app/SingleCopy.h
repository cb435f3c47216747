// One running copy per folder. A second copy started beside a running one
// finds the CAT port held, polls a port it never opened and, at the no-reply
// stop, deletes the files the first copy lives on. So the copies meet on a
// named mutex whose name comes from the folder: copies in one folder share
// it, copies in different folders keep their own.
#pragma once

#include <string>
#include <string_view>

namespace pcat {

// The mutex name for the program's folder, e.g. "Global\PCat.OneCopy.1F0C...":
// the namespace every session sees, then a 64-bit FNV-1a hash of the folder
// path in UTF-16 (the program's folder as Windows gives it). Windows paths name one folder whatever their letter case and
// separators, so ASCII letters are compared upper case, '/' counts as '\',
// and trailing separators do not count.
std::string SingleCopyMutexName(std::u16string_view programDir);

}  // namespace pcat
