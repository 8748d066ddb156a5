// The creator's command table entries: argument reading and result forms.
#include "creator/commands.h"

#include "creator/quick.h"
#include "creator/records.h"
#include "creator/request.h"

namespace vennic::creator {

void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Mode;
  using command::Reply;

  t.add("cancel_creator", Mode::Sync, [](Invocation& in) -> Reply {
    cancel_creator(in.state());
    return nullptr;
  });
  t.add("analyze_photo", Mode::Async, [](Invocation& in) -> Reply {
    VTRY(image, in.text("image"));
    VTRY(result, analyze_photo(in.state(), image));
    return to_json(result);
  });
  t.add("quick_create_character", Mode::Async, [](Invocation& in) -> Reply {
    VTRY(brief, in.text("brief"));
    VTRY(nsfw, in.boolean("nsfw"));
    VTRY(analysis, in.record<PhotoAnalysis>("analysis", &read_photo_analysis));
    VTRY(draft, quick_create_character(in.state(), brief, nsfw, analysis));
    return to_json(draft);
  });
  t.add("quick_refine_character", Mode::Async, [](Invocation& in) -> Reply {
    VTRY(brief, in.text("brief"));
    VTRY(nsfw, in.boolean("nsfw"));
    VTRY(analysis, in.record<PhotoAnalysis>("analysis", &read_photo_analysis));
    VTRY(draft, in.record<QuickCharacterDraft>("draft", &read_quick_draft));
    VTRY(instruction, in.text("instruction"));
    VTRY(result, quick_refine_character(in.state(), brief, nsfw, analysis, draft, instruction));
    return to_json(result);
  });
}

}  // namespace vennic::creator
