// The block cache: replacement order, slots, boundaries, failure paths, and
// DOS memory blocks underneath.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "rig.h"

namespace {

namespace fs = std::filesystem;

// Distinct bytes per stretch, so a byte served from the wrong stretch shows.
uint8_t StorePattern(int32_t i) { return uint8_t(i * 7 + i / qv::CacheBlockSize * 13 + 1); }

// Fixture that gives each test its own rig and short names into it. It leaves SetUpCache to the
// tests, because the block count and the arena size at that moment are what many of them vary.
class StoreCacheTest : public ::testing::Test {
 protected:
  // Writes a host file of n pattern bytes and gives its DOS path.
  std::string MakeFile(const std::string& name, int32_t n, uint8_t salt = 0) {
    std::vector<char> bytes(static_cast<size_t>(n));
    // The salt flips the same bits in each byte, so two files with different salts differ at every
    // offset and a byte shows which document it came from. Salt 0 leaves the plain pattern.
    for (int32_t i = 0; i < n; i++) bytes[size_t(i)] = char(StorePattern(i) ^ salt);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is given out.
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), n);
    return pc.DosFormOf((dir / name).string());
  }
  // Block number holding the stretch that starts at base for handle, or -1.
  int BlockOf(int16_t h, int32_t base) const {
    // Owner and base must both match, since two documents can each hold a stretch with the same
    // base. Entries from BlockCount on are not searched.
    for (int i = 0; i < v.cache.BlockCount; i++)
      if (v.cache.blocks[i].owner == h && v.cache.blocks[i].base == base) return i;
    return -1;
  }

  // Members are initialised in the order they are declared, so rig has to stay first: the
  // references and dir below are taken from it.
  qvtest::Rig rig;
  qvtest::RigBackend& backend = rig.backend;
  qv::Machine& pc = rig.pc;
  qv::Viewer& v = rig.v;
  const fs::path dir{rig.dir};
};

TEST_F(StoreCacheTest, AllocRoundsUpToParagraphsAndFailsToFFFF) {
  struct Case {
    uint16_t bytes;
    uint32_t taken;
  };
  // 60100 is 3756 paragraphs of 16 bytes and 4 bytes over, so 3757 are taken, or 60112 bytes.
  // 16384 divides evenly and stays as it is, and a single byte costs a whole paragraph.
  for (Case c : {Case{60100, 60112}, Case{16384, 16384}, Case{1, 16}}) {
    uint32_t before = pc.FreeArenaBytes();
    qv::FarPtr p;
    ASSERT_TRUE(qv::AllocDosBlock(pc, p, c.bytes));
    EXPECT_NE(p.seg, 0);
    EXPECT_EQ(p.off, 0);
    EXPECT_EQ(before - pc.FreeArenaBytes(), c.taken) << c.bytes;
    qv::FreeDosBlock(pc, p);
    EXPECT_EQ(pc.FreeArenaBytes(), before);
  }
  pc.SetArenaBytes(1000);
  // Starts with non-zero fields, so the checks below show that a failed allocation overwrites both
  // the segment and the offset.
  qv::FarPtr p{0x1234, 5};
  EXPECT_FALSE(qv::AllocDosBlock(pc, p, 16384));
  EXPECT_EQ(p.seg, 0xFFFF);
  EXPECT_EQ(p.off, 0);
  // The pointer of a failed allocation is not null, so IsNull cannot detect the failure; the
  // returned bool does.
  EXPECT_FALSE(p.IsNull());
  qv::FreeDosBlock(pc, p);  // a refusal has no effect
}

TEST_F(StoreCacheTest, SetUpCutsToEightAndIgnoresSecondCall) {
  qv::SetUpCache(v, 12);
  EXPECT_EQ(v.cache.BlockCount, 8);
  uint32_t freeAfter = pc.FreeArenaBytes();
  // Asks for a different count than the first call, so a set-up that ran again would show in
  // BlockCount or in the free arena.
  qv::SetUpCache(v, 2);
  EXPECT_EQ(v.cache.BlockCount, 8);
  EXPECT_EQ(pc.FreeArenaBytes(), freeAfter);
  for (const auto& b : v.cache.blocks) {
    EXPECT_EQ(b.owner, -1);
    EXPECT_EQ(b.base, qv::NoBlockBase);
    // Each block's bytes must point at the start of its own DOS segment, so loads and reads work
    // on arena memory.
    EXPECT_EQ(b.bytes, pc.At(b.buffer.seg, 0));
  }
  qv::TearDownCache(v);
  // The second call must find nothing to free: the arena gains exactly 8 * 16384 bytes over both
  // calls.
  qv::TearDownCache(v);
  EXPECT_EQ(pc.FreeArenaBytes(), freeAfter + 8 * 16384);
  for (const auto& b : v.cache.blocks) EXPECT_TRUE(b.buffer.IsNull());
}

