// The message commands: edit and delete one message of a chat.
#include "command/command.h"
#include "messages/messages.h"
#include "models/records.h"

namespace vennic::messages {

void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Mode;
  using command::Reply;
  // `VTRY` hands a missing argument or a failed update back as the command's error. The reply is
  // the message as stored, so its content is the trimmed text.
  t.add("update_message", Mode::Sync, {"chatId", "messageId", "content"}, [](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(message_id, in.text("messageId"));
    VTRY(content, in.text("content"));
    VTRY(m, update_message(in.state().data_paths.db_path, chat_id, message_id, content));
    return models::to_json(m);
  });
  t.add("delete_message", Mode::Sync, {"chatId", "messageId"}, [](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(message_id, in.text("messageId"));
    // There is no value to bind on success, so the error is forwarded by hand instead of through
    // `VTRY`.
    if (auto r = delete_message(in.state().data_paths.db_path, chat_id, message_id); !r)
      return std::unexpected(r.error());
    // A deleted message leaves no record to answer with.
    return nullptr;
  });
}

}  // namespace vennic::messages
