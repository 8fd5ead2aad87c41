/*
 * Runs a kernel launch on one or more host threads. Each thread has a BlockRunner with registers,
 * shared and local memory of its own, and draws block numbers from the common Grid. For a block,
 * the runner starts its warps in turn, each until its lanes have ended or wait at a barrier, and
 * then resumes the waiting lanes behind that barrier. Lanes of a warp that part at a branch become
 * separate paths, which merge where they reach the same instruction. A Fault becomes a BlockFault
 * with its place in words, which Grid keeps for Execute to return.
 */
#include "PTX/Executor.h"

#include "PTX/Warp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace Simulation::PTX {
namespace {

// The first axis runs fastest: index 7 in a size of 4, 3, 2 is (3, 1, 0).
Dimensions Position(uint64_t index, const Dimensions& size)
{
    return {static_cast<uint32_t>(index % size[0]), static_cast<uint32_t>(index / size[0] % size[1]),
            static_cast<uint32_t>(index / size[0] / size[1])};
}

std::string ToText(const Dimensions& position)
{
    return '(' + std::to_string(position[0]) + ", " + std::to_string(position[1]) + ", " + std::to_string(position[2]) +
           ')';
}

// Far apart, so that an access beyond one variable never lands in another.
uint64_t KernelVariableAddress(size_t index)
{
    // PrepareRegisters and PrepareVariables both derive addresses from the variable's index here,
    // so the two agree.
    return kKernelAddressBase + (uint64_t{index} << 40);
}

// Lanes of a warp that are at the same instruction.
struct Path
{
    // Index into the kernel's code.
    uint32_t mNext;
    LaneMask mLanes;
};

// The registers and local memory of a warp.
struct WarpStorage
{
    std::vector<Register> mRegisters;
    std::vector<std::vector<std::byte>> mLocalMemory;
    std::vector<Region> mVariables;
};

struct WarpState
{
    // Worked out once by the constructor; Start copies it into the registers for each block.
    std::array<Register, 3> mThreadIndex{};
    LaneMask mLanes = 0;
    LaneMask mWaiting = 0; ///< At the block's barrier.
    uint64_t mBranches = 0;
};

struct BlockFault
{
    std::string mText;
};

// Runs blocks of a launch one after another, on one core.
class BlockRunner
{
public:
    // The count of warps is rounded up, so the last may be partly filled. With a barrier each warp
    // needs its own storage, as its registers must survive while the others run.
    explicit BlockRunner(const Launch& launch)
        : mLaunch(launch), mKernel(*launch.mKernel), mParameters(launch.mParameters),
          mDynamicShared(launch.mDynamicSharedBytes), mWarps((Volume(launch.mBlock) + kWarpSize - 1) / kWarpSize),
          mStorage(mKernel.mHasBarrier ? mWarps.size() : 1)
    {
        for (uint64_t thread = 0; thread < Volume(launch.mBlock); ++thread) {
            WarpState& warp = mWarps[thread / kWarpSize];
            const Dimensions position = Position(thread, launch.mBlock);
            for (size_t axis = 0; axis < position.size(); ++axis)
                warp.mThreadIndex[axis].Set(thread % kWarpSize, position[axis]);
            // Lanes beyond the last thread of the block never get a bit, and so never run.
            warp.mLanes |= LaneMask{1} << thread % kWarpSize;
        }
        // Variables outside shared memory get an empty entry, which keeps the index equal to that
        // of the variable. All entries must exist before PrepareVariables takes pointers to their
        // bytes.
        for (const Variable& variable : mKernel.mVariables)
            mShared.emplace_back(variable.mSpace == Space::kShared ? variable.mSize : 0);
        for (WarpStorage& storage : mStorage) {
            PrepareRegisters(storage);
            PrepareVariables(storage);
        }
    }

