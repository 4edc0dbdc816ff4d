#include "export/ExportDialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "session/ExportSide.h"
#include "export/ExportEngine.h"
#include "data/FieldNames.h"

namespace wertal::exporting {

namespace {
// Rows of the preview table shown before it scrolls.
constexpr int kPreviewRowsShown = 12;

QTableWidgetItem* cell(const QString& text, Qt::Alignment align) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QString count(int n) { return QLocale().toString(n); }

const QString kFiguresLabel = QStringLiteral("Obliczanie pozycji do zapisania…");
const QString kRunLabel = QStringLiteral("Eksport planu do programu Olmara...");
}  // namespace

// The run's progress sink: the dialog's own bar and "Anuluj" (the flag it sets), and the
// progress dialog of the factory over the dialog, which runs the blocking steps while the
// window stays live and whose "Anuluj" stops the run too.
class ExportDialog::Watch : public ProgressSink {
public:
    Watch(ExportDialog& dialog, const QString& label, const bool& cancelled)
        : m_dialog(dialog), m_cancelled(cancelled) {
        if (dialog.m_makeProgress) m_outer = dialog.m_makeProgress(&dialog, label, true);
    }
    void setLabel(const QString& text) override {
        if (m_outer) m_outer->setLabel(text);
    }
    void setRange(int maximum) override {
        m_dialog.progressBar->setRange(0, std::max(0, maximum));
        if (m_outer) m_outer->setRange(maximum);
        alive();
    }
    void setValue(int value) override {
        m_dialog.progressBar->setValue(std::clamp(value, 0, std::max(0, m_dialog.progressBar->maximum())));
        if (m_outer) m_outer->setValue(value);
        alive();
    }
    bool cancelRequested() const override {
        if (m_forbidden) return false;
        // Asking whether to stop is where the window gets its turns.
        const bool outer = m_outer && m_outer->cancelRequested();
        if (!m_outer) m_dialog.keepAlive();
        return m_cancelled || outer;
    }
    void forbidCancel(const QString& why) override {
        m_forbidden = true;
        m_dialog.forbidCancel();
        if (m_outer) m_outer->forbidCancel(why);
    }
    void showNow() override {
        if (m_outer) m_outer->showNow();
    }
    void runBlocking(const std::function<void()>& step, const std::function<void()>& cancel) override {
        if (m_outer)
            m_outer->runBlocking(step, cancel);
        else
            step();
    }

private:
    void alive() {
        if (!m_outer) m_dialog.keepAlive();
    }
    ExportDialog& m_dialog;
    const bool& m_cancelled;
    std::unique_ptr<ProgressSink> m_outer;
    bool m_forbidden = false;
};

ExportDialog::ExportDialog(ExportSide& side, QWidget* parent, ProgressFactory makeProgress)
    : QDialog(parent),
      m_side(side),
      m_makeProgress(std::move(makeProgress)),
      m_engine(std::make_unique<ExportEngine>(side)) {
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(QStringLiteral("Eksport do porgramu Olmara"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    introLabel = new QLabel(QStringLiteral("Aby wyeksportować  pozycje dochodów/wydatków do programu  Olmara\n"
                                           " naciśnij  przycisk \"Wykonaj\""),
                            this);
    introLabel->setObjectName(QStringLiteral("introLabel"));
    runningLabel = new QLabel(QStringLiteral("Trwa Eksport do programu  Olmara."), this);
    runningLabel->setObjectName(QStringLiteral("runningLabel"));
    runningLabel->setVisible(false);

    previewTable = new QTableWidget(0, 5, this);
    previewTable->setObjectName(QStringLiteral("previewTable"));
    previewTable->setHorizontalHeaderLabels({QStringLiteral("Sprawozdanie"), QStringLiteral("Jednostka"),
                                             QStringLiteral("do dopisania"), QStringLiteral("do ustawienia"),
                                             QStringLiteral("do wyzerowania")});
    previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    previewTable->setSelectionMode(QAbstractItemView::NoSelection);
    previewTable->setWordWrap(false);
    previewTable->verticalHeader()->setVisible(false);
    previewTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    previewTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    previewTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    previewTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Widths from the font: the report's name and the counts whole, the unit's name takes the rest.
    QHeaderView* head = previewTable->horizontalHeader();
    const QFontMetrics fm(previewTable->font()), hm(head->font());
    const int pad = 2 * fm.averageCharWidth() + 8;
    previewTable->setColumnWidth(0, std::max(fm.horizontalAdvance(QStringLiteral("wydatki budżetowe")),
                                             hm.horizontalAdvance(QStringLiteral("Sprawozdanie"))) +
                                        pad);
    for (int c = 2; c < 5; ++c)
        previewTable->setColumnWidth(c, std::max(fm.horizontalAdvance(QStringLiteral("000 000")),
                                                 hm.horizontalAdvance(previewTable->horizontalHeaderItem(c)->text())) +
                                            pad);
    previewTable->setColumnWidth(1, fm.averageCharWidth() * 36);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setSectionResizeMode(1, QHeaderView::Stretch);
    previewTable->setMinimumHeight(head->sizeHint().height() +
                                   3 * previewTable->verticalHeader()->defaultSectionSize() +
                                   2 * previewTable->frameWidth());

    lblTotals = new QLabel(this);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    lblTotals->setWordWrap(true);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    runButton = new QPushButton(QStringLiteral("Wykonaj"), this);
    runButton->setObjectName(QStringLiteral("runButton"));
    cancelButton = new QPushButton(QStringLiteral("Anuluj"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(runButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(introLabel);
    layout->addWidget(runningLabel);
    layout->addWidget(previewTable, 1);
    layout->addWidget(lblTotals);
    layout->addWidget(progressBar);
    layout->addLayout(buttons);

    connect(runButton, &QPushButton::clicked, this, &ExportDialog::run);
    connect(cancelButton, &QPushButton::clicked, this, &ExportDialog::cancel);
    fitToScreen();
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::forbidCancel() {
    // "Anuluj" stops the export until its commit (the run takes everything back then); from the
    // commit on the export runs to its end, and the dialog says so.
    m_pastFirstWrite = true;
    cancelButton->setEnabled(false);
    runningLabel->setText(
        QStringLiteral("Trwa Eksport do programu  Olmara. Zapis rozpoczęty – eksportu nie można już przerwać."));
}

void ExportDialog::keepAlive() {
    // The dialog is modal: while its work runs, the window paints and only its own "Anuluj"
    // answers, at most a few dozen times a second.
    if (m_sincePump.isValid() && m_sincePump.elapsed() < 30) return;
    m_sincePump.start();
    if (isVisible()) QCoreApplication::processEvents();
}

void ExportDialog::fitToScreen() {
    // As tall as the lines need up to a dozen, never taller than the screen: the table
    // scrolls, the buttons stay in view.
    const int rows = std::clamp(previewTable->rowCount(), 3, kPreviewRowsShown);
    const int table = previewTable->horizontalHeader()->sizeHint().height() +
                      rows * previewTable->verticalHeader()->defaultSectionSize() + 2 * previewTable->frameWidth();
    int width = 2 * previewTable->frameWidth() + previewTable->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < previewTable->columnCount(); ++c) width += previewTable->columnWidth(c);
    width += layout()->contentsMargins().left() + layout()->contentsMargins().right();
    int height = layout()->sizeHint().height() - previewTable->sizeHint().height() + table;
    QRect avail(0, 0, 1366, 768);
    if (const QScreen* s = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        avail = s->availableGeometry();
    // Room for the title bar and the taskbar of a 1366 x 768 desktop.
    width = std::min(width, avail.width() - 40);
    height = std::min({height, avail.height() - 80, 768 - 120});
    resize(std::max(width, layout()->minimumSize().width()), std::max(height, layout()->minimumSize().height()));
}

QString ExportDialog::unitName(int idJb) const {
    if (idJb == 0) return m_side.context().isSet() ? m_side.context().jst().name : QString();
    for (const ReportChoice& c : m_side.reportChoice(CheckMethod::ByUnits))
        if (c.unitId == idJb) return c.unitName;
    return QString();
}

void ExportDialog::showPreview(const QVector<ReportSummary>& reports) {
    QHash<int, QString> names;
    previewTable->setUpdatesEnabled(false);
    previewTable->setRowCount(int(reports.size()));
    int inserted = 0, setToPlan = 0, setToZero = 0;
    for (int i = 0; i < reports.size(); ++i) {
        const ReportSummary& r = reports[i];
        auto it = names.find(r.idJb);
        if (it == names.end()) it = names.insert(r.idJb, unitName(r.idJb));
        previewTable->setItem(i, 0, cell(r.name, Qt::AlignLeft));
        QTableWidgetItem* unit = cell(*it, Qt::AlignLeft);
        unit->setToolTip(*it);
        previewTable->setItem(i, 1, unit);
        previewTable->setItem(i, 2, cell(count(r.inserted), Qt::AlignRight));
        previewTable->setItem(i, 3, cell(count(r.setToPlan), Qt::AlignRight));
        previewTable->setItem(i, 4, cell(count(r.setToZero), Qt::AlignRight));
        inserted += r.inserted;
        setToPlan += r.setToPlan;
        setToZero += r.setToZero;
    }
    previewTable->setUpdatesEnabled(true);
    lblTotals->setText(
        reports.isEmpty()
            ? QStringLiteral("Brak pozycji do zapisania.")
            : QStringLiteral("Razem (sprawozdań: %1): do dopisania %2, do ustawienia %3, do wyzerowania %4")
                  .arg(count(int(reports.size())), count(inserted), count(setToPlan), count(setToZero)));
    fitToScreen();
}

void ExportDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!m_previewReady && !m_previewRunning) QTimer::singleShot(0, this, [this] { fillPreview(); });
}

void ExportDialog::fillPreview() {
    if (m_previewReady || m_previewRunning || m_running || m_written) return;
    m_previewRunning = true;
    m_previewCancelled = false;
    lblTotals->setText(kFiguresLabel);
    // Busy until the work tells how much there is; the dialog is drawn whole before it starts.
    progressBar->setRange(0, 0);
    m_sincePump.invalidate();
    keepAlive();
    ExportEngine preview(m_side);
    preview.dryRun = true;
    {
        // While the figures come in the window paints and "Anuluj" answers; without a progress
        // dialog over it "Wykonaj" answers too. The progress dialog goes with the figures.
        Watch watch(*this, kFiguresLabel, m_previewCancelled);
        preview.setProgressSink(&watch, kFiguresLabel);
        try {
            preview.run();
            showPreview(preview.reports());
            m_previewReady = true;
        } catch (const OperationCancelled&) {
            // Stopped for "Wykonaj" the line clears; stopped by "Anuluj" of the progress dialog it says so.
            if (!m_written)
                lblTotals->setText(m_runAfterPreview ? QString()
                                                     : QStringLiteral("Obliczanie pozycji do zapisania przerwano."));
        } catch (const std::exception& e) {
            lblTotals->setText(QString::fromUtf8(e.what()));
        }
        preview.setProgressSink(nullptr);
    }
    // The bar starts again for the export, unless the export already ran meanwhile.
    if (!m_written && !m_running) {
        progressBar->setMaximum(100);
        progressBar->setValue(0);
    }
    m_previewRunning = false;
    runButton->setEnabled(!m_running && !m_written);
    if (m_runAfterPreview) {
        m_runAfterPreview = false;
        run();
    }
}

void ExportDialog::run() {
    if (m_running || m_written) return;
    // "Wykonaj" does not wait for the figures: working them out stops, and the export runs as
    // soon as that dry run has unwound (it holds a transaction of its own until then).
    if (m_previewRunning) {
        m_previewCancelled = true;
        m_runAfterPreview = true;
        runButton->setEnabled(false);
        return;
    }
    m_running = true;
    m_runCancelled = false;
    m_pastFirstWrite = false;
    runButton->setEnabled(false);
    cancelButton->setEnabled(true);
    introLabel->setVisible(false);
    runningLabel->setVisible(true);
    progressBar->setRange(0, 0);
    m_sincePump.invalidate();
    keepAlive();
    enum class Ending { Written, Cancelled, Refused, Failed } ending = Ending::Written;
    QString problem;
    {
        // The progress dialog goes with the run, before any message about it.
        Watch watch(*this, kRunLabel, m_runCancelled);
        m_engine->setProgressSink(&watch, kRunLabel);
        try {
            m_engine->run();
        } catch (const OperationCancelled&) {
            ending = Ending::Cancelled;
        } catch (const ExportRefused& e) {
            ending = Ending::Refused;
            problem = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            ending = Ending::Failed;
            problem = QString::fromUtf8(e.what());
        }
        m_engine->setProgressSink(nullptr);
    }
    m_running = false;
    switch (ending) {
        case Ending::Written:
            break;
        case Ending::Cancelled:
            // Stopped before its commit: the reports are as they were.
            QDialog::reject();
            return;
        case Ending::Refused:
            // Nothing was written; the refusal is a plain message, not a failure. "Anuluj" closes.
            cancelButton->setEnabled(true);
            m_side.ui().showMessage(problem);
            return;
        case Ending::Failed:
            // Rolled back: the reports are as they were. The dialog stays in its running state
            // and its close control closes it.
            cancelButton->setEnabled(false);
            m_side.ui().showError(problem);
            return;
    }
    m_written = true;
    // The bar full: the last steps (the commit, the history) had no count.
    if (progressBar->maximum() <= 0) progressBar->setRange(0, 1);
    progressBar->setValue(progressBar->maximum());
    int inserted = 0, setToPlan = 0, setToZero = 0;
    for (const ReportSummary& r : m_engine->reports()) {
        inserted += r.inserted;
        setToPlan += r.setToPlan;
        setToZero += r.setToZero;
    }
    m_writtenSummary =
        QStringLiteral(
            "Eksport do programu Olmara wykonany %1: dopisano %2, ustawiono na plan %3, wyzerowano %4 (sprawozdań: "
            "%5).")
            .arg(QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("d.MM.yyyy HH:mm")), count(inserted),
                 count(setToPlan), count(setToZero), count(int(m_engine->reports().size())));
    if (!m_engine->recordError().isEmpty()) m_side.ui().showError(m_engine->recordError());
    accept();
}

void ExportDialog::cancel() { reject(); }

void ExportDialog::reject() {
    // Once "Wykonaj" runs, "Anuluj" stops it until its commit, then the run ends the dialog;
    // working out the figures stops on "Anuluj".
    if (m_running) {
        if (!m_pastFirstWrite) {
            m_runCancelled = true;
            cancelButton->setEnabled(false);
        }
        return;
    }
    if (m_previewRunning) m_previewCancelled = true;
    QDialog::reject();
}

}  // namespace wertal::exporting
