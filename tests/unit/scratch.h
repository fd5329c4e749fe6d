// Scratch files and directories for unit tests. Everything lives in one
// directory per test process, made on first use under the system temporary
// directory (TMPDIR is honoured), so that runs of the same test binary at
// the same time never share a name. The directory and whatever is left in it
// are removed when the process that made it exits; children forked by the
// tests (death tests, engine runs) may write into it, but never remove it.
#ifndef KESTRIN_TESTS_UNIT_SCRATCH_H
#define KESTRIN_TESTS_UNIT_SCRATCH_H

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace scratch {

namespace detail {

inline pid_t& owner() {
  static pid_t pid = 0;
  return pid;
}

inline std::string& root() {
  static std::string path;
  return path;
}

inline void removeRoot() {
  // A forked child that exits normally runs this handler too: only the
  // process that made the directory removes it.
  if (owner() != getpid() || root().empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(root(), ec);
}

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "scratch: %s\n", what.c_str());
  std::abort();
}

inline std::string errnoText() { return std::strerror(errno); }

}  // namespace detail

// This process's scratch directory, made on first use. A forked child keeps
// using its parent's.
inline const std::string& directory() {
  std::string& root = detail::root();
  if (!root.empty()) return root;
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) detail::fail("no temporary directory: " + ec.message());
  std::string pattern = (base / "kestrin-unit-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) detail::fail(pattern + ": " + detail::errnoText());
  root = pattern;
  detail::owner() = getpid();
  std::atexit(detail::removeRoot);
  return root;
}

// A new empty file in the scratch directory, named after `stem`; the caller
// may remove it early, otherwise it goes with the directory.
inline std::string file(const std::string& stem) {
  std::string pattern = directory() + "/" + stem + "-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) detail::fail(pattern + ": " + detail::errnoText());
  close(fd);
  return pattern;
}

// A new empty directory in the scratch directory, named after `stem`.
inline std::string subdirectory(const std::string& stem) {
  std::string pattern = directory() + "/" + stem + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) detail::fail(pattern + ": " + detail::errnoText());
  return pattern;
}

// Removes `path` and everything below it; silent when it is already gone.
inline void remove(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace scratch

#endif  // KESTRIN_TESTS_UNIT_SCRATCH_H
