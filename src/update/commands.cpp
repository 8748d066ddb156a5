// The update commands.
#include "command/command.h"
#include "net/web_host.h"
#include "update/update.h"

namespace vennic::update {

void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Reply;
  // A failed check passes its text on unchanged as the command's error, while finding nothing
  // newer is still a normal reply with `updateAvailable` false.
  t.add("check_updates", command::Mode::Async, {}, [](Invocation& in) -> Reply {
    const auto origin = net::product_origin();
    // Without an origin the command ends here, before any request is sent.
    if (!origin) return std::unexpected(std::string(kNoWebHost));
    auto c = check_updates(*in.state().client, *origin);
    if (!c) return std::unexpected(c.error());
    return to_json(*c);
  });
  t.add("release_history", command::Mode::Async, {}, [](Invocation& in) -> Reply {
    const auto origin = net::product_origin();
    if (!origin) return std::unexpected(std::string(kNoWebHost));
    auto list = release_history(*in.state().client, *origin);
    if (!list) return std::unexpected(list.error());
    // Built as an array up front, so an empty history is still answered as an empty list.
    json::OrderedJson out = json::OrderedJson::array();
    for (const auto& e : *list) out.push_back(to_json(e));
    return out;
  });
}

}  // namespace vennic::update
