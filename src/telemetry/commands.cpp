// The heartbeat command.
#include "command/command.h"
#include "net/web_host.h"
#include "telemetry/telemetry.h"

namespace vennic::telemetry {

void register_commands(command::CommandTable& t) {
  t.add("send_heartbeat", command::Mode::Async, {}, [](command::Invocation& in) -> command::Reply {
    const auto& st = in.state();
    // Without a web host nothing is sent, and nothing is said: the
    // heartbeat counts as switched off.
    const auto origin = net::product_origin();
    if (!origin) return false;
    auto sent = send_heartbeat(st.data_paths, *st.client, *origin, std::chrono::system_clock::now());
    if (!sent) return std::unexpected(sent.error());
    return *sent;
  });
}

}  // namespace vennic::telemetry
