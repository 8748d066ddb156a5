// Fixed texts of the chats view, the chat pane and its tools, the model picker.

export {};