    void Run(uint64_t block)
    {
        mBlockIndex = Position(block, mLaunch.mGrid);
        // Otherwise a block could read what the previous one left in shared memory.
        Spoil(mDynamicShared);
        std::for_each(mShared.begin(), mShared.end(), Spoil);

        mBarrier.reset();
        for (size_t warp = 0; warp < mWarps.size(); ++warp) {
            Start(warp);
            RunWarp(warp, {0, mWarps[warp].mLanes});
        }
        while (mBarrier) {
            // The barrier is cleared before the warps resume, since they may reach another one and
            // set it again.
            const uint32_t next = *mBarrier + 1;
            mBarrier.reset();
            // Likewise the waiting lanes are taken out before the warp runs. A warp with none
            // waiting passes an empty path, which Queue drops.
            for (size_t warp = 0; warp < mWarps.size(); ++warp)
                RunWarp(warp, {next, std::exchange(mWarps[warp].mWaiting, 0)});
        }
    }

private:
    static void Spoil(std::vector<std::byte>& memory) { std::fill(memory.begin(), memory.end(), kGarbage); }

    // Without a barrier a warp ends before the next begins, so that all can use the same storage.
    WarpStorage& StorageOf(size_t warp) { return mStorage[warp % mStorage.size()]; }

    // Fills the slots whose values are the same for all blocks and warps. Start does not repeat
    // this, so they last only as long as no instruction writes to them.
    void PrepareRegisters(WarpStorage& storage) const
    {
        storage.mRegisters.resize(mKernel.mSlotCount);
        for (size_t axis = 0; axis < mBlockIndex.size(); ++axis) {
            storage.mRegisters[kBlockSizeSlot + axis].Fill(mLaunch.mBlock[axis]);
            storage.mRegisters[kGridSizeSlot + axis].Fill(mLaunch.mGrid[axis]);
        }
        for (const Constant& constant : mKernel.mConstants) {
            // For the two kinds of variable this is an index, which is replaced by the address.
            uint64_t value = constant.mValue;
            if (constant.mKind == Constant::Kind::kKernelVariable)
                value = KernelVariableAddress(value);
            else if (constant.mKind == Constant::Kind::kModuleVariable)
                value = mLaunch.mAddresses[value];
            storage.mRegisters[constant.mSlot].Fill(value);
        }
    }

    void PrepareVariables(WarpStorage& storage)
    {
        for (size_t i = 0; i < mKernel.mVariables.size(); ++i) {
            const Variable& variable = mKernel.mVariables[i];
            // The default is right for shared variables of fixed size; the cases below replace the
            // data for the others.
            Region region{KernelVariableAddress(i), variable.mSize, mShared[i].data(), variable.mSpace};
            if (variable.mSpace == Space::kParameter) {
                region.mData = mParameters.data() + variable.mOffset;
            } else if (variable.mSpace == Space::kLocal) {
                // The copies of the lanes lie end to end, one stride apart. When the outer vector
                // grows, the inner ones move but their bytes stay, so pointers taken earlier still
                // hold.
                region.mData = storage.mLocalMemory.emplace_back(variable.mSize * kWarpSize).data();
                region.mLaneStride = variable.mSize;
            } else if (variable.mSize == 0) {
                // A size of zero stands for the shared memory whose size the launch sets. All such
                // variables overlap at its start.
                region.mData = mDynamicShared.data();
                region.mSize = mDynamicShared.size();
            }
            storage.mVariables.push_back(region);
        }
    }

    void Start(size_t warp)
    {
        WarpStorage& storage = StorageOf(warp);
        for (size_t axis = 0; axis < mBlockIndex.size(); ++axis) {
            storage.mRegisters[kThreadIndexSlot + axis] = mWarps[warp].mThreadIndex[axis];
            storage.mRegisters[kBlockIndexSlot + axis].Fill(mBlockIndex[axis]);
        }
        std::for_each(storage.mLocalMemory.begin(), storage.mLocalMemory.end(), Spoil);
        // Counted over the whole block, as resuming after a barrier does not pass through here.
        mWarps[warp].mBranches = 0;
    }

