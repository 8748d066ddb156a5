// A private Secret Service for tests: its own session bus (dbus-daemon)
// and an unlocked gnome-keyring with a throwaway password, both under a
// temporary directory and stopped with the rig. Needs no display and no
// session of the test's own.
//
// The test process itself never connects to this bus: children get it
// through `env()` (DBUS_SESSION_BUS_ADDRESS and private XDG folders).
#pragma once

#include <string>

#include "invoke.h"
#include "process.h"

namespace vennic::test {

class SecretServiceRig {
 public:
  SecretServiceRig();
  ~SecretServiceRig();
  SecretServiceRig(const SecretServiceRig&) = delete;
  SecretServiceRig& operator=(const SecretServiceRig&) = delete;

  // Empty when the rig runs; else why it could not start (for GTEST_SKIP).
  [[nodiscard]] const std::string& skip_reason() const { return skip_reason_; }
  [[nodiscard]] const EnvList& env() const { return env_; }
  // Where gnome-keyring keeps its files (to check nothing is in clear).
  [[nodiscard]] std::string keyring_dir() const;

  // Runs a tool (secret-tool, gdbus) against the rig's bus.
  ProcessResult run(const std::vector<std::string>& argv, const std::string& input = {}) const;

  // Locks the default collection, as a screen lock or a timeout would.
  [[nodiscard]] bool lock_default_collection() const;

 private:
  bool wait_for_name(const std::string& name) const;

  TempDir dir_;
  Daemon bus_;
  Daemon keyring_;
  EnvList env_;
  std::string skip_reason_;
};

}  // namespace vennic::test
