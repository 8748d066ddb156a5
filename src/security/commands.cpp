// The PIN and lock commands.
#include "security/security.h"

namespace vennic::security {

void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Mode;
  using command::Reply;
  // Immediate keeps this out of the command thread's queue, so a lock request does not wait behind
  // a slower command such as a PIN derivation.
  t.add("lock_app", Mode::Immediate, {}, [](Invocation& in) -> Reply {
    lock_app(in.state());
    return nullptr;
  });
  // Outside the command thread's queue too, but not Immediate: it reads the
  // PIN record from the secret store.
  t.add("security_status", Mode::Async, {},
        [](Invocation& in) -> Reply { return models::to_json(security_status(in.state())); });
  // A refusal from verify_pin, be it a wrong PIN or a running lock-out, reaches the caller as the
  // reply's error text; success carries no data.
  t.add("verify_pin", Mode::Sync, {"pin"}, [](Invocation& in) -> Reply {
    VTRY(pin, in.text("pin"));
    if (auto r = verify_pin(in.state(), pin); !r) return std::unexpected(r.error());
    return nullptr;
  });
  t.add("set_pin", Mode::Sync, {"pin", "currentPin"}, [](Invocation& in) -> Reply {
    VTRY(pin, in.text("pin"));
    // Optional because a first PIN has nothing to confirm; set_pin itself refuses a missing value
    // once a record exists.
    VTRY(current, in.optional_text("currentPin"));
    if (auto r = set_pin(in.state(), pin, current); !r) return std::unexpected(r.error());
    return nullptr;
  });
  t.add("disable_pin", Mode::Sync, {"currentPin"}, [](Invocation& in) -> Reply {
    VTRY(current, in.text("currentPin"));
    if (auto r = disable_pin(in.state(), current); !r) return std::unexpected(r.error());
    return nullptr;
  });
  // Async since the device-owner check can hold its caller for up to auth_time_limit().
  t.add("reset_pin_with_system_auth", Mode::Async, {}, [](Invocation& in) -> Reply {
    if (auto r = reset_pin_with_system_auth(in.state(), in.blocking_pool()); !r) return std::unexpected(r.error());
    return nullptr;
  });
}

}  // namespace vennic::security
