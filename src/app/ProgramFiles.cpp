/*
 * Builds the two file paths from the program's folder, and tests or deletes files without throwing
 * on file system errors: FileExists answers false for a directory or a path it cannot query.
 */
#include "app/ProgramFiles.h"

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

void DeleteFileIfExists(const std::filesystem::path& path) {
  if (!FileExists(path)) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace pcat
