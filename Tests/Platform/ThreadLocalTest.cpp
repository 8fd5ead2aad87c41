// Under ThreadSanitizer, the first use of a thread-local block of a library that was loaded at run time must not be
// taken for a range of memory that it is not.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kBlockBytes = 48; ///< That of ThreadLocal.cpp.
constexpr uintptr_t kPageBytes = 4096;
/// Where a block begins that ThreadSanitizer may take for one that has its start and size in the two words before.
constexpr uintptr_t kHeaderBytes = 2 * sizeof(uintptr_t);
constexpr size_t kMaxBlocks = 1 << 20;

TEST(ThreadLocal, TheFirstUseOfALibrarysBlockIsNotMisjudged)
{
    void* library = dlopen(THREAD_LOCAL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto countUse = reinterpret_cast<int (*)()>(dlsym(library, "CountUse"));
    ASSERT_NE(countUse, nullptr);

    // A block as large as the library's that begins just after such a header, and the block before it, which holds it.
    // Kept in one allocation of another size, which does not come between the blocks.
    std::vector<uintptr_t> blocks;
    blocks.reserve(kMaxBlocks);
    const auto has = [&](uintptr_t block) { return std::find(blocks.begin(), blocks.end(), block) != blocks.end(); };
    const auto isChosen = [&](uintptr_t block) {
        return block % kPageBytes == kHeaderBytes && has(block) && has(block - kBlockBytes);
    };
    uintptr_t chosen = 0;
    while (chosen == 0 && blocks.size() < kMaxBlocks) {
        const auto block = reinterpret_cast<uintptr_t>(std::malloc(kBlockBytes));
        blocks.push_back(block);
        for (const uintptr_t candidate : {block, block + kBlockBytes}) {
            if (isChosen(candidate))
                chosen = candidate;
        }
    }
    ASSERT_NE(chosen, 0u) << "The allocator never gave such a block.";

    // What a heap once held: an address where a size would be, and a small number where a start would be. Read as a
    // range, it reaches from low memory into the heap.
    auto* const header = reinterpret_cast<uintptr_t*>(chosen - kHeaderBytes);
    header[0] = chosen;
    header[1] = kPageBytes * 16;
    // The next block of that size, the library's, is the one just given back.
    blocks.erase(std::find(blocks.begin(), blocks.end(), chosen));
    std::free(reinterpret_cast<void*>(chosen));
    EXPECT_EQ(countUse(), 1);

    for (const uintptr_t block : blocks)
        std::free(reinterpret_cast<void*>(block));
    dlclose(library);
}

} // namespace
