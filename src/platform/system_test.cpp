#include "platform/system.h"

#include <fstream>

#include <gtest/gtest.h>

#include "invoke.h"

namespace vennic::platform {
namespace {

TEST(GpuRenderNode, OnlyARenderNodeCounts) {
  testing::TempDir dir;
  const std::filesystem::path dri = dir.path();
  // A display controller without a render node (a virtual screen, a
  // server's display chip) and the symlink folders: drawing is in software.
  std::filesystem::create_directories(dri / "by-path");
  std::ofstream(dri / "card0").put('x');
  EXPECT_FALSE(has_gpu_render_node(dri));
  std::ofstream(dri / "renderD128").put('x');
  EXPECT_TRUE(has_gpu_render_node(dri));
  EXPECT_FALSE(has_gpu_render_node(dri / "missing"));
}

}  // namespace
}  // namespace vennic::platform
