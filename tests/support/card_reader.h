// Runs the community card readers of tests/card-interop/read_cards.cjs
// (node) on files and answers one JSON object per file: {"file", "types",
// "chunks": [[keyword, card]...], "checks": [[keyword, version]...],
// "strict": [[keyword, true or the problem]...], "card"}
// or {"file", "error"}; a version is what a strict card schema check answers
// ("v1", "v2", "v3" or "unknown").
#pragma once

#include <string>
#include <vector>

#include "models/json.h"

namespace vennic::testing {

// Whether the readers are installed (scripts/setup runs npm ci there).
bool card_reader_available();

std::vector<json::Json> read_with_community_reader(const std::vector<std::string>& files);

}  // namespace vennic::testing
