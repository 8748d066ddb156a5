/*
 * Builds the contract text from the live command table and the records' own key tables, so there
 * is no second list to maintain. Each section is first gathered as JSON and then laid out by hand,
 * one entry per line. Commands keep the table's order, so adding them in another order changes the
 * text.
 */
#include "app/describe.h"

#include <vector>

#include "app/commands.h"
#include "card/card.h"
#include "creator/records.h"
#include "models/records.h"
#include "settings/settings.h"
#include "update/update.h"

namespace vennic::app {
namespace {

using json::OrderedJson;

// Records are keyed by name, so if two shared a name only the later one's keys would remain.
void add_records(OrderedJson& to, const std::vector<models::RecordKeys>& records) {
  for (const auto& r : records) to[r.name] = json::string_list<OrderedJson>(r.keys);
}

// One entry of a section per line, compact, so that a change to one command
// or record is a one-line change of the kept copy.
void append_section(std::string& out, std::string_view name, const OrderedJson& section, bool last) {
  // An array entry is written as its value alone, an object entry as key and value.
  const bool list = section.is_array();
  out += "  " + json::dump(OrderedJson(std::string(name))) + ": " + (list ? "[" : "{");
  bool first = true;
  for (auto it = section.begin(); it != section.end(); ++it) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    if (!list) out += json::dump(OrderedJson(it.key())) + ": ";
    out += json::dump(it.value());
  }
  // With no entries, first is still true and the bracket closes on the same line, as in "events":
  // [].
  out += first ? "" : "\n  ";
  out += list ? "]" : "}";
  out += last ? "\n" : ",\n";
}

}  // namespace

std::string describe_contract(const command::CommandTable& table) {
  OrderedJson commands = OrderedJson::array();
  for (const auto& c : table.commands()) {
    OrderedJson entry = OrderedJson::object();
    entry["name"] = c.name;
    entry["mode"] = std::string(command::mode_name(c.mode));
    entry["args"] = json::string_list<OrderedJson>(c.args);
    commands.push_back(std::move(entry));
  }

  OrderedJson records = OrderedJson::object();
  add_records(records, models::describe_records());
  add_records(records, card::describe_records());
  add_records(records, {settings::describe_settings(), describe_route()});
  add_records(records, update::describe_records());
  add_records(records, creator::describe_records());

  // The stream event kinds get an object of their own, so a kind cannot overwrite a record of the
  // same name.
  OrderedJson stream_event = OrderedJson::object();
  add_records(stream_event, models::stream_event_kinds());
  OrderedJson unions = OrderedJson::object();
  unions["StreamEvent"] = std::move(stream_event);

  std::string out = "{\n";
  append_section(out, "commands", commands, false);
  append_section(out, "records", records, false);
  append_section(out, "unions", unions, false);
  append_section(out, "events", json::string_list<OrderedJson>(table.events()), true);
  out += "}\n";
  return out;
}

}  // namespace vennic::app
