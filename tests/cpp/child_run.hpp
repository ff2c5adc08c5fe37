// Re-runs the current test binary in a child process with one test selected,
// a chosen pool size and a marker variable set, so a suite can check that a
// result does not depend on the number of workers (the pool reads its size
// once per process).  The parent's GoogleTest and pool settings are not passed on.
// The common check, one run with one worker against one with eight, is
// written once below.
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace vlx_test {

struct ChildRun {
  int status = -1;
  std::string out;
};

inline ChildRun run_self(const std::string& gtest_filter, const std::string& threads, const char* marker_var) {
  ChildRun r;
  char exe[4096];
  const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len <= 0) return r;
  exe[len] = '\0';
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("GTEST_", 0) == 0 || v.rfind("VLX_NUM_THREADS=", 0) == 0 || v.rfind(marker_var, 0) == 0) continue;
    env_store.push_back(v);
  }
  env_store.push_back("VLX_NUM_THREADS=" + threads);
  env_store.push_back(std::string(marker_var) + "=1");
  std::vector<char*> envp;
  for (auto& v : env_store) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=" + gtest_filter;
  std::vector<char*> argv = {exe, filter.data(), nullptr};

  int fds[2];
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

// The rest of the line after `tag` in a child's output, empty when absent.
inline std::string tagged_line(const std::string& out, const char* tag) {
  const size_t at = out.find(tag);
  if (at == std::string::npos) return {};
  const size_t end = out.find('\n', at);
  return out.substr(at + std::strlen(tag), end - at - std::strlen(tag));
}

// Runs `test` in a child with one worker and in one with eight: both must
// exit cleanly and print the same non-empty line after `tag`, handed back
// in `line` when asked.
inline void expect_same_line_with_one_and_eight_workers(const std::string& test, const char* marker_var,
                                                        const char* tag, std::string* line = nullptr) {
  const ChildRun one = run_self(test, "1", marker_var);
  const ChildRun eight = run_self(test, "8", marker_var);
  ASSERT_EQ(one.status, 0);
  ASSERT_EQ(eight.status, 0);
  const std::string a = tagged_line(one.out, tag), b = tagged_line(eight.out, tag);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  if (line != nullptr) *line = a;
}

}  // namespace vlx_test
