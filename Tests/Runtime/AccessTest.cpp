/*
 * Checks the two ways to claim a device, exclusive access and reservations, and the lifetime of
 * its executor. The fixture's mAccess has the test's thread hold exclusive access from the start,
 * so tests reset it where another thread is to get in. Reservations do not wait for that access,
 * so the tests of them leave it held. Promises and futures put the threads in order.
 */
#include "Fixtures.h"

#include <future>

namespace ZV::Testing {
namespace {

using Access = DeviceTest;

bool IsStillWaiting(const std::future<void>& work)
{
    return work.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
}

TEST_F(Access, IsRecursiveAndShutsOthersOut)
{
    mDevice->AcquireExclusiveAccess();
    auto other = std::async(std::launch::async, [&] {
        EXPECT_FALSE(mDevice->CurrentThreadHasExclusiveAccess());
        const ExclusiveAccess access(*mDevice);
        // On CUDA this needs the context to have become current here.
        EXPECT_FALSE(mDevice->GetCommandQueue()->EnqueueMarker()->HasFailed());
    });
    // Ends the second of two holds. mAccess still has the first, so the other thread stays out
    // until that is reset.
    mDevice->ReleaseExclusiveAccess();
    EXPECT_TRUE(mDevice->CurrentThreadHasExclusiveAccess());
    EXPECT_TRUE(IsStillWaiting(other));
    mAccess.reset();
    other.get();
    EXPECT_FALSE(mDevice->CurrentThreadHasExclusiveAccess());
}

TEST_F(Access, AnUnbalancedReleaseIsReportedAndChangesNothing)
{
    std::async(std::launch::async, [&] { mDevice->ReleaseExclusiveAccess(); }).get();
    EXPECT_TRUE(mDevice->CurrentThreadHasExclusiveAccess());
    mAccess.reset();
    mDevice->ReleaseExclusiveAccess();
    mDevice->ReleaseReservation(false);
    mDevice->ReleaseReservation(true);
    // One assertion comes from the other thread and three from here, where nothing is held any
    // more: 1 + 3 = 4.
    EXPECT_EQ(TakeAssertions().size(), 4u);
    std::async(std::launch::async, [&] { const ExclusiveAccess access(*mDevice); }).get();
}

TEST_F(Access, AReleaseEndsOnlyAReservationOfTheCallingThread)
{
    std::promise<void> isHeld;
    std::promise<void> mayGo;
    auto reader = std::async(std::launch::async, [&] {
        const Reservation shared(*mDevice, Reservation::kShared);
        isHeld.set_value();
        mayGo.get_future().wait();
    });
    isHeld.get_future().wait();
    // This thread holds no reservation, so both releases are reported, and the reader's
    // reservation stays.
    for (const bool exclusive : {false, true})
        mDevice->ReleaseReservation(exclusive);
    EXPECT_EQ(TakeAssertions().size(), 2u);

    auto writer =
        std::async(std::launch::async, [&] { const Reservation exclusive(*mDevice, Reservation::kExclusive); });
    EXPECT_TRUE(IsStillWaiting(writer)) << "the reader is still inside";
    mayGo.set_value();
    reader.get();
    writer.get();
}

TEST_F(Access, AnExclusiveReservationWaitsForReadersWithoutHoldingThemBack)
{
    std::optional<Reservation> reader(std::in_place, *mDevice, Reservation::kShared);
    auto writer =
        std::async(std::launch::async, [&] { const Reservation exclusive(*mDevice, Reservation::kExclusive); });
    EXPECT_TRUE(IsStillWaiting(writer));
    // The get would hang if the waiting writer kept new readers out.
    std::async(std::launch::async, [&] { const Reservation shared(*mDevice, Reservation::kShared); }).get();
    reader.reset();
    writer.get();
}

TEST_F(Access, TheExecutorIsMadeOnceAndCanBeReplaced)
{
    const auto first = mDevice->GetExecutor();
    EXPECT_EQ(mDevice->GetExecutor(), first);
    mDevice->SetExecutor({});
    const auto second = mDevice->GetExecutor();
    EXPECT_NE(second, first);
    Stop();
    // The device has let go of the first executor, so Stop ends the second alone.
    EXPECT_FALSE(first->IsTerminated());
    EXPECT_TRUE(second->IsTerminated());
}

} // namespace
} // namespace ZV::Testing
