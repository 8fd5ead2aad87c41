#pragma once

#include <chrono>

namespace moxcore::utility {

using HighPrecisionTime = std::chrono::steady_clock::time_point;

/// A stopwatch, idle at first. For one thread at a time.
class Timer
{
public:
    /// Starts from zero.
    void Start()
    {
        mStart = HighPrecisionTime::clock::now();
        mIsRunning = true;
    }

    void Stop()
    {
        mStop = End();
        mIsRunning = false;
    }

    bool IsRunning() const { return mIsRunning; }

    /// From Start to Stop, or to now while it runs.
    double ElapsedSeconds() const { return std::chrono::duration<double>(End() - mStart).count(); }

private:
    HighPrecisionTime End() const { return mIsRunning ? HighPrecisionTime::clock::now() : mStop; }

    HighPrecisionTime mStart;
    HighPrecisionTime mStop;
    bool mIsRunning = false;
};

} // namespace moxcore::utility
