// The command of reply suggestions.
#include "app/dispatch.h"
#include "suggest/suggest.h"

namespace vennic::suggest {

void register_commands(app::CommandTable& t) {
  using app::Invocation;
  using app::Reply;
  t.add("suggest_replies", app::Mode::Async, [](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(category, in.text("category"));
    VTRY(draft, in.optional_text("draft"));
    // An absent draft is passed on as an empty string, so `suggest` gets the same input for both.
    auto variants = suggest(in.state(), chat_id, category, draft.value_or(""));
    if (!variants) return std::unexpected(variants.error());
    app::OrderedJson out = app::OrderedJson::array();
    // The array keeps the order of the variants; each string is moved, since the list is not used
    // afterwards.
    for (auto& v : *variants) out.push_back(std::move(v));
    return out;
  });
}

}  // namespace vennic::suggest
