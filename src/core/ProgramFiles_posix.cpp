// POSIX side of the program's file calls, for the native build and its tests.
#include <filesystem>
#include <system_error>

#include "core/ProgramFiles.h"

namespace pcat {

bool FileExists(const NativePath& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

bool IsMarkedReadOnly(const NativePath& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return false;
  const fs::perms writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (status.permissions() & writeBits) == fs::perms::none;
}

bool RemoveFile(const NativePath& path) {
  std::error_code error;
  return std::filesystem::remove(path, error);
}

}  // namespace pcat