TEST_F(StoreCacheTest, FewerBlocksWhenMemoryIsShort) {
  // Room for three blocks; the 100 bytes left over cannot hold a fourth, so set-up keeps what it
  // got instead of giving up.
  pc.SetArenaBytes(3 * 16384 + 100);
  qv::SetUpCache(v, 4);
  EXPECT_EQ(v.cache.BlockCount, 3);
  EXPECT_FALSE(v.cache.blocks[2].buffer.IsNull());
  EXPECT_TRUE(v.cache.blocks[3].buffer.IsNull());
  std::string path = MakeFile("five.bin", 5 * 16384);
  int16_t h = qv::OpenDocument(v, path);
  ASSERT_EQ(h, 0);
  // Five stretches pass through three blocks, so the later ones must replace earlier ones and
  // still give the right bytes.
  for (int32_t i = 0; i < 5 * 16384; i += 997) ASSERT_EQ(qv::ReadDocByte(v, h, i), StorePattern(i)) << i;
}

TEST_F(StoreCacheTest, NoBlockAtAllReadsStraightFromTheFile) {
  // Less than one block of 16384 bytes, so the very first allocation fails and the cache has no
  // blocks.
  pc.SetArenaBytes(16000);
  qv::SetUpCache(v, 4);
  ASSERT_EQ(v.cache.BlockCount, 0);
  std::string path = MakeFile("small.bin", 40000);
  int16_t h = qv::OpenDocument(v, path);
  ASSERT_EQ(h, 0);
  // Covers both ends of the file and both sides of the first stretch boundary, where a direct read
  // has no block to lean on.
  for (int32_t i : {0, 1, 16383, 16384, 39999}) EXPECT_EQ(qv::ReadDocByte(v, h, i), StorePattern(i)) << i;
  EXPECT_EQ(qv::ReadDocByte(v, h, 40000), -1);
  EXPECT_EQ(qv::ReadDocByte(v, h, -1), -1);
  for (const auto& b : v.cache.blocks) EXPECT_EQ(b.owner, -1);
}

TEST_F(StoreCacheTest, DocumentLeftOpenOverATearDownIsReadFromItsFile) {
  qv::SetUpCache(v, 4);
  int16_t h = qv::OpenDocument(v, MakeFile("open.bin", 20000));
  // Loads the stretch before the tear-down, so a block wrongly kept would have this very byte to
  // serve.
  EXPECT_EQ(qv::ReadDocByte(v, h, 10), StorePattern(10));
  qv::TearDownCache(v);
  // The freed blocks are no longer the cache's: nothing is served from them.
  for (const auto& b : v.cache.blocks) EXPECT_EQ(b.valid, 0);
  EXPECT_EQ(qv::ReadDocByte(v, h, 10), StorePattern(10));
  EXPECT_EQ(qv::ReadDocByte(v, h, 19999), StorePattern(19999));
  EXPECT_EQ(qv::ReadDocByte(v, h, 20000), -1);
  qv::CloseDocument(v, h);
}

