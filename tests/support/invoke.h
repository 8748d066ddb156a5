// Runs the black-box tool vennic-invoke as a child process.
//
// `run_invoke` starts VENNIC_INVOKE_PATH with VENNIC_DATA_DIR=data_dir plus
// `env` (added to, or replacing, the test's own environment), writes each
// call line to its stdin, closes stdin and collects every stdout line
// parsed as JSON (a line that is not JSON is kept as a JSON string).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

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
