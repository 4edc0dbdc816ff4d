#pragma once
#include <QWizardPage>
#include <functional>

class QLabel;
class QLineEdit;

namespace wertal {
class CheckSession;
namespace exporting {
class ExportFlow;
}
}  // namespace wertal

namespace wertal::app {

// What a page asks of the window it sits in.
class PageHost {
public:
    virtual ~PageHost() = default;
    // Runs long work of the data module under a progress dialog; false when the user cancelled.
    virtual bool withProgress(const QString& label, const std::function<void()>& work) = 0;
    // Runs an event handler: an error shows the standard error box with its own text and the
    // rest of the handler is skipped. False when it failed.
    virtual bool guarded(const std::function<void()>& handler) = 0;
    virtual void showErrorBox(const QString& text) = 0;
    // The export of the run (its login lasts as long as the window).
    virtual exporting::ExportFlow& exportFlow() = 0;
};

// A wizard page whose Next can be withheld, bound to the session once start-up has opened it.
class WizardPage : public QWizardPage {
    Q_OBJECT
public:
    explicit WizardPage(PageHost& host, QWidget* parent = nullptr) : QWizardPage(parent), m_host(host) {}
    bool isComplete() const override { return m_complete; }
    void setComplete(bool on);

    // Start-up has opened the session: the page binds its views to the session's tables. Until
    // then its handlers do nothing.
    virtual void bind(CheckSession& session) { m_session = &session; }
    // Views and bound edits let go of the data sets before the session goes.
    virtual void release() {}

protected:
    PageHost& host() const { return m_host; }
    CheckSession* session() const { return m_session; }

private:
    PageHost& m_host;
    CheckSession* m_session = nullptr;
    bool m_complete = true;
};

// A label, named when a name is given.
QLabel* pageLabel(const QString& text, QWidget* parent, const char* name = nullptr);
// A named read-only field that Tab passes by.
QLineEdit* readOnlyEdit(QWidget* parent, const char* name);

}  // namespace wertal::app
