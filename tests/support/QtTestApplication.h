#pragma once
// The Qt application object of a test program, made once for the whole run: widgets, fonts
// and pixmaps need one before the first test uses them.
#include <QLocale>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wertal::test {

template <class App>
class QtTestApplication : public ::testing::Environment {
public:
    QtTestApplication(const char* programName, bool polishLocale) : m_name(programName), m_polishLocale(polishLocale) {}
    void SetUp() override {
        if (m_polishLocale) QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        m_argv[0] = m_name.data();
        if (!App::instance()) m_app = std::make_unique<App>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::string m_name;
    bool m_polishLocale;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<App> m_app;
};

// In a test file: `[[maybe_unused]] const auto* const kApp = test::addQtApplication<QApplication>("test_x");`
template <class App>
::testing::Environment* addQtApplication(const char* programName, bool polishLocale = false) {
    return ::testing::AddGlobalTestEnvironment(new QtTestApplication<App>(programName, polishLocale));
}

// Every turn of the event loop slowed while it lives, so that short work lasts long enough to
// show its progress dialog.
class SlowEventLoop {
public:
    explicit SlowEventLoop(unsigned long ms) {
        QObject::connect(&m_timer, &QTimer::timeout, [ms] { QThread::msleep(ms); });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

}  // namespace wertal::test
