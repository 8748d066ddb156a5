/*
 * Hands card files to a node script and parses its output, one JSON value per line. The result is
 * empty if the process cannot be started, and lines that do not parse are left out, so it can be
 * shorter than `files`.
 */
#include "card_reader.h"

#include <cstdio>
#include <filesystem>

namespace vennic::testing {
namespace {
const std::filesystem::path kInterop = std::filesystem::path(VENNIC_SOURCE_DIR) / "tests" / "card-interop";
}

// Looks only for the installed packages, not for node itself.
bool card_reader_available() { return std::filesystem::exists(kInterop / "node_modules"); }

std::vector<json::Json> read_with_community_reader(const std::vector<std::string>& files) {
  // The paths are the tests' own temporary paths: no quotes inside.
  std::string cmd = "node '" + (kInterop / "read_cards.cjs").string() + "'";
  for (const auto& f : files) cmd += " '" + f + "'";
  std::vector<json::Json> out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string all;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) all.append(buf, n);
  pclose(pipe);
  std::size_t start = 0;
  // Only lines ended by a newline count: "A\nB" yields just A.
  for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1) {
    if (auto line = json::parse_strict(std::string_view(all).substr(start, nl - start))) out.push_back(*line);
  }
  return out;
}

}  // namespace vennic::testing
