// POSIX side of SharedFile. Other programs' sharing is not enforced here. A
// file without any write permission bit is treated as Windows treats a file
// with the read-only attribute: it cannot be opened for writing, also by root.
#include <cerrno>

#include "core/ProgramFiles.h"
#include "core/SharedFile.h"

namespace pcat {

std::FILE* OpenSharedFileHandle(const NativePath& path, FileOpen how, FileSharing) {
  if (IsMarkedReadOnly(path)) {
    errno = EACCES;
    return nullptr;
  }
  switch (how) {
    case FileOpen::ExistingReadWrite: return std::fopen(path.c_str(), "r+b");
    case FileOpen::CreateReadWrite: return std::fopen(path.c_str(), "w+b");
    case FileOpen::CreateWriteOnly: return std::fopen(path.c_str(), "wb");
  }
  return nullptr;
}

}  // namespace pcat
