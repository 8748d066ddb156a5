#include "invoke.h"

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "process.h"

namespace vennic::test {

std::string call_line(const std::string& cmd, const nlohmann::json& args) {
  nlohmann::json j = {{"cmd", cmd}, {"args", args}};
  return j.dump();
}

InvokeResult run_invoke_at(const std::string& tool, const std::string& data_dir,
                           const std::vector<std::string>& call_lines, const std::vector<std::string>& extra_args,
                           const std::vector<std::pair<std::string, std::string>>& env) {
  InvokeResult result;
  EnvList vars = {{"VENNIC_DATA_DIR", data_dir}};
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<std::string> args = {tool};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::string input;
  for (const auto& line : call_lines) input += line + "\n";
  ProcessResult run = run_process(args, input, vars);
  result.exit_code = run.exit_code;
  result.raw_stdout = std::move(run.out);

  std::istringstream lines(result.raw_stdout);
  std::string line;
  while (std::getline(lines, line)) {
    auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    result.lines.push_back(j.is_discarded() ? nlohmann::json(line) : j);
  }
  return result;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vennic-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace vennic::test