TEST_F(StoreCacheTest, BoundariesOfAnExactBlock) {
  qv::SetUpCache(v, 4);
  // An empty document still takes a slot, which is why the next one opened gets handle 1.
  int16_t empty = qv::OpenDocument(v, MakeFile("empty.bin", 0));
  ASSERT_EQ(empty, 0);
  EXPECT_EQ(qv::DocumentSize(v, empty), 0);
  EXPECT_EQ(qv::ReadDocByte(v, empty, 0), -1);
  EXPECT_EQ(qv::ReadDocByte(v, empty, -1), -1);

  int16_t h = qv::OpenDocument(v, MakeFile("exact.bin", 16384));
  ASSERT_EQ(h, 1);
  EXPECT_EQ(qv::DocumentSize(v, h), 16384);
  EXPECT_EQ(qv::ReadDocByte(v, h, -1), -1);
  EXPECT_EQ(qv::ReadDocByte(v, h, 16383), StorePattern(16383));
  // The first load goes to the highest block, 3 of 0 to 3. The reads of the empty document before
  // it used up no block.
  EXPECT_EQ(BlockOf(h, 0), 3);
  int16_t current = v.cache.CurrentBlock;
  // The first position past the end. It starts a new stretch, so without a check against the size
  // it would cost a load and push out a block.
  EXPECT_EQ(qv::ReadDocByte(v, h, 16384), -1);
  EXPECT_EQ(qv::ReadDocByte(v, h, INT32_MAX), -1);
  EXPECT_EQ(qv::ReadDocByte(v, h, INT32_MIN), -1);
  // no load happened: still one block in use, nothing moved
  EXPECT_EQ(v.cache.CurrentBlock, current);
  for (int i = 0; i < 3; i++) EXPECT_EQ(v.cache.blocks[i].owner, -1);
  EXPECT_EQ(qv::ReadDocByte(v, h, 0), StorePattern(0));
}

TEST_F(StoreCacheTest, BlocksAreReusedInDecreasingOrder) {
  qv::SetUpCache(v, 4);
  int16_t h = qv::OpenDocument(v, MakeFile("five.bin", 5 * 16384));
  ASSERT_EQ(h, 0);
  // Loads go from the highest block down to 0 and then wrap, so stretch 4 lands in block 3 and
  // replaces stretch 0.
  const int expected[] = {3, 2, 1, 0, 3};
  for (int s = 0; s < 5; s++) {
    for (int32_t i = s * 16384; i < (s + 1) * 16384; i++) ASSERT_EQ(qv::ReadDocByte(v, h, i), StorePattern(i));
    EXPECT_EQ(BlockOf(h, s * 16384), expected[s]) << "stretch " << s;
    EXPECT_EQ(v.cache.CurrentBlock, expected[s]);
  }
  EXPECT_EQ(BlockOf(h, 0), -1);  // stretch 0 was the one loaded longest ago
}

TEST_F(StoreCacheTest, HitMovesTheNextVictimBelowIt) {
  qv::SetUpCache(v, 4);
  int16_t h = qv::OpenDocument(v, MakeFile("five.bin", 5 * 16384));
  EXPECT_EQ(qv::ReadDocByte(v, h, 0), StorePattern(0));          // stretch 0 -> block 3
  EXPECT_EQ(qv::ReadDocByte(v, h, 16384), StorePattern(16384));  // stretch 1 -> block 2
  // The hit makes block 3 current again. The next load takes the block below it, 2, although
  // blocks 0 and 1 have not been filled yet: the victim follows from the current block, not from
  // age or emptiness.
  EXPECT_EQ(qv::ReadDocByte(v, h, 5), StorePattern(5));          // hit in block 3
  EXPECT_EQ(v.cache.CurrentBlock, 3);
  EXPECT_EQ(qv::ReadDocByte(v, h, 2 * 16384), StorePattern(2 * 16384));
  EXPECT_EQ(BlockOf(h, 2 * 16384), 2);  // stretch 1 gave way
  EXPECT_EQ(BlockOf(h, 16384), -1);
  EXPECT_EQ(BlockOf(h, 0), 3);
}

TEST_F(StoreCacheTest, StraightReadLoadsEachStretchOnce) {
  qv::SetUpCache(v, 4);
  // 64 whole stretches and 1000 bytes of a 65th, far more than four blocks can hold.
  const int32_t size = 64 * 16384 + 1000;
  int16_t h = qv::OpenDocument(v, MakeFile("big.bin", size));
  ASSERT_EQ(h, 0);
  // A load is the only thing that changes a block's base.
  std::array<int32_t, qv::CacheBlockLimit> seen{};
  // Starts from the bases left by set-up, so the empty state is not counted as a load.
  for (int i = 0; i < qv::CacheBlockLimit; i++) seen[size_t(i)] = v.cache.blocks[size_t(i)].base;
  int loads = 0;
  for (int32_t i = 0; i < size; i++) {
    ASSERT_EQ(qv::ReadDocByte(v, h, i), StorePattern(i)) << i;
    // Looks after each single byte, so two loads into one block cannot pass as one.
    for (int k = 0; k < v.cache.BlockCount; k++) {
      if (v.cache.blocks[size_t(k)].base != seen[size_t(k)]) {
        seen[size_t(k)] = v.cache.blocks[size_t(k)].base;
        ++loads;
      }
    }
  }
  EXPECT_EQ(loads, 65);
}

