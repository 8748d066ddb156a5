// The command contract with the page, as the back end describes itself:
// every command's name, mode and argument keys (from the command table, as
// each module added them), every record's keys (from the member tables) and
// the names of the events the page may hear. `vennic-invoke --describe`
// prints it; the page keeps a copy (ui/src/api/contract.json) that a test
// compares with this output, and the page's own tests check its wrappers
// and record types against that copy.
#pragma once

#include <string>

#include "command/command.h"

namespace vennic::app {

// JSON, one entry of each section per line, ending in a newline:
//   {"commands": [{"name", "mode", "args"}...],   (the table's order)
//    "records": {NAME: [KEY...]...},              (key order)
//    "unions": {"StreamEvent": {TYPE: [KEY...]...}},
//    "events": [NAME...]}
[[nodiscard]] std::string describe_contract(const command::CommandTable& table);

}  // namespace vennic::app
