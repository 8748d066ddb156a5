/*
 * Starts the browser, looks for a render node and tracks the variables set for the engine. Names
 * recorded by set_engine_variable are filtered out by environment_for_programs, whose result
 * open_url hands to the child.
 */
#include "platform/system.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace vennic::platform {
namespace {

// The names set_engine_variable set; written only before other threads
// start, read afterwards.
std::vector<std::string>& engine_variables() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

std::expected<void, std::string> open_url(const std::string& url) {
  const char* prog = "xdg-open";
  char* argv[] = {const_cast<char*>(prog), const_cast<char*>(url.c_str()), nullptr};
  auto environment = environment_for_programs();
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  // These pointers refer into the strings of environment, which must stay unchanged until
  // posix_spawnp returns.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, prog, nullptr, nullptr, argv, envp.data());
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // An exited child stays a zombie until waitpid collects it; pid is captured by value because
  // this function returns first.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return {};
}

bool has_gpu_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
    if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

void set_engine_variable(const char* name, const char* value) {
  // A variable that exists, even with an empty value, is not recorded and so still reaches started
  // programs.
  if (std::getenv(name) != nullptr) return;
  if (setenv(name, value, 0) == 0) engine_variables().emplace_back(name);
}

std::vector<std::string> environment_for_programs() {
  const auto& own = engine_variables();
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // "LANG=C" gives find 4 and the name "LANG"; whole names are compared, so "LANGUAGE" is not
    // dropped with it.
    const auto name = text.substr(0, text.find('='));
    if (std::find(own.begin(), own.end(), name) == own.end()) out.emplace_back(text);
  }
  return out;
}

}  // namespace vennic::platform
