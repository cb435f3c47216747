// A binary file opened with a stated sharing for other programs, the one
// place where the platform's file calls differ. Every failure raises
// FileIoError, the file layer's input/output error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/ProgramFiles.h"

namespace pcat {

class FileIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FileOpen {
  ExistingReadOnly,  // open an existing file for reading only
  CreateReadWrite,   // create anew (emptying a file of that name), read and write
  CreateWriteOnly,   // create anew, write only
};

// What other programs may do with the file while this one holds it. An open
// for writing fails while another program holds the file with ReadOnly; an
// open for reading does not.
enum class FileSharing { ReadAndWrite, ReadOnly };

class SharedFile {
 public:
  SharedFile(const NativePath& path, FileOpen how, FileSharing sharing);
  ~SharedFile();
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // Reads exactly `count` bytes or raises FileIoError.
  std::string ReadExactly(std::size_t count);
  void Write(const std::string& bytes);
  // Flushes and closes; raises FileIoError when that fails. Idempotent.
  void Close();

 private:
  std::FILE* file_ = nullptr;
  std::string name_;
};

// Platform part: opens the file or returns null with errno set.
std::FILE* OpenSharedFileHandle(const NativePath& path, FileOpen how, FileSharing sharing);

}  // namespace pcat
