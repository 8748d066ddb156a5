// The translation commands.
#include "translate/translate.h"

namespace vennic::translate {

void register_commands(command::CommandTable& t) {
  t.add_event(kProgressEvent);
  using command::Invocation;
  using command::Mode;
  using command::Reply;
  // Builds one handler for both run kinds. The flag is captured by value because the handler
  // outlives this call.
  auto run = [](bool greetings_only) {
    return [greetings_only](Invocation& in) -> Reply {
      VTRY(id, in.text("id"));
      VTRY(lang, in.text("lang"));
      auto r = translate_card(in.app(), in.state(), id, lang, greetings_only);
      if (!r) return std::unexpected(r.error());
      return *r;
    };
  };
  t.add("translate_character", Mode::Async, {"id", "lang"}, run(false));
  t.add("translate_greetings", Mode::Async, {"id", "lang"}, run(true));
  // Needs only the id: both run kinds register under the same key, so one command stops either.
  t.add("cancel_translate", Mode::Immediate, {"id"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    cancel_translate(in.state(), id);
    // The reply is the same whether or not a run was active.
    return nullptr;
  });
}

}  // namespace vennic::translate
