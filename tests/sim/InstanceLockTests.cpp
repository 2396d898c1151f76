/*
 * Two locks share one display: the first to acquire holds it, a later attempt returns false after
 * running the holder's activation handler, and destroying the holder lets the second lock acquire.
 */
#include "sim/SimulatedInstanceLock.h"

#include <gtest/gtest.h>

namespace vantory {
namespace {

TEST(SimulatedInstanceLock, FirstHoldsLaterOnesSignalItUntilItIsGone) {
    auto display = std::make_shared<SimulatedInstanceLock::Display>();
    auto first = std::make_unique<SimulatedInstanceLock>(display);
    int requests = 0;
    auto subscription = first->onActivationRequest([&] { ++requests; });
    EXPECT_TRUE(first->acquireOrSignal());
    SimulatedInstanceLock second(display);
    EXPECT_FALSE(second.acquireOrSignal());
    EXPECT_EQ(requests, 1);
    first.reset();
    EXPECT_TRUE(second.acquireOrSignal());
}

} // namespace
} // namespace vantory
