#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <QVector>
#include <memory>

#include "domain/Progress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace wertal {
class ExportSide;
}

namespace wertal::exporting {

class ExportEngine;
struct ReportSummary;

// "Eksport do porgramu Olmara": writes the plan of the shown comparison rows into the reports.
// Its figures (a dry run) and the export report to its own bar and "Anuluj" and, given a
// progress factory (the wizard's), to a progress dialog over it that stays live while a single
// long step (a statement, the tables' check, the copy, the commit) runs on a thread of its own.
class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(ExportSide& side, QWidget* parent = nullptr, ProgressFactory makeProgress = {});
    ~ExportDialog() override;

    void run();
    void cancel();

    // True after a run that wrote everything; false when cancelled or rolled back.
    bool written() const { return m_written; }
    ExportEngine& engine() { return *m_engine; }

    // Works out what "Wykonaj" would write without writing, the progress bar moving; done once,
    // right after the dialog first shows (so that it opens at once), or when called earlier.
    void fillPreview();
    bool previewReady() const { return m_previewReady; }
    // Puts the figures into the table: a line per report and the totals.
    void showPreview(const QVector<ReportSummary>& reports);
    // What the finished run wrote, in one line for the comparison page; empty before.
    QString writtenSummary() const { return m_writtenSummary; }

    QLabel* introLabel;
    QLabel* runningLabel;
    // What "Wykonaj" would write, a line per report; it scrolls, the buttons stay in view.
    QTableWidget* previewTable;
    QLabel* lblTotals;
    QProgressBar* progressBar;
    QPushButton* runButton;
    QPushButton* cancelButton;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    class Watch;
    void fitToScreen();
    // From the commit on: "Anuluj" goes off and the dialog says the export runs to its end.
    void forbidCancel();
    void keepAlive();
    QString unitName(int idJb) const;

    ExportSide& m_side;
    ProgressFactory m_makeProgress;
    std::unique_ptr<ExportEngine> m_engine;
    bool m_written = false;
    bool m_previewReady = false;
    bool m_previewRunning = false;
    bool m_previewCancelled = false;
    bool m_runAfterPreview = false;  // "Wykonaj" pressed while the figures were being worked out
    bool m_running = false;
    bool m_runCancelled = false;    // "Anuluj" during "Wykonaj", honoured until the commit
    bool m_pastFirstWrite = false;  // the commit has begun
    QElapsedTimer m_sincePump;
    QString m_writtenSummary;
};

}  // namespace wertal::exporting
