// The update commands.
#include "app/dispatch.h"
#include "net/web_host.h"
#include "update/update.h"

namespace vennic::update {

void register_commands(app::CommandTable& t) {
  using app::Invocation;
  using app::Reply;
  t.add("check_updates", app::Mode::Async, [](Invocation& in) -> Reply {
    auto c = check_updates(*in.state().client, net::product_origin());
    if (!c) return std::unexpected(c.error());
    return to_json(*c);
  });
  t.add("release_history", app::Mode::Async, [](Invocation& in) -> Reply {
    auto list = release_history(*in.state().client, net::product_origin());
    if (!list) return std::unexpected(list.error());
    app::OrderedJson out = app::OrderedJson::array();
    for (const auto& e : *list) out.push_back(to_json(e));
    return out;
  });
}

}  // namespace vennic::update
