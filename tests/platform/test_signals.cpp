#include "platform/Signals.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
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

// Once the signals have a thread of their own, one sent to the process is caught there and a
// blocking read of the main thread goes on undisturbed (without it the main thread, which the
// kernel tries first, would see its read cut short with EINTR).
namespace {
int readThroughASignal() {
    catchTerminationSignals(BlockingCalls::Interrupt);
    receiveTerminationSignalsOnOwnThread();
    forgetTerminationSignal();
    int fds[2];
    if (pipe(fds) != 0) return 2;
    std::thread sender([&] {
        kill(getpid(), SIGTERM);
        while (caughtTerminationSignal() == 0) usleep(1000);
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(fds[1], &byte, 1);
    });
    char byte = 0;
    const ssize_t n = read(fds[0], &byte, 1);
    sender.join();
    return n == 1 && caughtTerminationSignal() == SIGTERM ? 0 : 1;
}
}  // namespace

TEST(TerminationSignals, OnTheirOwnThreadTheyNeverCutShortTheMainThreadsCalls) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(readThroughASignal()), ::testing::ExitedWithCode(0), "");
}

// Once the program ends by itself no handler runs: a signal neither kills it nor is recorded.
TEST(TerminationSignals, IgnoredOnceTheProgramEndsByItself) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            catchTerminationSignals(BlockingCalls::Interrupt);
            forgetTerminationSignal();
            ignoreTerminationSignals();
            std::raise(SIGTERM);
            std::raise(SIGINT);
            _exit(caughtTerminationSignal() == 0 && noticesWaiting() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
