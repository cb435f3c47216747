#include "core/SharedFile.h"

namespace pcat {

SharedFile::SharedFile(const NativePath& path, FileOpen how, FileSharing sharing) : name_(FileNameForMessages(path)) {
  file_ = OpenSharedFileHandle(path, how, sharing);
  if (!file_) throw FileIoError("File access denied: " + name_);
}

SharedFile::~SharedFile() {
  if (file_) std::fclose(file_);
}

std::string SharedFile::ReadExactly(std::size_t count) {
  std::string bytes(count, '\0');
  if (!file_ || std::fread(bytes.data(), 1, count, file_) != count) {
    throw FileIoError("Read beyond end of file: " + name_);
  }
  return bytes;
}

void SharedFile::Write(const std::string& bytes) {
  if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    throw FileIoError("Disk write error: " + name_);
  }
}

void SharedFile::Close() {
  if (!file_) return;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) throw FileIoError("Disk write error: " + name_);
}

}  // namespace pcat
