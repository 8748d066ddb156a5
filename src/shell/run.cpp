// The program: configuration on its own thread, GTK, the window, setup, the
// web view, the event loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/startup.h"
#include "shell/shell.h"
#include "shell/window.h"
#include "state/app_state.h"

namespace vennic::gtk {
namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;
constexpr int kConfigFailedStatus = 101;
constexpr const char* kAutomationOption = "--automation";

struct ConfigJob {
  std::optional<app::AppConfig> config;
  std::string error;
};

void* build_config_thread(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  try {
    auto config = app::build_config(app::assets::embedded());
    if (config) {
      job->config = std::move(*config);
    } else {
      job->error = config.error();
    }
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

[[noreturn]] void fatal(const std::string& what) {
  std::fprintf(stderr, "vennic: %s\n", what.c_str());
  std::exit(EXIT_FAILURE);
}

// Builds the configuration on a thread with an 8 MiB stack and waits for
// it; a failure there ends the process with status 101 and one line on
// standard error.
app::AppConfig configure() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStackBytes);
  ConfigJob job;
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, build_config_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("cannot start the configuration thread: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.config) {
    std::fprintf(stderr, "vennic: creating the generated application context failed: %s\n", job.error.c_str());
    std::exit(kConfigFailedStatus);
  }
  return std::move(*job.config);
}

void set_window_icon() {
  const auto icon = app::assets::embedded_icon();
  if (icon.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, icon.data(), icon.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

void on_realize(GtkWidget*, gpointer shell) { apply_background(*static_cast<Shell*>(shell)); }

// The page or an automation session closes the view: the window closes
// like a user's close (geometry saved) once the current request is
// answered, so an automation client gets its reply before the exit.
void on_view_close(WebKitWebView*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  refuse_later_launches();
  if (shell.close_timer != 0) return;
  shell.close_timer = g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto& shell = *static_cast<Shell*>(data);
        shell.close_timer = 0;
        if (shell.window != nullptr) gtk_window_close(shell.window);
        return G_SOURCE_REMOVE;
      },
      &shell);
}

// Runs before the window's children go: from here on nothing of ours
// reaches the window or the view.
void on_destroy(GtkWidget*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  refuse_later_launches();
  forget_desktop_theme(shell);
  forget_window(shell);
  gtk_main_quit();
}

}  // namespace

int run(std::vector<std::string> argv) {
  // While this is the only thread: the engine reads its settings from the
  // environment.
  prepare_web_engine();
  // Then at once: a later launch on the same data folder needs neither the
  // configuration nor the display, only the session bus.
  GApplication* instance = claim_instance(argv);
  const app::AppConfig config = configure();
  bool automation = false;
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (argv[i] == kAutomationOption) automation = true;

  const std::string identifier(app::kIdentifier);
  const std::string product(app::kProductName);
  g_set_prgname(identifier.c_str());
  g_set_application_name(product.c_str());
  // GTK sees no arguments: the command line is the app's own (card files,
  // --chat, --character), copied before GTK could take any of it.
  if (!gtk_init_check(nullptr, nullptr)) fatal("running the application failed: cannot open the display");
  set_window_icon();

  // The shell and the runtime live until the process ends.
  auto* shell = new Shell(config, automation);
  auto* runtime = new app::Runtime(*shell);
  shell->runtime = runtime;
  auto* window = new MainWindow(config.main);
  shell->window = window->gtk();
  g_signal_connect(shell->window, "realize", G_CALLBACK(on_realize), shell);
  g_signal_connect(shell->window, "destroy", G_CALLBACK(on_destroy), shell);
  follow_desktop_theme(*shell);

  // The view first: its network and web processes start and load their
  // libraries while setup opens the database. Nothing of the page reaches
  // the shell before the loop below runs, so every call still finds setup
  // done. The folder is the one setup resolves again.
  const auto paths = state::Paths::init();
  if (!paths) fatal(paths.error());
  create_web_view(*shell, paths->data_dir);
  g_signal_connect(shell->view, "close", G_CALLBACK(on_view_close), shell);
  if (auto r = app::setup_app(*runtime, argv, window); !r) fatal(r.error());
  serve_later_launches(instance, *shell);

  gtk_main();
  // Commands still running (a streamed reply can take minutes) must not
  // hold the closed app open: their answers have nowhere to go. SQLite's
  // journal keeps the database whole without a clean shutdown; the
  // database file alone holds what was committed once the held connection
  // has checkpointed and closed.
  runtime->state()->close_database();
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace vennic::gtk
