/*
 * Exercises the three checks on answer pieces separately, mostly through tables whose rows state
 * the input and the expected verdict. The layout test varies the offsets over one fixed buffer,
 * the order test feeds sequences of pieces to a fresh PieceOrder, and the seal test builds real
 * memfd files. The last two therefore depend on state: an open answer, and the seals the kernel
 * holds.
 */
#include "platform/answer_piece.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vennic::platform {
namespace {

TEST(AnswerPiece, TextsFitOnlyBackToBackOnTheirNuls) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the literal. The texts start at 0, 4 and 10, their NULs lie
  // at 3, 9 and 12, and the size is 13, so {3, 9, 12} is the full layout.
  const std::string bytes = "[1]\0[2,3]\0{}\0"s;
  struct Case {
    std::vector<std::uint64_t> ends;
    bool fits;
  };
  const Case cases[] = {
      {{3, 9, 12}, true},
      {{12}, true},  // one text holding NULs of its own: it reads shorter, as no answer
      {{}, false},
      {{3, 9}, false},         // bytes after the last text
      {{3, 9, 13}, false},     // beyond the memory
      {{3, 8, 12}, false},     // not on a NUL
      {{9, 3, 12}, false},     // out of order
      {{3, 3, 9, 12}, false},  // the same end twice
      {{3, 4, 9, 12}, false},  // an empty text
      {{0, 3, 9, 12}, false},  // an empty first text
      {{~0ULL}, false},        // an end that wraps around
  };
  const std::string nul_first = "\0[1]\0"s;
  // Both offsets lie on NULs and the last one is on the last byte, so only the rule against empty
  // texts can refuse this. In the table's {0, 3, 9, 12} offset 0 holds '[' and would fail on that
  // as well.
  EXPECT_FALSE(texts_fit(nul_first.data(), nul_first.size(), std::vector<std::uint64_t>{0, 4}.data(), 2));
  for (const Case& c : cases) {
    std::string shown;
    for (const auto e : c.ends) shown += std::to_string(e) + " ";
    EXPECT_EQ(texts_fit(bytes.data(), bytes.size(), c.ends.data(), c.ends.size()), c.fits) << shown;
  }
}

TEST(AnswerPiece, PiecesComeInOrderUnderOneAnswer) {
  struct Piece {
    std::uint64_t number;
    const char* key;
    std::uint32_t index;
    bool last;
    std::size_t texts;
    bool accepted;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"one text", {{1, "", 0, true, 1, true}}},
      {"three pieces", {{1, "ok", 0, false, 3, true}, {1, "ok", 1, false, 2, true}, {1, "ok", 2, true, 1, true}}},
      {"a keyed answer in one piece", {{1, "ok", 0, true, 4, true}}},
      {"a piece after the last", {{1, "ok", 0, true, 2, true}, {1, "ok", 1, true, 1, false}}},
      {"a piece skipped", {{1, "ok", 0, false, 2, true}, {1, "ok", 2, true, 1, false}}},
      {"piece 0 again begins anew",
       {{1, "ok", 0, false, 2, true}, {1, "ok", 0, false, 2, true}, {1, "ok", 1, true, 1, true}}},
      {"another answer's piece",
       {{1, "ok", 0, false, 2, true}, {2, "ok", 1, false, 1, false}, {1, "ok", 1, true, 1, false}}},
      {"another key", {{1, "ok", 0, false, 2, true}, {1, "no", 1, true, 1, false}}},
      {"no first piece", {{1, "ok", 1, true, 1, false}}},
      {"a piece without texts", {{1, "ok", 0, false, 2, true}, {1, "ok", 1, true, 0, false}}},
      {"a keyless answer of two texts", {{1, "", 0, true, 2, false}}},
      {"a keyless answer in pieces", {{1, "", 0, false, 1, false}, {1, "", 1, true, 1, false}}},
      // A new answer drops an unfinished one, whose later pieces are refused.
      {"a new answer midway", {{1, "ok", 0, false, 2, true}, {2, "", 0, true, 1, true}, {1, "ok", 1, true, 1, false}}},
  };
  for (const Case& c : cases) {
    // A fresh object for each case keeps an answer left open by one row from deciding the next.
    PieceOrder order;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const Piece& p = c.pieces[i];
      EXPECT_EQ(order.accept(p.number, p.key, p.index, p.last, p.texts), p.accepted) << c.what << ", piece " << i;
    }
    // Each row ends with an accepted last piece or a refused one, and both must leave no answer
    // open.
    EXPECT_FALSE(order.is_open()) << c.what;
  }
  PieceOrder order;
  ASSERT_TRUE(order.accept(1, "ok", 0, false, 1));
  order.close();
  // Piece 1 would have been accepted without the close, as number, key and index all continue the
  // open answer.
  EXPECT_FALSE(order.accept(1, "ok", 1, true, 1));
}

TEST(AnswerPiece, OnlySealedMemoryIsRead) {
  const auto memory = [](const std::string& bytes, int seals) {
    // Without MFD_ALLOW_SEALING the kernel refuses to add seals. The caller owns the returned
    // descriptor and closes it.
    const int fd = memfd_create("answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Seals come after the write, because F_SEAL_WRITE would make the write fail.
    if (seals != 0) EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
    return fd;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int seals;
    bool read;
  };
  // The explicit length 4 keeps the closing NUL in the string; without it the constructor would
  // stop at that NUL and hold 3 bytes. Each refused row that has bytes lacks at least one of the
  // two required seals, while the empty one has them all and fails on its size.
  const Case cases[] = {
      {"sealed", std::string("[1]\0", 4), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL, true},
      {"without growing sealed", std::string("[1]\0", 4), F_SEAL_SHRINK | F_SEAL_WRITE, true},
      {"not sealed", std::string("[1]\0", 4), 0, false},
      {"writable", std::string("[1]\0", 4), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL, false},
      {"shrinkable", std::string("[1]\0", 4), F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL, false},
      {"empty", std::string(), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL, false},
  };
  for (const Case& c : cases) {
    const int fd = memory(c.bytes, c.seals);
    const auto size = sealed_size(fd);
    EXPECT_EQ(size.has_value(), c.read) << c.what;
    if (size) EXPECT_EQ(*size, c.bytes.size()) << c.what;
    close(fd);
  }
  // A file that cannot be sealed at all, and no file.
  const int plain = memfd_create("answer", MFD_CLOEXEC);
  // The literal "[1]" occupies 4 bytes with its NUL, so the content is the same as in the accepted
  // cases and only the seals differ.
  ASSERT_EQ(write(plain, "[1]", 4), 4);
  EXPECT_FALSE(sealed_size(plain).has_value());
  close(plain);
  EXPECT_FALSE(sealed_size(-1).has_value());
}

}  // namespace
}  // namespace vennic::platform
