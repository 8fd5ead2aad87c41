#pragma once

#include <Zuraver/Event.h>

#include <atomic>

namespace ZV::Testing {

/// An event that completes when the test says so, or when it is waited for.
struct ManualEvent final : Event
{
    bool IsComplete() override
    {
        ++mQueries;
        return mIsComplete;
    }
    float ElapsedTime(const EventPtr&) override { return 0.0f; }
    void Wait() override { mIsComplete = true; }
    void* GetHandle() override { return nullptr; }

    std::atomic<bool> mIsComplete = false;
    std::atomic<int> mQueries = 0;
};

} // namespace ZV::Testing