    // Until every lane has ended or waits at a barrier. The path that is furthest behind runs first, so that lanes
    // which a branch has parted come together again.
    void RunWarp(size_t index, Path path)
    {
        WarpStorage& storage = StorageOf(index);
        Warp warp{&mLaunch, storage.mRegisters.data(), storage.mVariables};
        try {
            // Follow leaves in `path` what remains to be run, and queueing it again either merges
            // it with a path at the same instruction or drops it when no lanes are left.
            for (Queue(path); !mPaths.empty(); Queue(path)) {
                path = mPaths.back();
                mPaths.pop_back();
                Follow(path, warp, mWarps[index]);
            }
        } catch (const Fault& fault) {
            // Follow moves on only after an instruction has succeeded, so `path` still points at
            // the one that failed. The thread is numbered as in the constructor, by warp and then
            // lane.
            throw BlockFault{"kernel " + mKernel.mName + ", line " + std::to_string(mKernel.mCode[path.mNext].mLine) +
                             ", block " + ToText(mBlockIndex) + ", thread " +
                             ToText(Position(index * kWarpSize + fault.mLane, mLaunch.mBlock)) + ": " + fault.mWhat};
        }
    }

    // Until the path meets another, or has passed an instruction that controls the flow.
    void Follow(Path& path, Warp& warp, WarpState& state)
    {
        // The last queued path is the nearest one ahead. If lanes branch from 5 to 9, the others
        // go on at 6 and stop at 9, where Queue joins them.
        const size_t end = mPaths.empty() ? mKernel.mCode.size() : mPaths.back().mNext;
        const Instruction* const code = mKernel.mCode.data();
        for (; path.mNext < end; ++path.mNext) {
            const Instruction& instruction = code[path.mNext];
            const LaneMask lanes = instruction.mGuard == kNoSlot ? path.mLanes : path.mLanes & Guard(instruction, warp);
            if (lanes == 0)
                continue;
            if (instruction.mFlow == Flow::kNext) {
                instruction.mHandler(instruction, warp, lanes);
                continue;
            }
            // Must come before `path` changes, as a fault thrown in it is reported at this
            // instruction.
            Divert({path.mNext, lanes}, state);
            // Lanes whose guard was false carry on behind the instruction. The diverted ones now
            // belong to this path no more.
            path = {path.mNext + 1, path.mLanes & ~lanes};
            return;
        }
    }

    // An exit matches neither case: its lanes are queued nowhere and so have ended.
    void Divert(Path path, WarpState& state)
    {
        const Instruction& instruction = mKernel.mCode[path.mNext];
        const auto lane = static_cast<unsigned>(std::countr_zero(path.mLanes));
        if (instruction.mFlow == Flow::kBranch) {
            // Counts once for the warp, however many lanes take the branch.
            if (++state.mBranches > mLaunch.mMaxBranches)
                throw Fault{lane, "the kernel does not end"};
            Queue({static_cast<uint32_t>(instruction.mOffset), path.mLanes});
        } else if (instruction.mFlow == Flow::kBarrier) {
            // The first lanes to arrive choose the barrier, and the rest must wait at the same
            // instruction. Lanes that have ended are not waited for.
            if (mBarrier.value_or(path.mNext) != path.mNext)
                throw Fault{lane, "other threads of the block wait at another barrier"};
            mBarrier = path.mNext;
            // Added to the mask, since parted lanes of one warp can arrive one path after another.
            state.mWaiting |= path.mLanes;
        }
    }

    static LaneMask Guard(const Instruction& instruction, const Warp& warp)
    {
        const LaneMask lanes = TrueLanes(warp.mRegisters[instruction.mGuard]);
        // The negation also sets bits of lanes that are not running, so the caller must mask the
        // result.
        return instruction.mGuardNegated ? ~lanes : lanes;
    }

