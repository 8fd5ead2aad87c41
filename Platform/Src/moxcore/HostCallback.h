#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace moxcore {

/// A function that the host may replace at any time. Calls and replacements take turns, and a call may do either.
template <typename Function>
class HostCallback
{
public:
    Function Exchange(Function function)
    {
        auto replacement = function ? std::make_shared<const Function>(std::move(function)) : nullptr;
        const std::lock_guard lock(mMutex);
        mIsSet = replacement != nullptr;
        mFunction.swap(replacement);
        return replacement ? *replacement : Function();
    }

    bool IsSet() const { return mIsSet; }

    /// Passes `call` a pointer to the function, null when there is none. An exception ends here: diagnostics come
    /// from destructors and from drivers' callbacks, and have nowhere to report their own failure.
    template <typename Call>
    void Use(Call call) noexcept
    {
        const std::lock_guard lock(mMutex);
        const auto keptWhileItRuns = mFunction;
        try {
            call(keptWhileItRuns.get());
        } catch (...) {
        }
    }

private:
    std::recursive_mutex mMutex;
    std::shared_ptr<const Function> mFunction;
    std::atomic<bool> mIsSet = false;
};

} // namespace moxcore
