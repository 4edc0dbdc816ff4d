#include "config/Interruption.h"
#include "platform/Signals.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace wertal;

// The wizard catches SIGTERM and SIGINT to close its windows; an export it runs must not take
// them for a request to stop. Only once the interruption handlers are installed do they ask.
TEST(Interruption, OnlyAskedForOnceItsHandlersAreInstalled) {
    platform::catchTerminationSignals(platform::BlockingCalls::Restart);
    std::raise(SIGTERM);
    EXPECT_EQ(platform::caughtTerminationSignal(), SIGTERM);
    EXPECT_FALSE(interruptRequested());
    EXPECT_EQ(interruptSignal(), 0);
    EXPECT_EQ(interruptionNotifyFd(), -1);

    installInterruptionHandlers();
    clearInterruptRequest();
    EXPECT_FALSE(interruptRequested());
    EXPECT_GE(interruptionNotifyFd(), 0);
    for (int signal : {SIGINT, SIGTERM}) {
        std::raise(signal);
        EXPECT_TRUE(interruptRequested());
        EXPECT_EQ(interruptSignal(), signal);
        clearInterruptRequest();
        EXPECT_FALSE(interruptRequested());
    }
}