TEST_F(StoreCacheTest, TenSlotsThenTooManyAndReuseOfTheLowest) {
  qv::SetUpCache(v, 4);
  std::vector<std::string> paths;
  // Salts 0 to 10 tell the files apart. Byte 7 of the pattern is 50, so it reads as 49 in f3 and
  // as 56 in f10.
  for (int i = 0; i < 11; i++) paths.push_back(MakeFile("f" + std::to_string(i) + ".bin", 100, uint8_t(i)));
  for (int i = 0; i < 10; i++) EXPECT_EQ(qv::OpenDocument(v, paths[size_t(i)]), i);
  // With all ten slots taken, the eleventh open is refused with -4.
  EXPECT_EQ(qv::OpenDocument(v, paths[10]), -4);
  EXPECT_EQ(qv::ReadDocByte(v, 3, 7), StorePattern(7) ^ 3);
  qv::CloseDocument(v, 3);
  EXPECT_EQ(qv::ReadDocByte(v, 3, 7), -1);
  EXPECT_EQ(qv::DocumentSize(v, 3), 0);
  // Slot 3 is the one slot free now, so the handle number comes back for a different document.
  EXPECT_EQ(qv::OpenDocument(v, paths[10]), 3);
  // the new document in slot 3 never sees the bytes of the old one
  EXPECT_EQ(qv::ReadDocByte(v, 3, 7), StorePattern(7) ^ 10);
  for (int i = 0; i < 10; i++) qv::CloseDocument(v, int16_t(i));
}

TEST_F(StoreCacheTest, FailedOpensAndBadHandles) {
  // Before the first set-up no slot is free.
  std::string path = MakeFile("a.bin", 10);
  EXPECT_LT(qv::OpenDocument(v, path), 0);
  qv::SetUpCache(v, 4);
  // A missing file in an existing directory gives -2, a missing directory gives -3.
  EXPECT_EQ(qv::OpenDocument(v, pc.DosFormOf((dir / "missing.htm").string())), -2);
  EXPECT_EQ(qv::OpenDocument(v, pc.DosFormOf((dir / "nodir" / "x.htm").string())), -3);
  // Handle 0 is within range but not open, as the opens above failed; 10 is one past the last
  // slot. Reading, closing and sizing must all tolerate them.
  for (int16_t bad : {int16_t(-2), int16_t(-1), int16_t(0), int16_t(10), int16_t(32767)}) {
    EXPECT_EQ(qv::ReadDocByte(v, bad, 0), -1) << bad;
    qv::CloseDocument(v, bad);
    EXPECT_EQ(qv::DocumentSize(v, bad), 0);
  }
  EXPECT_EQ(qv::OpenDocument(v, path), 0);  // the failed opens kept the slots free
}

TEST_F(StoreCacheTest, ShrunkOrVanishedDocumentGivesDeliveredBytesOnly) {
  qv::SetUpCache(v, 4);
  std::string path = MakeFile("shrink.bin", 40000);
  int16_t h = qv::OpenDocument(v, path);
  ASSERT_EQ(h, 0);
  EXPECT_EQ(qv::DocumentSize(v, h), 40000);
  fs::resize_file(dir / "shrink.bin", 20000);
  // Loads the stretch from 16384, of which the file now delivers 20000 - 16384 = 3616 bytes.
  // Position 20000 lies in the same block just past them, and 32768 begins a stretch that delivers
  // nothing.
  EXPECT_EQ(qv::ReadDocByte(v, h, 19999), StorePattern(19999));
  EXPECT_EQ(qv::ReadDocByte(v, h, 20000), -1);
  EXPECT_EQ(qv::ReadDocByte(v, h, 32768), -1);
  EXPECT_EQ(qv::ReadDocByte(v, h, 39999), -1);
  EXPECT_EQ(qv::ReadDocByte(v, h, 100), StorePattern(100));
  // a file cut to nothing and removed while open: every byte not yet held is -1
  int16_t g = qv::OpenDocument(v, MakeFile("gone.bin", 50000));
  // Emptied before the first read, so no block holds its bytes, and before the removal, since on
  // POSIX systems a removed file stays readable through a handle already open.
  fs::resize_file(dir / "gone.bin", 0);
  fs::remove(dir / "gone.bin");
  for (int32_t i : {0, 16384, 49999}) EXPECT_EQ(qv::ReadDocByte(v, g, i), -1) << i;
  qv::CloseDocument(v, g);
  qv::CloseDocument(v, h);
}

