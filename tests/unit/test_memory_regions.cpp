// The interpreter's own memory: large blocks reuse the pages of freed ones,
// and the freed blocks kept for that are bounded and given back before any
// fresh mapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/terms/cell.h"
#include "core/terms/tags.h"
#include "support/memory_regions.h"

namespace {

#ifdef VORN_SANITIZE
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer build takes large blocks from its allocator"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

constexpr size_t mib = size_t(1) << 20;

int64_t mappings() { return platform_memory_counted().mappings; }
size_t kept_bytes() { return platform_memory_counted().kept_bytes; }

// Writes every page of a block and checks its first and last bytes.
void fill_and_check(void* p, size_t n, unsigned char v) {
  auto* b = static_cast<unsigned char*>(p);
  for (size_t i = 0; i < n; i += 4096) b[i] = v;
  b[n - 1] = v;
  EXPECT_EQ(b[0], v);
  EXPECT_EQ(b[n - 1], v);
}

TEST(MemoryRegions, LargeBlocksMadeAgainReuseOneMapping) {
  SKIP_UNDER_SANITIZER();
  // Blocks that grow by a page, shrink, or keep their size: each is made
  // after the one before is freed, and all of them share one mapping.
  const size_t sizes[] = {3 * mib, 3 * mib + 4096, 3 * mib + 8192, 5 * mib, 2 * mib, 3 * mib + 100, 3 * mib + 100};
  int64_t before = mappings();
  for (int round = 0; round < 20; ++round) {
    for (size_t n : sizes) {
      void* p = platform_large_alloc(n);
      fill_and_check(p, n, static_cast<unsigned char>(round + 1));
      platform_large_free(p);
    }
  }
  EXPECT_LE(mappings() - before, 1);
}

TEST(MemoryRegions, BlocksAliveTogetherEachHaveTheirOwnPages) {
  std::vector<void*> blocks;
  for (int i = 0; i < 3; ++i) {
    blocks.push_back(platform_large_alloc(2 * mib + 10));
    std::memset(blocks.back(), i + 1, 2 * mib + 10);
  }
  for (int i = 0; i < 3; ++i) {
    auto* b = static_cast<unsigned char*>(blocks[i]);
    EXPECT_EQ(b[0], i + 1);
    EXPECT_EQ(b[2 * mib + 9], i + 1);
  }
  for (void* p : blocks) platform_large_free(p);
}

TEST(MemoryRegions, KeptBlocksAreBoundedInCountAndBytes) {
  SKIP_UNDER_SANITIZER();
  std::vector<void*> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(platform_large_alloc(3 * mib));
  for (void* p : blocks) platform_large_free(p);
  size_t one = 3 * mib + 4096;  // a block and its header, in whole pages
  EXPECT_GT(kept_bytes(), 0u);
  EXPECT_LE(kept_bytes(), 4 * one);
  // Twenty blocks of 10 MiB: the kept ones stay within 32 MiB.
  blocks.clear();
  for (int i = 0; i < 20; ++i) blocks.push_back(platform_large_alloc(10 * mib));
  for (void* p : blocks) platform_large_free(p);
  EXPECT_LE(kept_bytes(), 32 * mib);
}

TEST(MemoryRegions, AFreshMappingGivesTheKeptBlocksBack) {
  SKIP_UNDER_SANITIZER();
  platform_large_free(platform_large_alloc(3 * mib));
  ASSERT_GT(kept_bytes(), 0u);
  // A stack that becomes a mapping of regions.
  void* s = platform_stack_grow(nullptr, 0, platform_stack_mapped);
  EXPECT_EQ(kept_bytes(), 0u);
  fill_and_check(s, platform_stack_mapped, 7);
  platform_large_free(platform_large_alloc(3 * mib));
  ASSERT_GT(kept_bytes(), 0u);
  // The same stack grown by remapping.
  s = platform_stack_grow(s, platform_stack_mapped, 2 * platform_stack_mapped);
  EXPECT_EQ(kept_bytes(), 0u);
  EXPECT_EQ(static_cast<unsigned char*>(s)[platform_stack_mapped - 1], 7);
  platform_stack_free(s, 2 * platform_stack_mapped);
}

TEST(MemoryRegions, LargeLeavesMadeAgainReuseOneMapping) {
  SKIP_UNDER_SANITIZER();
  int64_t before = mappings();
  for (int i = 0; i < 50; ++i) {
    cell* c = cell_leaf_alloc(static_cast<int64_t>(3 * mib) + i * 1000, tags::bracket);
    leaf_raw_bytes(c)[1] = ']';
    cell_retain(c);
    cell_release(c);
  }
  EXPECT_LE(mappings() - before, 1);
}

}  // namespace
