#pragma once

#include "Harness.h"

#include <deque>
#include <functional>

namespace ZV::Fuzzing {

/// Where a picture lies in its buffer.
struct Area
{
    moxmediatypes::PixelFormat mFormat;
    int mWidth = 0;
    int mHeight = 0;
    int mX = 0;
    int mY = 0;
    int mOffset = 0; ///< In bytes.
    /// For a picture that has fewer than its format's four.
    int mChannels = 0;
};

struct Operand : Area
{
    int mRowBytes = 0;
    void* mBuffer = nullptr; ///< Set while the operation runs.
};

/// One call of a buffer operation, with buffers that end at the last byte that the contract lets it touch.
class BufferCall
{
public:
    BufferCall(const DevicePtr& device, Input& input) : mDevice(device), mInput(input) {}

    /// The pitch comes from the input.
    const Operand& Add(const Area& area);
    const Operand& AddLike(const Operand& model) { return mOperands.emplace_back(model); }

    /// For an operation that may leave the work to the driver, and then takes what no kernel could index.
    void AllowAnySize() { mAllowsAnySize = true; }

    /// For an operation that has more to do than its operands' sizes suggest.
    void MarkAsSlow() { mIsSlow = true; }

    /// The last operand is the destination. Expects a refusal where the rules ask for one, and that no refusal writes.
    /// Does nothing when the call is sound, but would take too long.
    void Run(const std::function<Result()>& operation);

private:
    const DevicePtr& mDevice;
    Input& mInput;
    std::deque<Operand> mOperands;
    bool mAllowsAnySize = false;
    bool mIsSlow = false;
};

} // namespace ZV::Fuzzing
