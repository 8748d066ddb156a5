/*
 * Answers the page's question for the start route and opens links in the default browser. The
 * route's field table feeds both the JSON reply and the contract's key list, so the two agree. The
 * handlers stay thin: they read arguments, call the plain functions and turn a failure into an
 * error reply.
 */
#include "app/commands.h"
#include "app/startup.h"

#include <fmt/format.h>

#include "models/record_table.h"
#include "models/records.h"
#include "models/utf8.h"
#include "platform/system.h"

// This specialisation has to come before the first use of record_tree or describe_record on
// StartupRoute, because both rely on it.
template <>
struct vennic::models::RecordTable<vennic::state::StartupRoute> {
  using R = vennic::state::StartupRoute;
  static constexpr std::string_view name = "StartupRoute";
  static constexpr auto fields = std::tuple{
      field("characterId", &R::character_id),
      field("chatId", &R::chat_id),
  };
};

namespace vennic::app {

json::OrderedJson route_json(const state::StartupRoute& route) { return models::record_tree(route); }

models::RecordKeys describe_route() { return models::describe_record<state::StartupRoute>(); }

json::OrderedJson startup_route(const state::AppState& st) { return route_json(st.startup); }

std::expected<void, std::string> open_external(const std::string& url) {
  const std::string link(utf8::trim(url));
  const bool http = link.size() >= 7 && link.starts_with("http://");
  const bool https = link.size() >= 8 && link.starts_with("https://");
  if (!http && !https) return std::unexpected(std::string("Разрешены только http(s)-ссылки"));
  if (auto r = platform::open_url(link); !r)
    return std::unexpected(fmt::format("Не удалось открыть ссылку: {}", r.error()));
  return {};
}

void register_commands(command::CommandTable& t) {
  t.add_event(kLaunchRouteEvent);
  t.add_event(kDropEvent);
  using command::Invocation;
  using command::Mode;
  using command::Reply;
  t.add("startup_route", Mode::Sync, {}, [](Invocation& in) -> Reply { return startup_route(in.state()); });
  t.add("open_external", Mode::Sync, {"url"}, [](Invocation& in) -> Reply {
    VTRY(url, in.text("url"));
    if (auto r = open_external(url); !r) return std::unexpected(r.error());
    return nullptr;
  });
}

}  // namespace vennic::app
