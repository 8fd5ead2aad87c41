#pragma once

#include <Zuraver/Device.h>

namespace ZV::Testing {

/// Keeps the work that is enqueued on a device from running, until it is released or goes. It is made under the
/// exclusive access, and may be released on any thread. A CUDA device has to be a simulated one.
class QueueHold
{
public:
    explicit QueueHold(const Device& device);
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;
    ~QueueHold() { Release(); }

    void Release();

private:
    bool mIsHeld = true;
    void* mUserEvent = nullptr;
};

} // namespace ZV::Testing
