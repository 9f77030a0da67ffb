// The interpreter's own memory: large blocks reuse the pages of freed ones,
// and the freed blocks kept for that are bounded and given back before any
// fresh mapping.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/machine/continuation.h"
#include "core/terms/cell.h"
#include "core/terms/tags.h"
#include "support/memory_regions.h"

namespace {

#ifdef VORN_SANITIZE
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer build takes large blocks from its allocator"
constexpr bool leaf_pools_used = false;  // leaves come from its allocator too
#else
#define SKIP_UNDER_SANITIZER() (void)0
constexpr bool leaf_pools_used = true;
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

// Leaves of one size freed while leaves of another are made (the odd
// numbers of a list freed while their squares, two sizes up, are made):
// the chunks of the first size, wholly free again, serve the second.
TEST(MemoryRegions, LeafChunksFreedByOnePoolServeAnother) {
  SKIP_UNDER_SANITIZER();
  std::vector<cell*> leaves;
  // Numeral leaves from `first` on, enough to fill `chunks` chunks of
  // blocks of block_size bytes.
  auto make = [&](int64_t chunks, size_t block_size, int64_t first) {
    int64_t n = chunks * static_cast<int64_t>(platform_chunk_size / block_size);
    for (int64_t i = 0; i < n; ++i) {
      leaves.push_back(cell_leaf_int(first + i));
      cell_retain(leaves.back());
    }
  };
  auto free_all = [&] {
    for (cell* c : leaves) cell_release(c);
    leaves.clear();
  };
  make(40, 24, 1000000);  // 7 digits: 24-byte blocks
  ASSERT_EQ(leaf_size(leaves.back()), 7);
  free_all();
  int64_t before = platform_memory_counted().chunks_cut;
  make(36, 32, 1000000000000);  // 13 digits: 32-byte blocks
  ASSERT_EQ(leaf_size(leaves.back()), 13);
  EXPECT_LE(platform_memory_counted().chunks_cut - before, 2);
  free_all();
}

// Blocks freed in full chunks of a pool, while the chunk the pool takes
// from has free blocks and while it is full: the freed blocks are made
// again before any other, and every leaf keeps its value.  Consecutive
// leaves lie in one chunk until it is full, so the chunk a leaf lies in
// shows when a chunk is full.
TEST(MemoryRegions, LeafPoolsReuseBlocksFreedInFullChunks) {
  SKIP_UNDER_SANITIZER();
  std::vector<cell*> leaves;
  auto make = [&] {
    leaves.push_back(cell_leaf_int(1000000 + static_cast<int64_t>(leaves.size())));  // 24-byte blocks
    cell_retain(leaves.back());
    return leaves.size() - 1;
  };
  auto chunk_of = [&](size_t i) { return reinterpret_cast<uintptr_t>(leaves[i]) / platform_chunk_size; };
  auto drop = [&](size_t i) {
    cell_release(leaves[i]);
    leaves[i] = nullptr;
  };
  // Two chunks filled one after the other, A and B, and a third begun.
  size_t last_a = 0, last_b = 0, first_c = 0;
  for (int ended = 0; ended < 3;) {
    size_t i = make();
    if (i > 0 && chunk_of(i) != chunk_of(i - 1)) {
      ++ended;
      if (ended == 2) last_a = i - 1;
      if (ended == 3) last_b = i - 1, first_c = i;
    }
  }
  const uintptr_t a = chunk_of(last_a), b = chunk_of(last_b), c = chunk_of(first_c);
  drop(last_a);  // while C has free blocks
  drop(last_b);
  size_t i = make();
  while (chunk_of(i) == c) i = make();
  size_t j = make();
  EXPECT_TRUE((chunk_of(i) == a && chunk_of(j) == b) || (chunk_of(i) == b && chunk_of(j) == a));
  // The chunk last filled comes first, full; Y is the other one.
  const uintptr_t y = chunk_of(j) == a ? b : a;
  drop(y == a ? last_a - 1 : last_b - 1);  // while the first chunk is full
  drop(y == a ? last_b - 1 : last_a - 1);  // and in that chunk, now second
  EXPECT_EQ(chunk_of(make()), y);
  EXPECT_NE(chunk_of(make()), y);
  for (int k = 0; k < 40000; ++k) make();
  for (size_t k = 0; k < leaves.size(); ++k) {
    if (!leaves[k]) continue;
    int64_t v = 0;
    EXPECT_TRUE(leaf_small_int(leaves[k], &v) && v == 1000000 + static_cast<int64_t>(k)) << k;
    drop(k);
  }
}

// Leaves of every pool's sizes (numerals, names and bracket texts of 1 to
// 40 bytes) made and freed in a random order, so that chunks fill, empty,
// leave their pools and come back: every leaf keeps its text, and once all
// are freed the same work again is served by the chunks given back.
TEST(MemoryRegions, LeafPoolsKeepEveryLeafThroughARandomMix) {
  uint64_t seed = 29;
  auto next = [&] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed >> 33;
  };
  struct made {
    cell* c;
    std::string text;
  };
  std::vector<made> alive;
  auto text_of = [](const cell* c) {
    str t = leaf_text(value_of(const_cast<cell*>(c)));
    return std::string(reinterpret_cast<const char*>(str_bytes(t)), static_cast<size_t>(str_len(t)));
  };
  auto drop = [&](size_t k) {
    EXPECT_EQ(text_of(alive[k].c), alive[k].text);
    cell_release(alive[k].c);
    alive[k] = alive.back();
    alive.pop_back();
  };
  auto round = [&] {
    for (int i = 0; i < 200000; ++i) {
      if (!alive.empty() && next() % 5 < 2) {
        drop(next() % alive.size());
        continue;
      }
      size_t n = 1 + next() % 40;
      std::string t;
      int kind = static_cast<int>(next() % 3);
      for (size_t j = 0; j < n; ++j) t += kind == 0 ? char('1' + next() % 9) : char('a' + next() % 26);
      if (kind == 2) t = "[" + t + "]";
      cell* c = cell_leaf_bytes(t.data(), static_cast<int64_t>(t.size()));
      cell_retain(c);
      alive.push_back({c, t});
    }
    while (!alive.empty()) drop(alive.size() - 1);
  };
  round();
  int64_t before = platform_memory_counted().chunks_cut;
  round();
  if (!leaf_pools_used) return;
  EXPECT_LE(platform_memory_counted().chunks_cut - before, 8);
}

