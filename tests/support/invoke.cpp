/*
 * Spawns a command-line tool with its standard input and output on pipes and turns what it prints
 * into JSON values. Call lines are fed from a second thread while the calling thread reads until
 * end of file; only then is the child reaped and the text split into lines, from which the answers
 * can be picked out. The remaining helpers prepare a run: a throwaway directory, a call line, and
 * rows put straight into a database.
 */
#include "invoke.h"

#include "db/db.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace vennic::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vennic-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs this writable buffer, and path_ is copied
  // only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string call(const std::string& cmd, const nlohmann::json& args) {
  return nlohmann::json{{"cmd", cmd}, {"args", args}}.dump();
}

// Events and channel messages carry neither key and drop out, as do lines that were not JSON,
// whose discarded value is not an object.
std::vector<nlohmann::json> answers(const InvokeResult& r) {
  std::vector<nlohmann::json> out;
  for (const auto& l : r.lines)
    if (l.is_object() && (l.contains("ok") || l.contains("err"))) out.push_back(l);
  return out;
}

InvokeResult run_invoke(const std::string& data_dir, const std::vector<std::string>& call_lines,
                        const std::vector<std::string>& extra_args,
                        const std::vector<std::pair<std::string, std::string>>& env) {
  return run_invoke_at(VENNIC_INVOKE_PATH, data_dir, call_lines, extra_args, env);
}

InvokeResult run_invoke_at(const std::string& tool, const std::string& data_dir,
                           const std::vector<std::string>& call_lines, const std::vector<std::string>& extra_args,
                           const std::vector<std::pair<std::string, std::string>>& env) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) std::abort();

  // Keyed by name so that an override replaces the inherited value instead of adding a second
  // entry. `env` is applied last and can therefore even replace VENNIC_DATA_DIR.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  vars["VENNIC_DATA_DIR"] = data_dir;
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // These pointers aim into env_strings, so it must be complete first: growing it would move the
  // strings.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> args = {tool};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  // If the child kept this write end, it would hold its own stdin open and never see end of input.
  posix_spawn_file_actions_addclose(&fa, in_pipe[1]);
  posix_spawn_file_actions_addclose(&fa, out_pipe[0]);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&fa);
  close(in_pipe[0]);
  // The read loop below ends only once every write end is closed, this one included.
  close(out_pipe[1]);

  // Writing here while the caller reads avoids a deadlock in which both pipes are full and each
  // process waits for the other. Capturing call_lines by reference works because the thread is
  // joined before the return.
  std::thread writer([fd = in_pipe[1], &call_lines] {
    for (const auto& l : call_lines) {
      std::string line = l + "\n";
      const char* p = line.data();
      std::size_t left = line.size();
      while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
      }
    }
    close(fd);
  });

  InvokeResult r;
  char buf[65536];
  for (;;) {
    ssize_t n = read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    r.raw.append(buf, static_cast<std::size_t>(n));
  }
  close(out_pipe[0]);
  writer.join();
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit status and reports -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  r.raw_stdout = r.raw;
  std::istringstream lines(r.raw);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // With exceptions off, a line that is not JSON becomes a discarded value and keeps its place
    // in the list.
    r.lines.push_back(nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false));
  }
  return r;
}

bool seed_one_chat(const std::string& db_path) {
  auto conn = db::open(db_path);
  // A failed open short-circuits to false. Rows go in parent first, since each later one names the
  // id before it.
  return conn && conn->exec(
                     "INSERT INTO characters (id, name, png_path, spec_version, raw_json, nsfw, hash, created_at) "
                     "VALUES ('ch1', 'Mira', '/x.png', 'v1', '{\"name\":\"Mira\"}', 0, 'h1', 't');"
                     "INSERT INTO chats (id, character_id, title, created_at, updated_at) "
                     "VALUES ('c1', 'ch1', 'Mira', 't', 't');"
                     "INSERT INTO messages (id, chat_id, role, content, created_at) "
                     "VALUES ('m1', 'c1', 'assistant', 'Hi.', 't');");
}

}  // namespace vennic::testing
