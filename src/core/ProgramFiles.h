// The two files that live beside the program's executable.
#pragma once

#include <filesystem>

namespace pcat {

inline constexpr const char* kConfigFileName = "dunmir.ini";
inline constexpr const char* kExportFileName = "zuzavo.mem";

std::filesystem::path ConfigFilePath(const std::filesystem::path& programDir);
std::filesystem::path ExportFilePath(const std::filesystem::path& programDir);

// Deletes the file when it exists; a failed deletion is not reported. A file
// marked read-only cannot be deleted, as on Windows.
void DeleteFileIfExists(const std::filesystem::path& path);
bool FileExists(const std::filesystem::path& path);
// No write permission for anyone: the read-only mark of the file system.
bool IsMarkedReadOnly(const std::filesystem::path& path);

}  // namespace pcat