// ---- room reserved ahead of need, under a limit on the address space --------

// The address space the process has mapped, from /proc/self/status.
size_t address_space_used() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  return 0;
}

// Maps blocks of a MiB, never touched, until the limit allows no more,
// then unmaps `left` of them: that much address space is left.
void fill_address_space(int left) {
  std::vector<void*> blocks;
  blocks.reserve(4096);  // no room to grow once the address space is full
  for (;;) {
    void* m = mmap(nullptr, mib, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) break;
    blocks.push_back(m);
  }
  for (int i = 0; i < left && !blocks.empty(); ++i) {
    munmap(blocks.back(), mib);
    blocks.pop_back();
  }
}

// Run in a child under a limit of 100 MiB more than it has mapped: each
// request below reserves room that does not fit, and takes the exact size
// instead.  Answers 0, or the number of the check that failed.
int room_gives_way() {
  rlimit lim{address_space_used() + 100 * mib, RLIM_INFINITY};
  if (lim.rlim_cur == 100 * mib || setrlimit(RLIMIT_AS, &lim) != 0) return 1;
  // A leaf of 64 MiB that asks for room for 256 MiB.
  const int64_t n = 64 * int64_t(mib);
  cell* c = cell_leaf_alloc_room(n, tags::bracket, 256 * int64_t(mib));
  if (leaf_room(c) <= n || leaf_room(c) >= 128 * int64_t(mib)) return 2;
  leaf_raw_bytes(c)[1] = ']';
  cell_retain(c);
  cell_release(c);
  // A growing leaf that must move to a new block for 64 MiB, asking for
  // room for 256 MiB.
  cell* small = cell_leaf_alloc(2, tags::bracket);
  cell* grown = cell_leaf_moved(small, 2, n + 1, 256 * int64_t(mib));
  if (grown == small || leaf_room(grown) <= n || leaf_room(grown) >= 128 * int64_t(mib)) return 6;
  for (cell* x : {small, grown}) {
    cell_retain(x);
    cell_release(x);
  }
  // A stack that cannot have 512 MiB, then a register stack of 64 MiB that
  // would double to 128 MiB.
  if (platform_stack_try_grow(nullptr, 0, 512 * mib)) return 3;
  {
    register_stack regs;
    size_t registers = (64 * mib) / sizeof(cell*) + 1;
    regs.resize(registers);
    if (regs.room < registers || regs.room >= 2 * registers - 2) return 4;
    regs[registers - 1] = nullptr;
    regs.shrink(0);
  }
  // A large block of 2 MiB, where 3 MiB are left: too little to align it
  // to a region as well.
  fill_address_space(3);
  void* p = platform_large_try_alloc(2 * mib);
  if (!p) return 5;
  std::memset(p, 1, 2 * mib);
  return 0;
}

TEST(MemoryRegions, RoomAheadOfNeedGivesWayUnderAnAddressSpaceLimit) {
  SKIP_UNDER_SANITIZER();
  EXPECT_EXIT(_exit(room_gives_way()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
