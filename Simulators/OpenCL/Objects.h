// The layer's record of every handle that the application holds. Apart from devices, the handles are the runtime's own.
#pragma once

#include "Profile.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace OpenCLSimulator {

using Notification = void(CL_CALLBACK*)(const char* text, const void* data, size_t size, void* userData);

/// What the objects of one context have in common.
struct Context
{
    Device* mDevice = nullptr;
    std::vector<cl_context_properties> mProperties;
    Notification mNotify = nullptr;
    void* mNotifyData = nullptr;
    std::atomic<uint64_t> mDeviceBytes = 0;
    std::atomic<uint64_t> mHostBytes = 0;

    // Over Oclgrind alone, and only within a RuntimeScope.
    size_t mOpenUserEvents = 0;
    std::vector<cl_command_queue> mDeferredFlushes;
};

struct Object
{
    virtual ~Object() = default;

    std::shared_ptr<Context> mContext;
};

struct Event : Object
{
    bool mWorkFails = false;
};

/// Bytes counted against a budget for as long as this lives.
class Charge
{
public:
    /// Fails the call when `used` would exceed the budget.
    Charge(std::atomic<uint64_t>& used, uint64_t bytes, uint64_t budget);
    Charge(const Charge&) = delete;
    ~Charge() { mUsed -= mBytes; }

private:
    std::atomic<uint64_t>& mUsed;
    uint64_t mBytes;
};

struct Mapping
{
    size_t mOffset = 0;
    size_t mSize = 0;
    bool mForWriting = false;
    bool mUnmapRefused = false;
};

struct Memory : Object
{
    cl_mem mHandle = nullptr;
    cl_mem_flags mFlags = 0; ///< as the application gave them
    size_t mSize = 0;
    std::byte* mHostPointer = nullptr; ///< the application's, with CL_MEM_USE_HOST_PTR
    std::byte* mStorage = nullptr;     ///< where PoCL keeps the contents; null over Oclgrind
    std::shared_ptr<Memory> mParent;   ///< of a sub-buffer, and of an image over a buffer
    std::optional<Charge> mCharge;

    std::mutex mMutex;              ///< guards the members up to the next blank line
    std::byte* mHostView = nullptr; ///< where a buffer is mapped; when this is not mStorage, it holds a copy
    std::vector<Mapping> mMappings;
    std::shared_ptr<std::byte> mWidened; ///< storage of the last two-channel image over this buffer
    std::array<size_t, 4> mWidenedLayout{};

    bool mIsImage = false;
    cl_image_format mFormat{};
    cl_image_desc mShape{};
};

struct Kernel : Object
{
    enum class Kind
    {
        kValue,
        kBuffer,
        kImage,
        kOutputImage,
        kSampler,
    };

    struct Argument
    {
        Kind mKind = Kind::kValue;
        std::optional<std::weak_ptr<Object>> mObject;
    };

    std::vector<Argument> mArguments;
};

/// The name of a handle type whose references are counted, or null; and the code for a bad handle of that type.
struct HandleKind
{
    const char* mName = nullptr;
    cl_int mInvalid = CL_SUCCESS;
};

// clang-format off
template <typename> inline constexpr HandleKind kKindOf{};
template <> inline constexpr HandleKind kKindOf<cl_context>{"cl_context", CL_INVALID_CONTEXT};
template <> inline constexpr HandleKind kKindOf<cl_command_queue>{"cl_command_queue", CL_INVALID_COMMAND_QUEUE};
template <> inline constexpr HandleKind kKindOf<cl_mem>{"cl_mem", CL_INVALID_MEM_OBJECT};
template <> inline constexpr HandleKind kKindOf<cl_sampler>{"cl_sampler", CL_INVALID_SAMPLER};
template <> inline constexpr HandleKind kKindOf<cl_program>{"cl_program", CL_INVALID_PROGRAM};
template <> inline constexpr HandleKind kKindOf<cl_kernel>{"cl_kernel", CL_INVALID_KERNEL};
template <> inline constexpr HandleKind kKindOf<cl_event>{"cl_event", CL_INVALID_EVENT};
// clang-format on

template <typename T>
concept CountedHandle = kKindOf<T>
.mInvalid != CL_SUCCESS;

// The register. It counts the application's references alone, and is safe from any thread.

void Register(const HandleKind& kind, const void* handle, std::shared_ptr<Object> object);

/// Null unless the application holds a reference to this handle, and it is of this kind.
std::shared_ptr<Object> FindObject(const HandleKind& kind, const void* handle);

/// Forgets the handle when no reference is left. Call it before the runtime's release, which frees the address for
/// reuse.
void AddReferences(const void* handle, int count);

} // namespace OpenCLSimulator
