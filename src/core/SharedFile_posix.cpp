// POSIX side of SharedFile, modelling the two Windows refusals the program
// meets. A file without any write permission bit is treated as a file with the
// read-only attribute: it cannot be opened for writing, also by root. A holder
// that lets nobody else write (no write sharing) keeps a shared flock(2) on the
// file; an open for writing first tries an exclusive one and is refused while
// such a holder has the file, before anything in it is changed; a deletion is
// refused then too (ProgramFiles_posix.cpp). An open for reading meets
// neither refusal.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

#include "core/ProgramFiles.h"
#include "core/SharedFile.h"

namespace pcat {
namespace {

std::FILE* Refuse(int fd) {
  if (fd >= 0) ::close(fd);
  errno = EACCES;
  return nullptr;
}

}  // namespace

std::FILE* OpenSharedFileHandle(const NativePath& path, FileOpen how, FileSharing sharing) {
  if (how == FileOpen::ExistingReadOnly) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (sharing == FileSharing::ReadOnly) ::flock(fd, LOCK_SH);
    std::FILE* file = ::fdopen(fd, "rb");
    return file ? file : Refuse(fd);
  }
  if (IsMarkedReadOnly(path)) return Refuse(-1);
  const int access = how == FileOpen::CreateWriteOnly ? O_WRONLY : O_RDWR;
  const int fd = ::open(path.c_str(), access | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Refuse(fd);
  // Keep others from writing while this program holds the file, if asked to.
  ::flock(fd, sharing == FileSharing::ReadOnly ? LOCK_SH : LOCK_UN);
  // Emptied only once the open is sure to go through.
  if (::ftruncate(fd, 0) != 0) return Refuse(fd);
  std::FILE* file = ::fdopen(fd, how == FileOpen::CreateWriteOnly ? "wb" : "r+b");
  if (!file) return Refuse(fd);
  return file;
}

}  // namespace pcat
