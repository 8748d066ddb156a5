/*
 * Starts a session bus, then a keyring daemon on it, and waits until the Secret Service name has
 * an owner. The order is fixed: the address the bus prints goes into `env_`, and the keyring and
 * the tools started through `run()` find the bus by it. The first step that fails leaves its
 * reason in `skip_reason_` and ends the constructor.
 */
#include "secret_service_rig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vennic::test {

SecretServiceRig::SecretServiceRig() {
  const std::string root = dir_.path();
  for (const char* sub : {"/data", "/run", "/config", "/home"}) std::filesystem::create_directories(root + sub);
  // The XDG rules want the runtime directory open to its owner only.
  chmod((root + "/run").c_str(), 0700);

  bus_ = start_process({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, {}, true);
  if (bus_.pid < 0) {
    skip_reason_ = "dbus-daemon could not be started";
    return;
  }
  // Reading stops at the newline or at end of file, so a bus that exits early leaves the address
  // empty.
  std::string address;
  char c;
  while (read(bus_.out_fd, &c, 1) == 1 && c != '\n') address.push_back(c);
  if (address.empty()) {
    skip_reason_ = "dbus-daemon printed no address";
    return;
  }
  env_ = {{"DBUS_SESSION_BUS_ADDRESS", address},
          {"XDG_DATA_HOME", root + "/data"},
          {"XDG_RUNTIME_DIR", root + "/run"},
          {"XDG_CONFIG_HOME", root + "/config"},
          {"HOME", root + "/home"},
          {"DISPLAY", ""},
          {"WAYLAND_DISPLAY", ""}};
  // `--unlock` takes the password from standard input.
  keyring_ = start_process({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, "rig-password",
                           env_, false);
  if (keyring_.pid < 0) {
    skip_reason_ = "gnome-keyring-daemon could not be started";
    return;
  }
  if (!wait_for_name("org.freedesktop.secrets")) skip_reason_ = "gnome-keyring did not come up on the private bus";
}

SecretServiceRig::~SecretServiceRig() {
  // The keyring is a client of the bus, so it goes first.
  stop_process(keyring_);
  stop_process(bus_);
}

std::string SecretServiceRig::keyring_dir() const { return dir_.path() + "/data/keyrings"; }

ProcessResult SecretServiceRig::run(const std::vector<std::string>& argv, const std::string& input) const {
  return run_process(argv, input, env_);
}

// 100 tries with 50 ms after each: at least 5 s pass before it gives up.
bool SecretServiceRig::wait_for_name(const std::string& name) const {
  // Polled rather than activated: activation would start a second,
  // locked keyring daemon.
  for (int i = 0; i < 100; ++i) {
    auto r = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name});
    if (r.exit_code == 0 && r.out.find("true") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool SecretServiceRig::lock_default_collection() const {
  auto r = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                "['/org/freedesktop/secrets/aliases/default']"});
  return r.exit_code == 0;
}

}  // namespace vennic::test
