/*
 * Starts child processes with piped standard input and output, then either runs them to their end
 * or leaves them going as daemons. Both paths share one start function, which reports failure
 * through a pid of -1. The one-shot path reads all output before it reaps the child; a daemon's
 * descriptors and pid stay with the caller until stop_process closes and reaps them.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

extern char** environ;

namespace vennic::test {
namespace {

std::vector<std::string> environment(const EnvList& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv(*e);
    const auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Applied after the inherited variables so that a name given here wins.
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// Takes the strings by reference because the result points into them; they must outlive it and
// stay unchanged. The closing null ends the array for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (auto& s : texts) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

void write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    // A failed write ends the loop silently, leaving the rest of the data unsent.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

Daemon start_process(const std::vector<std::string>& argv_in, const std::string& input, const EnvList& env,
                     bool capture_out, bool keep_input_open) {
  Daemon d;
  std::vector<std::string> env_texts = environment(env);
  std::vector<std::string> args = argv_in;
  auto envp = pointers(env_texts);
  auto argv = pointers(args);

  int in_pipe[2];
  int out_pipe[2] = {-1, -1};
  // Close-on-exec keeps these descriptors out of other children, where a stray write end would
  // hold back end of file. The copies dup2 makes at 0 and 1 lack the flag and survive the exec.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return d;
  if (capture_out && pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return d;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  if (capture_out) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  const int rc = posix_spawnp(&d.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  if (capture_out) close(out_pipe[1]);
  if (rc != 0) {
    // The pid is reset because its value is unspecified after a failed spawn, and callers test it.
    d.pid = -1;
    close(in_pipe[1]);
    if (capture_out) close(out_pipe[0]);
    return d;
  }
  d.out_fd = capture_out ? out_pipe[0] : -1;
  if (keep_input_open) {
    write_all(in_pipe[1], input);
    d.in_fd = in_pipe[1];
    return d;
  }
  // Written from a thread so a child that prints before reading never
  // blocks on a full pipe.
  std::thread([fd = in_pipe[1], input] {
    // Both captures are copies, since the detached thread may outlive this call. Closing the
    // descriptor is what gives the child its end of input.
    write_all(fd, input);
    close(fd);
  }).detach();
  return d;
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input, const EnvList& env) {
  ProcessResult r;
  Daemon d = start_process(argv, input, env, true);
  // Here exit_code is still -1, which marks a child that never started.
  if (d.pid < 0) return r;
  char buf[4096];
  for (;;) {
    // Output is drained before waiting, because a child blocked on a full pipe would never exit.
    const ssize_t n = read(d.out_fd, buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  close(d.out_fd);
  int status = 0;
  waitpid(d.pid, &status, 0);
  // Signal 9, for example, gives 128 + 9 = 137.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

void stop_process(Daemon& d) {
  // Each field is set to -1 once released, so a second call on the same Daemon does nothing.
  // Closing stdin first also lets a child that reads it see end of input.
  if (d.out_fd >= 0) close(d.out_fd);
  d.out_fd = -1;
  if (d.in_fd >= 0) close(d.in_fd);
  d.in_fd = -1;
  // kill treats 0 and -1 as groups of processes, so such a pid must not get past here.
  if (d.pid <= 0) return;
  kill(d.pid, SIGTERM);
  // 100 polls of 10 ms give the child about one second to exit.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(d.pid, nullptr, WNOHANG) == d.pid) {
      d.pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(d.pid, SIGKILL);
  // This wait may block, as SIGKILL cannot be caught, and it keeps the child from staying a
  // zombie.
  waitpid(d.pid, nullptr, 0);
  d.pid = -1;
}

}  // namespace vennic::test
