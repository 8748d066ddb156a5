// Child processes for tests: run one to its end, or start a daemon.
//
// The environment of a child is the test's own with `env` added or
// replaced. Nothing goes through a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vennic::test {

using EnvList = std::vector<std::pair<std::string, std::string>>;

struct ProcessResult {
  std::string out;     // standard output (standard error is left alone)
  int exit_code = -1;  // 128 + signal when killed; -1 when it never started
};

// Runs argv[0] (a path, or a name looked up in PATH) with `input` on stdin
// and waits for it.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = {}, const EnvList& env = {});

// A started child: its pid, the read end of its stdout and the write end of
// its stdin (each -1 unless asked for).
struct Daemon {
  pid_t pid = -1;
  int out_fd = -1;
  int in_fd = -1;
};

// Starts argv with `input` written to its stdin, then closed unless
// `keep_input_open` (the write end is then `in_fd`, the caller's to close,
// and `input` must fit a pipe's buffer); stdout is piped back when
// `capture_out`, else discarded.
Daemon start_process(const std::vector<std::string>& argv, const std::string& input, const EnvList& env,
                     bool capture_out, bool keep_input_open = false);

// Sends SIGTERM to the one child and reaps it (SIGKILL after a second).
void stop_process(Daemon& d);

}  // namespace vennic::test
