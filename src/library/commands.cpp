// The character commands as the dispatcher sees them.
#include "library/library.h"

namespace vennic::library {
namespace {

// Binds command names to handlers that read their arguments from the Invocation, call one library
// function and wrap the outcome as a Reply. VTRY unwraps a result into the name given first and
// ends the handler on an error, so arguments are checked in the order written, before the library
// is called. Functions with no value to give back answer null through null_or_error. The list
// import alone leaves the calling thread for the blocking pool.
constexpr std::string_view kImportAborted = "Импорт прерван: ";

using command::Invocation;
using command::Mode;
using command::Reply;

// A command must answer with some value, so success without one becomes JSON null, while an error
// text passes on unchanged.
Reply null_or_error(const std::expected<void, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return nullptr;
}

// Runs the whole list on one blocking worker and waits for it, so a long
// import holds a blocking thread and not a task thread of its own pool.
Reply import_cards(Invocation& in) {
  VTRY(paths, in.text_list("paths"));
  // The job holds app by reference, which is valid only because this call waits for the worker to
  // end. The path list is moved into the job, so the local one must not be read afterwards.
  auto outcomes = state::run_and_wait(
      in.blocking_pool(),
      [&app = in.app(), st = in.state(), paths = std::move(paths)]()
          -> std::expected<std::vector<models::ImportOutcome>, std::string> { return do_import(app, st, paths); },
      [](std::string_view why) -> std::expected<std::vector<models::ImportOutcome>, std::string> {
        // This covers a job that did not finish. A file that fails to import is no error here:
        // do_import records it in that file's own outcome.
        return std::unexpected(std::string(kImportAborted) + std::string(why));
      });
  if (!outcomes) return std::unexpected(outcomes.error());
  return command::Answer::written(models::to_json_text(*outcomes));
}

}  // namespace

void register_commands(command::CommandTable& t) {
  // do_import emits this event once per batch if at least one file succeeded, and import_demo_card
  // after its success. The edits and picture changes do not emit it.
  t.add_event(kCharactersChangedEvent);
  t.add("import_cards", Mode::Async, {"paths"}, import_cards);
  t.add("import_demo_card", Mode::Sync, {}, [](Invocation& in) -> Reply {
    VTRY(summary, import_demo_card(in.app(), in.state()));
    return models::to_json(summary);
  });
  t.add("list_characters", Mode::Sync, {}, [](Invocation& in) -> Reply {
    VTRY(text, list_characters_text(in.state()));
    return command::Answer::written(std::move(text));
  });
  t.add("get_character", Mode::Sync, {"id"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(detail, get_character(in.state(), id));
    return models::to_json(detail);
  });
  t.add("read_image_data_url", Mode::Sync, {"path"}, [](Invocation& in) -> Reply {
    VTRY(path, in.text("path"));
    VTRY(url, read_image_data_url(path));
    return url;
  });
  t.add("rename_character", Mode::Sync, {"id", "name"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(name, in.text("name"));
    return null_or_error(rename_character(in.state(), id, name));
  });
  // With a non-blank lang the text is stored as a translation; without one the card itself is
  // changed.
  t.add("update_character_text", Mode::Sync, {"id", "path", "text", "lang"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(path, in.text("path"));
    VTRY(text, in.text("text"));
    VTRY(lang, in.optional_text("lang"));
    return null_or_error(update_character_text(in.state(), id, path, text, lang));
  });
  t.add("set_character_nsfw", Mode::Sync, {"id", "nsfw"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(nsfw, in.boolean("nsfw"));
    return null_or_error(set_character_nsfw(in.state(), id, nsfw));
  });
  t.add("duplicate_character", Mode::Sync, {"id"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(summary, duplicate_character(in.state(), id));
    return models::to_json(summary);
  });
  t.add("delete_character", Mode::Sync, {"id"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    return null_or_error(delete_character(in.state(), id));
  });
  // The answer is the number of characters deleted, counted in the same transaction.
  t.add("delete_all_characters", Mode::Sync, {}, [](Invocation& in) -> Reply {
    VTRY(count, delete_all_characters(in.state()));
    return count;
  });
  t.add("replace_character_image", Mode::Sync, {"id", "source"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(source, in.text("source"));
    return null_or_error(replace_character_image(in.state(), id, source));
  });
  t.add("replace_character_image_data", Mode::Sync, {"id", "dataUrl"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(url, in.text("dataUrl"));
    return null_or_error(replace_character_image_data(in.state(), id, url));
  });
  // A missing or blank lang means the target language of the settings. The answer is the
  // destination path, unchanged.
  t.add("export_character", Mode::Sync, {"id", "lang", "dest"}, [](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(lang, in.optional_text("lang"));
    VTRY(dest, in.text("dest"));
    VTRY(written, export_character(in.state(), id, lang, dest));
    return written;
  });
}

}  // namespace vennic::library
