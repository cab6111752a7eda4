#pragma once
// A full disk for tests, also when they run as root.

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace wordloom::testing {

#ifdef _WIN32
// Windows has no per-process file size limit; tests that need a full disk skip there.
#define WORDLOOM_SKIP_WITHOUT_FILE_SIZE_LIMIT() \
  GTEST_SKIP() << "no per-process file size limit on this system"
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long long) {}
};
#else
#define WORDLOOM_SKIP_WITHOUT_FILE_SIZE_LIMIT() (void)0

// Makes every write beyond `bytes` fail (EFBIG) while alive: a full disk, also for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  void (*previous_handler_)(int);
};

#endif

}  // namespace wordloom::testing
