// Files for the tests and the fuzz targets: a temporary program directory,
// the program's two files in it, whole-file reads and writes, and the
// hand-written hex fixtures. Free of GoogleTest, so the fuzz targets use it too.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace pcat::test {

class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() / ("pcat-test-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The program's two files beside it, their names spelt out here rather than
// taken from the program, so that a misspelt name in the program shows.
inline std::filesystem::path ConfigFileIn(const std::filesystem::path& programDir) { return programDir / "dunmir.ini"; }
inline std::filesystem::path ExportFileIn(const std::filesystem::path& programDir) { return programDir / "zuzavo.mem"; }

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void MakeReadOnly(const std::filesystem::path& path) {
  using std::filesystem::perms;
  std::filesystem::permissions(path, perms::owner_write | perms::group_write | perms::others_write,
                               std::filesystem::perm_options::remove);
}

// A hex fixture under tests/config: the hex pairs before '#' on each line.
inline std::string ReadHexFixture(const std::string& name) {
  std::ifstream in(std::string(PCAT_CONFIG_FIXTURES) + "/" + name);
  if (!in) throw std::runtime_error("no fixture " + name);
  std::string bytes, line;
  while (std::getline(in, line)) {
    std::istringstream hex(line.substr(0, line.find('#')));
    std::string pair;
    while (hex >> pair) bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
  }
  return bytes;
}

}  // namespace pcat::test
