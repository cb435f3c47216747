#include "core/ProgramFiles.h"

#include <system_error>

namespace pcat {

std::filesystem::path ConfigFilePath(const std::filesystem::path& programDir) {
  return programDir / kConfigFileName;
}

std::filesystem::path ExportFilePath(const std::filesystem::path& programDir) {
  return programDir / kExportFileName;
}

bool FileExists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

bool IsMarkedReadOnly(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return false;
  const fs::perms writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (status.permissions() & writeBits) == fs::perms::none;
}

void DeleteFileIfExists(const std::filesystem::path& path) {
  if (!FileExists(path) || IsMarkedReadOnly(path)) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace pcat
