/*
 * Gives command handlers typed access to their arguments and keeps the table in which commands are
 * found by name. The readers all go through member, which separates an undeclared key from an
 * absent one, and then convert the JSON value. Conversion errors are wrapped by arg_error, so they
 * name both the key and the command. Required readers turn an absent key into an error, while the
 * optional ones accept both absence and null.
 */
#include "command/command.h"

#include <algorithm>

#include <fmt/format.h>

namespace vennic::command {

// ---- Invocation -------------------------------------------------------------

std::expected<const Json*, std::string> Invocation::member(std::string_view key) const {
  // This runs before the arguments are looked at, so a handler that reads an undeclared key fails
  // even when the caller sent it. With no declared list the check is skipped.
  if (declared_ != nullptr && std::find(declared_->begin(), declared_->end(), key) == declared_->end())
    return std::unexpected(arg_error(key, "the command is not added with this key"));
  // Arguments that are not an object count as having no keys. A null pointer means absent, while a
  // key sent as JSON null gives a pointer to that null value.
  if (!call_.args.is_object()) return nullptr;
  auto it = call_.args.find(key);
  return it == call_.args.end() ? nullptr : &*it;
}

std::string Invocation::arg_error(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, call_.name, reason);
}

// For key "id" of get_chat the result reads: invalid args `id` for command `get_chat`: command
// get_chat missing required key id.
std::string Invocation::missing(std::string_view key) const {
  return arg_error(key, fmt::format("command {} missing required key {}", call_.name, key));
}

std::expected<std::string, std::string> Invocation::text(std::string_view key) const {
  VTRY(v, member(key));
  if (v == nullptr) return std::unexpected(missing(key));
  auto r = json::read_string(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return r;
}

std::expected<std::optional<std::string>, std::string> Invocation::optional_text(std::string_view key) const {
  VTRY(v, member(key));
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  auto r = json::read_string(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return std::optional<std::string>{std::move(*r)};
}

std::expected<bool, std::string> Invocation::boolean(std::string_view key) const {
  VTRY(v, member(key));
  if (v == nullptr) return std::unexpected(missing(key));
  auto r = json::read_bool(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return r;
}

std::expected<std::int64_t, std::string> Invocation::integer(std::string_view key) const {
  VTRY(v, member(key));
  if (v == nullptr) return std::unexpected(missing(key));
  auto r = json::read_i64(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return r;
}

std::expected<std::optional<std::int64_t>, std::string> Invocation::optional_integer(std::string_view key) const {
  VTRY(v, member(key));
  if (v == nullptr || v->is_null()) return std::optional<std::int64_t>{};
  auto r = json::read_i64(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return std::optional<std::int64_t>{*r};
}

std::expected<std::vector<std::string>, std::string> Invocation::text_list(std::string_view key) const {
  VTRY(v, member(key));
  if (v == nullptr) return std::unexpected(missing(key));
  if (!v->is_array()) return std::unexpected(arg_error(key, json::invalid_type(*v, "a sequence")));
  std::vector<std::string> out;
  out.reserve(v->size());
  // One unreadable item fails the whole list, so a handler never works on part of it. An empty
  // array is accepted and gives an empty list.
  for (const auto& item : *v) {
    auto s = json::read_string(item);
    if (!s) return std::unexpected(arg_error(key, s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

std::expected<Channel, std::string> Invocation::channel(std::string_view key) const {
  VTRY(v, member(key));
  if (v == nullptr) return std::unexpected(missing(key));
  // A channel arrives as an object whose "__channel" member is an integer id. A value that is not
  // an object, lacks the member or has an unreadable id ends in the same error below.
  if (v->is_object()) {
    auto it = v->find("__channel");
    if (it != v->end()) {
      if (auto id = json::read_i64(*it)) return Channel(*id, call_.send_on_channel);
    }
  }
  return std::unexpected(arg_error(key, json::invalid_type(*v, "a channel")));
}

// ---- CommandTable -----------------------------------------------------------

std::string_view mode_name(Mode mode) {
  switch (mode) {
    case Mode::Sync: return "sync";
    case Mode::Async: return "async";
    case Mode::Immediate: return "immediate";
  }
  // Reached only by a value outside the three enumerators, which is then reported as "sync".
  return "sync";
}

// The keys are copied into owning strings, because the initializer list and its views need not
// outlive the call. Names are not checked for duplicates.
void CommandTable::add(std::string name, Mode mode, std::initializer_list<std::string_view> args, Handler handler) {
  std::vector<std::string> keys(args.begin(), args.end());
  commands_.push_back(Command{std::move(name), mode, std::move(keys), std::move(handler)});
}

void CommandTable::add_event(std::string_view name) { events_.emplace_back(name); }

const Command* CommandTable::find(std::string_view name) const {
  // The search runs in the order of adding, so of two commands with the same name the first one is
  // found.
  for (const auto& c : commands_)
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& c : commands_) out.push_back(c.name);
  return out;
}

}  // namespace vennic::command
