#include "platform/Signals.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace wertal::platform;

namespace {

// Bytes waiting in the notice pipe (it does not block).
int noticesWaiting() {
    char buf[64];
    const ssize_t n = read(terminationNoticeDescriptor(), buf, sizeof buf);
    return n < 0 ? 0 : int(n);
}

}  // namespace

// Raised on this thread, a signal is handled before raise() returns.
TEST(TerminationSignals, EachSignalIsRecordedAndNoticed) {
    catchTerminationSignals(BlockingCalls::Interrupt);
    ASSERT_GE(terminationNoticeDescriptor(), 0);
    forgetTerminationSignal();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        EXPECT_EQ(caughtTerminationSignal(), 0);
        std::raise(signal);
        EXPECT_EQ(caughtTerminationSignal(), signal);
        EXPECT_EQ(noticesWaiting(), 1);
        std::raise(signal);
        forgetTerminationSignal();
        EXPECT_EQ(caughtTerminationSignal(), 0);
        EXPECT_EQ(noticesWaiting(), 0);
    }
}

TEST(TerminationSignals, ABurstReachesTheEventLoopOnce) {
    int argc = 1;
    char name[] = "test_platform";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    catchTerminationSignals(BlockingCalls::Restart);
    forgetTerminationSignal();
    QObject receiver;
    int calls = 0;
    onTerminationSignal(&receiver, [&] { ++calls; });
    std::raise(SIGTERM);
    std::raise(SIGINT);
    while (calls == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(noticesWaiting(), 0);
    std::raise(SIGTERM);
    while (calls == 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(calls, 2);
    forgetTerminationSignal();
}
