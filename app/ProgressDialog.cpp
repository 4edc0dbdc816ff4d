#include "app/ProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include "session/CheckData.h"

namespace wertal::app {

namespace {
// A progress dialog that work which cannot be stopped keeps open: Esc and the title bar
// do nothing then.
class WorkProgressDialog : public QProgressDialog {
public:
    WorkProgressDialog(QWidget* parent, bool cancellable) : QProgressDialog(parent), m_cancellable(cancellable) {}

protected:
    void reject() override {
        if (m_cancellable) QProgressDialog::reject();
    }
    void closeEvent(QCloseEvent* e) override {
        if (m_cancellable)
            QProgressDialog::closeEvent(e);
        else
            e->ignore();
    }

private:
    bool m_cancellable;
};
}  // namespace

ProgressDialogSink::ProgressDialogSink(QWidget* parent, const QString& label, bool cancellable)
    : m_dialog(new WorkProgressDialog(parent, cancellable)) {
    m_dialog->setObjectName(QStringLiteral("dlgPostep"));
    m_dialog->setWindowTitle(QStringLiteral("Wertal"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setLabelText(label);
    m_dialog->setMinimumWidth(m_dialog->fontMetrics().averageCharWidth() * 50);
    if (cancellable)
        m_dialog->setCancelButtonText(QStringLiteral("Anuluj"));
    else
        m_dialog->setCancelButton(nullptr);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(kShowAfterMs);
    m_dialog->setRange(0, 0);
    m_dialog->setValue(0);
    m_clock.start();
}

ProgressDialogSink::~ProgressDialogSink() {
    m_dialog->hide();
    m_dialog->deleteLater();
}

void ProgressDialogSink::setLabel(const QString& text) {
    m_dialog->setLabelText(text);
    pump();
}

void ProgressDialogSink::setRange(int maximum) {
    m_dialog->setRange(0, std::max(0, maximum));
    m_lastPercent = -1;
    pump();
}

void ProgressDialogSink::setValue(int value) {
    const int max = m_dialog->maximum();
    if (max > 0) {
        const int percent = int(qint64(std::clamp(value, 0, max)) * 100 / max);
        // The bar and the window are redrawn once per percent, not once per row.
        if (percent == m_lastPercent) return;
        m_lastPercent = percent;
        m_dialog->setValue(std::clamp(value, 0, max));
    } else if ((++m_calls & 0xFF) != 0) {
        return;
    }
    pump();
}

bool ProgressDialogSink::cancelRequested() const { return m_dialog->wasCanceled(); }

void ProgressDialogSink::pump() {
    // Until the dialog shows, clicks wait (the window is not yet covered by it); once it
    // shows it takes them, and "Anuluj" can be pressed.
    if (!m_dialog->isVisible() && m_clock.elapsed() >= m_dialog->minimumDuration()) m_dialog->show();
    QCoreApplication::processEvents(m_dialog->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace wertal::app
