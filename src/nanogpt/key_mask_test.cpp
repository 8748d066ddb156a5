#include "nanogpt/key_mask.h"

#include <gtest/gtest.h>

namespace vennic::nanogpt {
namespace {

TEST(KeyMask, BearerTokensAndRememberedKeysShowOnlyTheirLastFourCharacters) {
  EXPECT_EQ(authorization("  sk-remembered-key-wxyz \t").value, "Bearer sk-remembered-key-wxyz");
  (void)authorization("short");  // too short to be looked for alone
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"invalid key: Bearer sk-abc123", "invalid key: Bearer …c123"},
      {"bearer\tsk-abc123, BEARER  xy-987654", "bearer\t…c123, BEARER  …7654"},
      {R"(raw: {"auth":"Bearer sk-abc123"})", R"(raw: {"auth":"Bearer …c123"})"},
      {"Bearer abcd and Bearer ключ-ёжик", "Bearer … and Bearer …ёжик"},
      {"the key sk-remembered-key-wxyz is unknown", "the key …wxyz is unknown"},
      {"sk-remembered-key-wxyzsk-remembered-key-wxyz", "…wxyz…wxyz"},
      // Left alone: no token after it, no space after it, a short key standing alone.
      {"Bearer <token> required", "Bearer <token> required"},
      {"Bearers short", "Bearers short"},
      {"Bearer", "Bearer"},
      // Masking a masked text changes nothing.
      {"invalid key: Bearer …c123", "invalid key: Bearer …c123"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_key(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vennic::nanogpt
