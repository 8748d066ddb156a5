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
  std::string raw_stdout;             // the same (older name kept for tests that use it)
  int exit_code = -1;
};

// Starts vennic-invoke with VENNIC_DATA_DIR=data_dir, the extra arguments
// and environment, writes `call_lines` to its stdin and waits for it.
InvokeResult run_invoke(const std::string& data_dir, const std::vector<std::string>& call_lines,
                        const std::vector<std::string>& extra_args = {},
                        const std::vector<std::pair<std::string, std::string>>& env = {});

// The same with an explicit path of the tool.
InvokeResult run_invoke_at(const std::string& tool, const std::string& data_dir,
                           const std::vector<std::string>& call_lines, const std::vector<std::string>& extra_args,
                           const std::vector<std::pair<std::string, std::string>>& env);

// One call line: {"cmd": cmd, "args": args}.
// Writes one character "Mira" (id ch1) with one chat (c1) holding the
// assistant's "Hi." (m1) straight into the database at `db_path`, whose
// schema a first run of the tool has made. False when the writes fail.
[[nodiscard]] bool seed_one_chat(const std::string& db_path);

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

// The names some tests use for the same helpers.
namespace vennic::test {
using namespace vennic::testing;
inline std::string call_line(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
  return testing::call(cmd, args);
}
}  // namespace vennic::test
