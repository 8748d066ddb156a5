/*
 * Prepares what benchmarks run on: a sorted list of card PNGs and a throwaway directory holding an
 * application state. Cards come from a folder and are generated by a Python script only when too
 * few are there, so later runs reuse them. The directory object puts an in-memory secret store in
 * place before it creates the state, and deletes its files when destroyed.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/secret_store.h"
#include "security/pin_record.h"

namespace vennic::bench {

std::vector<std::string> realistic_cards(std::size_t n) {
  const char* env = std::getenv("VENNIC_BENCH_CARDS");
  const std::string dir = env != nullptr ? env : VENNIC_BENCH_CACHE;
  std::vector<std::string> files;
  const auto list = [&] {
    files.clear();
    std::error_code ec;
    // With the error code, a folder that does not exist yet gives an empty list instead of an
    // exception, which leads on to generation.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.path().extension() == ".png") files.push_back(e.path().string());
    // Directory order is unspecified; sorting makes the cut to n pick the same files each run.
    std::sort(files.begin(), files.end());
  };
  list();
  if (files.size() < n) {
    std::filesystem::create_directories(dir);
    const std::string cmd = "python3 '" + std::string(VENNIC_GEN_CARDS) + "' '" + dir + "' " + std::to_string(n);
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("card generation failed: " + cmd);
    list();
  }
  if (files.size() < n) throw std::runtime_error("not enough card files in " + dir);
  files.resize(n);
  return files;
}

DataDir::DataDir() {
  static const bool once = [] {
    platform::use_secret_store(platform::make_memory_secret_store());
    return true;
  }();
  (void)once;
  // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
  // real path afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vennic-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  path_ = tmpl;
  auto paths = state::Paths::at(path_);
  if (!paths) throw std::runtime_error(paths.error());
  auto st = state::AppState::create(*paths, {"vennic"}, security::locked_at_start());
  if (!st) throw std::runtime_error(st.error());
  state_.emplace(std::move(*st));
}

DataDir::~DataDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vennic::bench