TEST_F(StoreCacheTest, OtherDocumentsBytesNeverLeakIntoAShortBlock) {
  // One block, so both documents have to load into the same buffer.
  qv::SetUpCache(v, 1);
  int16_t big = qv::OpenDocument(v, MakeFile("big.bin", 16384, 0x55));
  EXPECT_EQ(qv::ReadDocByte(v, big, 16000), StorePattern(16000) ^ 0x55);
  int16_t small = qv::OpenDocument(v, MakeFile("small.bin", 16384));
  // Cut after the open and before the first read: position 16000 was inside the document when it
  // was opened, but the load delivers 10 bytes.
  fs::resize_file(dir / "small.bin", 10);
  EXPECT_EQ(qv::ReadDocByte(v, small, 9), StorePattern(9));
  // the single block now holds 10 bytes of small.bin and the rest of big.bin
  EXPECT_EQ(qv::ReadDocByte(v, small, 16000), -1);
  EXPECT_EQ(qv::ReadDocByte(v, small, 10), -1);
  EXPECT_EQ(qv::ReadDocByte(v, big, 16000), StorePattern(16000) ^ 0x55);
}

TEST_F(StoreCacheTest, CloseEmptiesItsBlocksAndTearDownFreesThem) {
  uint32_t before = pc.FreeArenaBytes();
  qv::SetUpCache(v, 4);
  int16_t a = qv::OpenDocument(v, MakeFile("a.bin", 3 * 16384, 1));
  int16_t b = qv::OpenDocument(v, MakeFile("b.bin", 100, 2));
  EXPECT_EQ(qv::ReadDocByte(v, a, 0), StorePattern(0) ^ 1);
  EXPECT_EQ(qv::ReadDocByte(v, b, 0), StorePattern(0) ^ 2);
  // The loads so far put a's first stretch in block 3, b in block 2 and a's second stretch in
  // block 1.
  EXPECT_EQ(qv::ReadDocByte(v, a, 16384), StorePattern(16384) ^ 1);
  int16_t current = v.cache.CurrentBlock;
  qv::CloseDocument(v, a);
  // Closing empties the document's blocks without moving the current block, so the replacement
  // order goes on from where it was.
  EXPECT_EQ(v.cache.CurrentBlock, current);
  int owned = 0;
  for (const auto& blk : v.cache.blocks) {
    EXPECT_NE(blk.owner, a);
    if (blk.owner == b) ++owned;
    if (blk.owner == -1) {
      EXPECT_EQ(blk.base, qv::NoBlockBase);
    }
  }
  EXPECT_EQ(owned, 1);
  EXPECT_EQ(qv::ReadDocByte(v, b, 99), StorePattern(99) ^ 2);
  qv::CloseDocument(v, b);
  qv::TearDownCache(v);
  EXPECT_EQ(pc.FreeArenaBytes(), before);
  // set up again (as around a child program): all slots free, blocks empty
  qv::SetUpCache(v, 4);
  EXPECT_EQ(v.cache.BlockCount, 4);
  EXPECT_EQ(qv::OpenDocument(v, pc.DosFormOf((dir / "a.bin").string())), 0);
  // Position 16385 lies in the second stretch, so the new cache has to load from the file past its
  // first block.
  EXPECT_EQ(qv::ReadDocByte(v, 0, 16385), StorePattern(16385) ^ 1);
}

}  // namespace
