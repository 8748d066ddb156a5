// The command of reply suggestions.
#include "command/command.h"
#include "suggest/suggest.h"

namespace vennic::suggest {

void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Reply;
  // The listed names are the same three the handler reads below; a renamed argument has to change
  // in both places.
  t.add("suggest_replies", command::Mode::Async, {"chatId", "category", "draft"}, [](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(category, in.text("category"));
    VTRY(draft, in.optional_text("draft"));
    auto variants = suggest(in.state(), chat_id, category, draft.value_or(""));
    // A failure is passed on unchanged, before any array is built, so no partial list is answered.
    if (!variants) return std::unexpected(variants.error());
    json::OrderedJson out = json::OrderedJson::array();
    for (auto& v : *variants) out.push_back(std::move(v));
    return out;
  });
}

}  // namespace vennic::suggest
