// The three files that live beside the program's executable (the
// configuration table, the export file and the search's report), and the
// few file calls the program makes on them.
//
// Paths are strings in the platform's own path characters (wide on Windows),
// joined by hand. The program uses no std::filesystem::path: with mingw's
// static C++ library its code drags the locale's facets and the iostreams
// into the exe, four fifths of what the program would weigh.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pcat {

using NativePath = std::filesystem::path::string_type;

inline constexpr std::string_view kConfigFileName = "dunmir.ini";
inline constexpr std::string_view kExportFileName = "zuzavo.mem";
inline constexpr std::string_view kSearchReportFileName = "pcat-search.txt";

// The file of that (ASCII) name in the directory.
NativePath PathInDirectory(const NativePath& directory, std::string_view name);
NativePath ConfigFilePath(const NativePath& programDir);
NativePath ExportFilePath(const NativePath& programDir);
NativePath SearchReportPath(const NativePath& programDir);

// The last part of a path, for messages; characters outside ASCII read '?'
// where paths are wide.
std::string FileNameForMessages(const NativePath& path);

// Deletes the file when it exists; a failed deletion is not reported. A file
// marked read-only, or held open by another program, cannot be deleted, as on
// Windows.
void DeleteFileIfExists(const NativePath& path);

// Writes the whole file anew or leaves the one there as it was: the bytes go
// to a file beside it first, which then takes its name. A full disk or a
// folder without write access leaves no half-written file. False when the
// file could not be written; nothing is raised.
bool ReplaceWholeFile(const NativePath& path, const std::string& bytes);

// Platform part (ProgramFiles_posix.cpp, ProgramFiles_win.cpp).
bool FileExists(const NativePath& path);
// The read-only mark of the file system: on POSIX no write permission for anyone.
bool IsMarkedReadOnly(const NativePath& path);
// Deletes the file; false when that failed, also when another program holds it.
bool RemoveFile(const NativePath& path);
// Gives the file `from` the name `to`, in place of a file of that name.
bool RenameOver(const NativePath& from, const NativePath& to);

}  // namespace pcat
