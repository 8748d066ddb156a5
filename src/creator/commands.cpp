#include "creator/commands.h"

#include "state/app_state.h"

namespace vennic::creator {

void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Mode;
  using command::Reply;
  t.add("cancel_creator", Mode::Sync, [](Invocation& in) -> Reply {
    in.state().cancel(kCancelKey);
    return nullptr;
  });
}

}  // namespace vennic::creator
