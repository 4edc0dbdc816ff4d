#pragma once
#include <QElapsedTimer>
#include <QProgressDialog>

#include "domain/Progress.h"

namespace wertal::app {

// The wizard's answer to long work: a window-modal progress dialog in Polish, with a
// determinate bar once the amount of work is known. While the work runs the window keeps
// painting; no other click reaches it. Work that may be cancelled gets "Anuluj".
class ProgressDialogSink : public ProgressSink {
public:
    ProgressDialogSink(QWidget* parent, const QString& label, bool cancellable);
    ~ProgressDialogSink() override;
    ProgressDialogSink(const ProgressDialogSink&) = delete;
    ProgressDialogSink& operator=(const ProgressDialogSink&) = delete;

    void setLabel(const QString& text) override;
    void setRange(int maximum) override;
    void setValue(int value) override;
    bool cancelRequested() const override;

    QProgressDialog* dialog() const { return m_dialog; }
    // How long work runs before the dialog appears (short work shows none).
    static constexpr int kShowAfterMs = 400;

private:
    void pump();

    QProgressDialog* m_dialog;
    QElapsedTimer m_clock;
    int m_lastPercent = -1;
    unsigned m_calls = 0;
};

}  // namespace wertal::app
