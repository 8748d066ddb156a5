/*
 * Checks one piece of an answer by its memory seals, its text offsets and its place in the
 * sequence, where only the last check keeps state between calls.
 */
#include "platform/answer_piece.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vennic::platform {

std::optional<std::size_t> sealed_size(int fd) {
  constexpr int kNeeded = F_SEAL_SHRINK | F_SEAL_WRITE;
  const int seals = fd >= 0 ? fcntl(fd, F_GET_SEALS) : -1;
  struct stat st {};
  if (seals < 0 || (seals & kNeeded) != kNeeded || fstat(fd, &st) != 0 || st.st_size < 1) return std::nullopt;
  return static_cast<std::size_t>(st.st_size);
}

bool texts_fit(const char* bytes, std::size_t size, const std::uint64_t* ends, std::size_t count) {
  // An end of ~0 wraps to 0 here; the bounds test in the loop covers the remaining values before
  // bytes is indexed.
  if (count == 0 || ends[count - 1] + 1 != size) return false;
  std::uint64_t from = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // A text is at least one byte, before its NUL.
    if (ends[k] <= from || ends[k] >= size || bytes[ends[k]] != '\0') return false;
    // The next text starts after the NUL: with ends 3 and 9 it starts at 4.
    from = ends[k] + 1;
  }
  return true;
}

bool PieceOrder::accept(std::uint64_t number, std::string_view key, std::uint32_t index, bool last, std::size_t texts) {
  if (index == 0) {
    open_ = Open{number, std::string(key), 0};
  } else if (!open_ || open_->number != number || open_->key != key || open_->next != index) {
    open_.reset();
    return false;
  }
  // An answer of one text is that one text, in one piece.
  const bool fits = texts > 0 && (!key.empty() || (index == 0 && last && texts == 1));
  // Piece 0 has already opened its answer above, so a refused one must be closed here too.
  if (!fits || last) {
    open_.reset();
    return fits;
  }
  ++open_->next;
  return true;
}

}  // namespace vennic::platform
