// A disk that fills up, as POSIX lets a test have one: a child process whose
// files may not grow past a limit (RLIMIT_FSIZE). A write that would pass it
// writes what fits and fails with EFBIG; the signal the system sends with it
// (SIGXFSZ) goes to the given handler, or is ignored. The limit binds the
// child alone, so the test's own files are free.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace pcat::test {

// Runs `body` in a child with files limited to `bytes`; the child ends with
// the body's result as its exit code, without running the parent's
// destructors (the temporary directory stays for the parent). Returns that
// code, or -1 when the child did not end normally.
inline int RunWithFileSizeLimit(rlim_t bytes, const std::function<int()>& body,
                                void (*whenLimitReached)(int) = nullptr) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    struct sigaction action = {};
    action.sa_handler = whenLimitReached ? whenLimitReached : SIG_IGN;
    ::sigaction(SIGXFSZ, &action, nullptr);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace pcat::test
