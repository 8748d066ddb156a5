// One window per data folder.
//
// The desktop entry opens card files with the program, so opening a card
// while the app runs launches it again. Two processes on one data folder
// race each other's writes, so a later launch hands its command line to the
// running one and exits. The mechanism is GApplication's unique instance:
// the first process owns a well-known name on the session bus, and a later
// one forwards its arguments, working folder and environment to it
// (org.gtk.Application.CommandLine) and exits with the status it answers.
// The name is derived from the data folder's real path, so processes on
// different data folders (tests, a second profile) run side by side.
//
// Without a session bus GApplication runs as a plain local instance, and
// so do we: nothing is guarded, as before.
//
// A process whose window is closing answers kTryLater; the later launch
// waits a little and tries again, and takes the name itself once the
// closing process is gone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/startup.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace vennic::gtk {
namespace {

constexpr int kHandled = 0;
constexpr int kTryLater = 75;  // EX_TEMPFAIL
constexpr int kForwardAttempts = 50;
constexpr std::chrono::milliseconds kForwardPause{100};

bool g_closing = false;

struct LaterLaunches {
  Shell* shell;
};

// The application id for `data_dir`: the program's identifier and a digest
// of the folder's real path (an id element may not begin with a digit).
std::string instance_id(const std::string& data_dir) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(data_dir, ec);
  const std::string key = ec ? data_dir : real.string();
  gchar* digest =
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
  std::string id = std::string(app::kIdentifier) + ".d" + std::string(digest, 32);
  g_free(digest);
  return id;
}

void present(Shell& shell, GApplicationCommandLine* line) {
  if (shell.window == nullptr) return;
  // A launcher's startup-notification id carries the time of the user's
  // click, which lets the window manager raise the window.
  if (const gchar* id = g_application_command_line_getenv(line, "DESKTOP_STARTUP_ID");
      id != nullptr && g_utf8_validate(id, -1, nullptr)) {
    gtk_window_set_startup_id(shell.window, id);
  }
  gtk_window_present(shell.window);
}

gint on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
  if (g_closing) return kTryLater;
  auto* later = static_cast<LaterLaunches*>(data);
  gint argc = 0;
  gchar** args = g_application_command_line_get_arguments(line, &argc);
  std::vector<std::string> argv;
  argv.reserve(static_cast<std::size_t>(argc));
  for (gint i = 0; i < argc; ++i) argv.emplace_back(args[i] != nullptr ? args[i] : "");
  g_strfreev(args);
  const gchar* cwd = g_application_command_line_get_cwd(line);
  present(*later->shell, line);
  app::handle_later_launch(*later->shell->runtime, argv, cwd != nullptr ? cwd : "");
  return kHandled;
}

}  // namespace

GApplication* claim_instance(const std::vector<std::string>& argv) {
  auto paths = state::Paths::init();
  // Setup reports a data folder that cannot be made; no guard until then.
  if (!paths) return nullptr;
  const std::string id = instance_id(paths->data_dir);
  for (int attempt = 1;; ++attempt) {
    GApplication* application = g_application_new(
        id.c_str(),
        static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_SEND_ENVIRONMENT));
    GError* error = nullptr;
    if (!g_application_register(application, nullptr, &error)) {
      std::fprintf(stderr, "vennic: running without the one-window guard: %s\n", error->message);
      g_error_free(error);
      g_object_unref(application);
      return nullptr;
    }
    if (!g_application_get_is_remote(application)) return application;

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int status = g_application_run(application, static_cast<int>(argv.size()), args.data());
    g_object_unref(application);
    if (status == kHandled) {
      std::fflush(nullptr);
      std::_Exit(EXIT_SUCCESS);
    }
    if (attempt == kForwardAttempts) {
      std::fprintf(stderr, "vennic: the window already open on this data folder did not take the launch\n");
      std::_Exit(EXIT_FAILURE);
    }
    std::this_thread::sleep_for(kForwardPause);
  }
}

void serve_later_launches(GApplication* application, Shell& shell) {
  if (application == nullptr) return;
  // Lives as long as the process, like the shell.
  auto* later = new LaterLaunches{&shell};
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), later);
}

void refuse_later_launches() { g_closing = true; }

}  // namespace vennic::gtk
