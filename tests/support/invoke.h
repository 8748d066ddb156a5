// Runs the black-box tool vennic-invoke from a test.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vennic::testing {

struct InvokeResult {
  std::vector<nlohmann::json> lines;  // every stdout line, parsed
  std::string raw;                    // stdout as printed
  int exit_code = -1;
};

// Starts vennic-invoke with VENNIC_DATA_DIR=data_dir, the extra arguments
// and environment, writes `call_lines` to its stdin and waits for it.
InvokeResult run_invoke(const std::string& data_dir, const std::vector<std::string>& call_lines,
                        const std::vector<std::string>& extra_args = {},
                        const std::vector<std::pair<std::string, std::string>>& env = {});

// One call line: {"cmd": cmd, "args": args}.
std::string call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());

// The answers only ({"ok":..} / {"err":..}), in order.
std::vector<nlohmann::json> answers(const InvokeResult& r);

// A fresh temporary directory, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vennic::testing

// The same door in the form the settings and security tests use.
namespace vennic::test {

struct InvokeResult {
  std::vector<nlohmann::json> lines;
  int exit_code = -1;
  std::string raw_stdout;  // everything the tool printed, for leak checks
};

// The same with an explicit path of the tool.
InvokeResult run_invoke_at(const std::string& tool, const std::string& data_dir,
                           const std::vector<std::string>& call_lines, const std::vector<std::string>& extra_args,
                           const std::vector<std::pair<std::string, std::string>>& env);

#ifdef VENNIC_INVOKE_PATH
// The path of the built tool is known only to the test binary, so this
// wrapper is compiled there.
inline InvokeResult run_invoke(const std::string& data_dir, const std::vector<std::string>& call_lines,
                               const std::vector<std::string>& extra_args = {},
                               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  return run_invoke_at(VENNIC_INVOKE_PATH, data_dir, call_lines, extra_args, env);
}
#endif

// One call line {"cmd": cmd, "args": args}.
std::string call_line(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());

// A fresh empty directory under the system's temp dir; removed by ~TempDir.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vennic::test
