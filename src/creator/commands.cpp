// The creator's command table entries: argument reading and result forms.
#include "creator/commands.h"

#include "creator/ai_edit_flow.h"
#include "creator/quick.h"
#include "creator/records.h"
#include "creator/request.h"
#include "creator/save.h"
#include "creator/wizard.h"

namespace vennic::creator {

// Every handler has the same shape: read the arguments by name, call one creator function, turn
// its result into a reply. The names in each entry's list are the ones its handler reads, so a
// renamed argument has to change in both places. A handler's own steps come after its reads, so
// the creator function sees only arguments that were read successfully.
void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Mode;
  using command::Reply;

  // The handler looks at no result from cancel_creator, so the reply is the same empty one whether
  // or not a request was running.
  t.add("cancel_creator", Mode::Immediate, {}, [](Invocation& in) -> Reply {
    cancel_creator(in.state());
    return nullptr;
  });
  t.add("analyze_photo", Mode::Async, {"image"}, [](Invocation& in) -> Reply {
    VTRY(image, in.text("image"));
    VTRY(result, analyze_photo(in.state(), image));
    return to_json(result);
  });
  // The analysis comes back from the caller as a record because analyze_photo keeps no copy of its
  // result.
  t.add("quick_create_character", Mode::Async, {"brief", "nsfw", "analysis"}, [](Invocation& in) -> Reply {
    VTRY(brief, in.text("brief"));
    VTRY(nsfw, in.boolean("nsfw"));
    VTRY(analysis, in.record<PhotoAnalysis>("analysis", &read_photo_analysis));
    VTRY(draft, quick_create_character(in.state(), brief, nsfw, analysis));
    return to_json(draft);
  });
  // The caller sends the whole current draft with each correction, so edits made by hand since the
  // last answer reach the model too.
  t.add("quick_refine_character", Mode::Async, {"brief", "nsfw", "analysis", "draft", "instruction"},
        [](Invocation& in) -> Reply {
          VTRY(brief, in.text("brief"));
          VTRY(nsfw, in.boolean("nsfw"));
          VTRY(analysis, in.record<PhotoAnalysis>("analysis", &read_photo_analysis));
          VTRY(draft, in.record<QuickCharacterDraft>("draft", &read_quick_draft));
          VTRY(instruction, in.text("instruction"));
          VTRY(result, quick_refine_character(in.state(), brief, nsfw, analysis, draft, instruction));
          return to_json(result);
        });

  t.add("suggest_relations", Mode::Async, {"context"}, [](Invocation& in) -> Reply {
    VTRY(context, in.record<CreatorContext>("context", &read_creator_context));
    VTRY(result, suggest_relations(in.state(), context));
    return to_json(result);
  });
  t.add("suggest_situations", Mode::Async, {"context"}, [](Invocation& in) -> Reply {
    VTRY(context, in.record<CreatorContext>("context", &read_creator_context));
    VTRY(result, suggest_situations(in.state(), context));
    return to_json(result);
  });
  t.add("suggest_personalities", Mode::Async, {"context"}, [](Invocation& in) -> Reply {
    VTRY(context, in.record<CreatorContext>("context", &read_creator_context));
    VTRY(result, suggest_personalities(in.state(), context));
    return to_json(result);
  });
  // The chosen personality travels as a complete record, not as an index into an earlier list of
  // suggestions.
  t.add("generate_final_character", Mode::Async, {"context", "personality"}, [](Invocation& in) -> Reply {
    VTRY(context, in.record<CreatorContext>("context", &read_creator_context));
    VTRY(personality, in.record<PersonalityOption>("personality", &read_personality_option));
    VTRY(result, generate_final_character(in.state(), context, personality));
    return to_json(result);
  });
  // This is the one handler that also passes in.app(), and its summary is converted by
  // models::to_json, while the other results use the creator's own to_json overloads.
  t.add("save_generated_character", Mode::Sync, {"request"}, [](Invocation& in) -> Reply {
    VTRY(request, in.record<SaveCharacterRequest>("request", &read_save_request));
    VTRY(summary, save_generated_character(in.app(), in.state(), request));
    return models::to_json(summary);
  });

  // Takes only an id and hands the draft to the caller, which then carries it through refine and
  // apply.
  t.add("character_ai_edit_start", Mode::Sync, {"id"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(draft, character_ai_edit_start(in.state(), id));
    return to_json(draft);
  });
  // No id is read here: a refinement works from the draft it is given, and the id is needed again
  // only by apply_character_ai_edit.
  t.add("character_ai_edit_refine", Mode::Async, {"nsfw", "draft", "instruction"}, [](Invocation& in) -> Reply {
    VTRY(nsfw, in.boolean("nsfw"));
    VTRY(draft, in.record<AiEditDraft>("draft", &read_ai_edit_draft));
    VTRY(instruction, in.text("instruction"));
    VTRY(result, character_ai_edit_refine(in.state(), nsfw, draft, instruction));
    return to_json(result);
  });
  t.add("apply_character_ai_edit", Mode::Sync, {"id", "draft"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(draft, in.record<AiEditDraft>("draft", &read_ai_edit_draft));
    // Success carries no value to bind or convert, so the result is tested by hand and only its
    // error is passed on.
    if (auto r = apply_character_ai_edit(in.state(), id, draft); !r) return std::unexpected(r.error());
    return nullptr;
  });
}

}  // namespace vennic::creator
