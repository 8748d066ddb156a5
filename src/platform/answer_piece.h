// The checks a web process makes on each piece of a large answer the window
// hands it (src/web_extension.cpp reads the pieces, src/shell/bridge.cpp
// writes them): the memory it comes in, the texts it holds and its place in
// its answer. Whatever fails a check is never read, and the whole answer is
// then left to the reply's text.
//
// Compiled into the web process's extension as well: it needs nothing
// beyond the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vennic::platform {

// The size of the memory behind `fd` when it is sealed against any change of
// its bytes and against shrinking and holds a byte at least; nullopt
// otherwise. What is mapped of it then cannot change or be cut short under
// the reader.
[[nodiscard]] std::optional<std::size_t> sealed_size(int fd);

// Whether `ends` (for each text, the offset of the NUL after it) lay the
// `size` bytes at `bytes` out as texts back to back: increasing, none empty,
// each on a NUL, the last on the last byte. A text holding a NUL of its own
// reads shorter, and then as no JSON of the answer.
[[nodiscard]] bool texts_fit(const char* bytes, std::size_t size, const std::uint64_t* ends, std::size_t count);

// The order of the pieces of the answers to one page. An answer's pieces
// come numbered 0, 1, 2, ... under the answer's number and key (the member
// whose array its runs fill; empty for an answer of one text, which comes in
// one piece); its last piece says so.
class PieceOrder {
 public:
  // Whether a piece of `texts` texts comes where it may: piece 0 opens a new
  // answer (an unfinished one is dropped), any other continues the open
  // answer. A piece refused, and the last one, leave no answer open.
  [[nodiscard]] bool accept(std::uint64_t number, std::string_view key, std::uint32_t index, bool last,
                            std::size_t texts);
  // Drops the open answer (a page replaced, a piece that did not read).
  void close() { open_.reset(); }
  [[nodiscard]] bool is_open() const { return open_.has_value(); }

 private:
  struct Open {
    std::uint64_t number;
    std::string key;
    std::uint32_t next;
  };
  std::optional<Open> open_;
};

}  // namespace vennic::platform