    // Keeps the paths in falling order of instruction, with no two at the same one: with paths at
    // 9 and 4, one at 6 goes between them, while another at 4 only adds its lanes.
    void Queue(Path path)
    {
        if (path.mLanes == 0)
            return;
        const auto place =
            std::find_if(mPaths.begin(), mPaths.end(), [&](const Path& other) { return other.mNext <= path.mNext; });
        if (place != mPaths.end() && place->mNext == path.mNext)
            place->mLanes |= path.mLanes;
        else
            mPaths.insert(place, path);
    }

    const Launch& mLaunch;
    const Kernel& mKernel;
    std::vector<std::byte> mParameters;
    std::vector<std::byte> mDynamicShared;
    std::vector<std::vector<std::byte>> mShared; ///< By variable of the kernel.
    std::vector<WarpState> mWarps;
    // Its size depends on mKernel and mWarps, so it must be declared after both.
    std::vector<WarpStorage> mStorage;
    std::vector<Path> mPaths; ///< Of the running warp, with the one that is furthest behind last.
    Dimensions mBlockIndex{};
    // Instruction of the barrier where lanes of this block wait, or empty if none do.
    std::optional<uint32_t> mBarrier;
};

// Hands out the blocks of a launch, and keeps the first fault.
class Grid
{
public:
    explicit Grid(const Launch& launch) : mBlockCount(Volume(launch.mGrid)) {}

    /// False when no block was left.
    bool RunNext(BlockRunner& runner)
    {
        // Relaxed order is enough, as only the number must be unique; no other data is passed
        // through it. The counter can run past the count.
        const uint64_t block = mNextBlock.fetch_add(1, std::memory_order_relaxed);
        if (block >= mBlockCount)
            return false;
        try {
            runner.Run(block);
            return true;
        } catch (const BlockFault& fault) {
            // Stops the handing out, while blocks already under way still finish. The runner that
            // failed is left in mid-block, and must not be given another.
            mNextBlock = mBlockCount;
            const std::lock_guard lock(mMutex);
            mFault = mFault.value_or(fault.mText);
            return false;
        }
    }

    // The minimum keeps the subtraction from wrapping once the counter is past the end. Blocks
    // still running are not included.
    [[nodiscard]] uint64_t BlocksLeft() const { return mBlockCount - std::min(mNextBlock.load(), mBlockCount); }

    /// Only once every runner has finished.
    [[nodiscard]] const std::optional<std::string>& FirstFault() const { return mFault; }

private:
    const uint64_t mBlockCount;
    std::atomic<uint64_t> mNextBlock = 0;
    std::mutex mMutex;
    std::optional<std::string> mFault;
};

} // namespace

std::optional<std::string> Execute(const Launch& launch)
{
    // Several times what it costs to start a thread.
    constexpr std::chrono::duration<double> kWorthACore = std::chrono::microseconds(500);
    // hardware_concurrency may return 0 when the number is unknown.
    static const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);

    Grid grid(launch);
    BlockRunner runner(launch);
    std::vector<std::thread> helpers;
    const auto help = [&] {
        for (BlockRunner own(launch); grid.RunNext(own);) {
        }
    };

    const auto start = std::chrono::steady_clock::now();
    // The calling thread works from the start, so that a short launch never pays for a thread.
    // Once an eighth of a millisecond has passed, each finished block prompts a new estimate until
    // helpers exist.
    for (uint64_t done = 1; grid.RunNext(runner); ++done) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!helpers.empty() || elapsed < kWorthACore / 4)
            continue;
        const auto left = static_cast<double>(grid.BlocksLeft());
        // The time still needed, in units of kWorthACore. After 10 blocks in 250 microseconds with
        // 90 left, it is 0.5 * 90 / 10 = 4.5, which makes four cores: this thread and three
        // helpers.
        const double wanted = std::min({elapsed / kWorthACore * left / done, left, static_cast<double>(cores)});
        while (helpers.size() + 2 <= static_cast<size_t>(wanted))
            helpers.emplace_back(help);
    }
    // The helpers refer to `grid` and `launch`, and FirstFault reads without the lock, so all must
    // have finished first.
    for (std::thread& helper : helpers)
        helper.join();
    return grid.FirstFault();
}

} // namespace Simulation::PTX
