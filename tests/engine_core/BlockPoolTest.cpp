// The block pool behind actions: blocks hold their own bytes, lie in the order asked for,
// and slabs go back to the heap once their blocks are freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "HeadlessDriver.h"
#include "core/BlockPool.h"

using namespace engine;

namespace {

struct Held {
    void* block;
    size_t bytes;
    uint8_t mark;
};

}  // namespace

TEST(BlockPool, EveryBlockKeepsItsOwnBytesAcrossSizesAndReuse) {
    // Mixed sizes, some freed and asked for again between: a block overlapping another, or
    // a slab handed out twice, shows as a wrong byte.
    std::vector<Held> held;
    const size_t sizes[] = {1, 8, 16, 17, 40, 48, 64, 80, 100, 128, 200, 256, 300, 511, 512, 513, 1000};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const size_t bytes = sizes[static_cast<size_t>(i) % (sizeof sizes / sizeof sizes[0])];
            const auto mark = static_cast<uint8_t>(i * 7 + round);
            void* b = BlockPool::allocate(bytes);
            std::memset(b, mark, bytes);
            held.push_back({b, bytes, mark});
        }
        // Free every third one: their blocks come back in the next round.
        std::vector<Held> kept;
        for (size_t i = 0; i < held.size(); ++i) {
            if (i % 3 == 0) BlockPool::deallocate(held[i].block, held[i].bytes);
            else kept.push_back(held[i]);
        }
        held.swap(kept);
    }
    for (const Held& h : held) {
        const auto* p = static_cast<const uint8_t*>(h.block);
        for (size_t k = 0; k < h.bytes; ++k) ASSERT_EQ(p[k], h.mark) << h.bytes << "-byte block, byte " << k;
    }
    for (const Held& h : held) BlockPool::deallocate(h.block, h.bytes);
}

TEST(BlockPool, BlocksAskedForInTurnLieInTurnAndSlabsGoBackWhenFreed) {
    // Sizes no action and no other case here uses: freed blocks are handed out again
    // first, so a size that had some freed would not start in turn.
    const size_t before = BlockPool::slabCount();
    for (size_t bytes : {90u, 150u, 230u}) {
        const size_t stride = (bytes + 15) / 16 * 16;
        std::vector<void*> blocks;
        for (int i = 0; i < 5000; ++i) blocks.push_back(BlockPool::allocate(bytes));
        // Most neighbours are one stride apart (a new slab breaks the run now and then).
        size_t inTurn = 0;
        for (size_t i = 1; i < blocks.size(); ++i)
            if (static_cast<char*>(blocks[i]) - static_cast<char*>(blocks[i - 1]) == static_cast<long>(stride)) ++inTurn;
        EXPECT_GT(inTurn, blocks.size() * 95 / 100) << bytes << "-byte blocks";
        EXPECT_GT(BlockPool::slabCount(), before + 1);
        for (void* b : blocks) BlockPool::deallocate(b, bytes);
    }
    // Each size may keep one slab for its next blocks; the rest went back.
    EXPECT_LE(BlockPool::slabCount(), before + 3);
}

TEST(BlockPool, RoundsOfNodesRunningActionsLeaveNoSlabsBehind) {
    HeadlessDriver driver;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    driver.step();
    auto round = [&] {
        Node* layer = Node::create();
        scene->addChild(layer);
        for (int i = 0; i < 3000; ++i) {
            Node* node = Node::create();
            layer->addChild(node);
            node->runAction(RepeatForever::create(
                Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), MoveBy::create(0.5f, Vec2(-10, 0)))));
            node->runAction(RepeatForever::create(RotateBy::create(1.f, 90.f)));
        }
        driver.step(3);
        layer->removeFromParent();
        driver.step(2);
    };
    round();
    const size_t afterFirst = BlockPool::slabCount();
    for (int i = 0; i < 5; ++i) round();
    EXPECT_EQ(BlockPool::slabCount(), afterFirst);
}
