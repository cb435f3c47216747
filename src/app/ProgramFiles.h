// The two files that live beside the program's executable.
#pragma once

#include <filesystem>

namespace pcat {

inline constexpr const char* kConfigFileName = "dunmir.ini";
inline constexpr const char* kExportFileName = "zuzavo.mem";

std::filesystem::path ConfigFilePath(const std::filesystem::path& programDir);
std::filesystem::path ExportFilePath(const std::filesystem::path& programDir);

// Deletes the file when it exists; a failed deletion is not reported.
void DeleteFileIfExists(const std::filesystem::path& path);
bool FileExists(const std::filesystem::path& path);

}  // namespace pcat
