// Shared set-up of the benchmarks: realistic card files, a data directory
// with its AppState, and an event sink.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command/command.h"
#include "state/app_state.h"

namespace vennic::bench {

class NoEvents final : public command::AppHandle {
 public:
  void emit(std::string_view, const json::OrderedJson&) override {}
};

// N realistic card PNGs (512 x 768, about 1 MB, V2 card with a lorebook),
// generated once into the build's cache folder (or $VENNIC_BENCH_CARDS).
std::vector<std::string> realistic_cards(std::size_t n);

// A fresh data directory under the system's temp folder, with the schema.
class DataDir {
 public:
  DataDir();
  ~DataDir();
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;
  [[nodiscard]] const state::AppState& state() const { return *state_; }

 private:
  std::string path_;
  std::optional<state::AppState> state_;
};

}  // namespace vennic::bench
