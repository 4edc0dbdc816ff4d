/*
 * Runs a dry run of a separate ExportEngine to work out what each report would receive, and shows
 * the result per report with totals; "Wykonaj" then runs the dialog's own engine for real. Both
 * runs report progress through callbacks that set the bar and let events through, so the window
 * keeps painting. The flags m_previewRunning, m_previewCancelled, m_runAfterPreview, m_running and
 * m_written tie the two runs together. A click during the dry run cancels it by a throw from its
 * callback and starts the export once it has unwound; a finished export accepts the dialog.
 */
#include "export/fmExport.h"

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

#include "data/dmWertalMain.h"
#include "domain/Progress.h"
#include "export/ExportEngine.h"

namespace wertal::exporting {

namespace {
// Rows of the preview table shown before it scrolls.
constexpr int kPreviewRowsShown = 12;

// The cell is enabled but neither selectable nor editable, and is always centred vertically.
QTableWidgetItem* cell(const QString& text, Qt::Alignment align) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// Counts use the default locale's number format, the same one the totals and the summary use.
QString count(int n) { return QLocale().toString(n); }
}  // namespace

TfrmExport::TfrmExport(TdtmWertalMain& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_engine(std::make_unique<ExportEngine>(dm)) {
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Eksport do porgramu Olmara"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Aby wyeksportować  pozycje dochodów/wydatków do programu  Olmara\n"
                                       " naciśnij  przycisk \"Wykonaj\""),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Trwa Eksport do programu  Olmara."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setVisible(false);

    tblPreview = new QTableWidget(0, 5, this);
    tblPreview->setObjectName(QStringLiteral("tblPreview"));
    tblPreview->setHorizontalHeaderLabels({QStringLiteral("Sprawozdanie"), QStringLiteral("Jednostka"),
                                           QStringLiteral("do dopisania"), QStringLiteral("do ustawienia"),
                                           QStringLiteral("do wyzerowania")});
    tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPreview->setSelectionMode(QAbstractItemView::NoSelection);
    tblPreview->setWordWrap(false);
    tblPreview->verticalHeader()->setVisible(false);
    tblPreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are one text line plus 6 pixels high and fixed, which fitToScreen relies on when it
    // multiplies the row height.
    tblPreview->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tblPreview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tblPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Widths from the font: the report's name and the counts whole, the unit's name takes the rest.
    QHeaderView* head = tblPreview->horizontalHeader();
    const QFontMetrics fm(tblPreview->font()), hm(head->font());
    // Each fitted column gets two average characters plus 8 pixels beyond its widest sample or
    // header.
    const int pad = 2 * fm.averageCharWidth() + 8;
    tblPreview->setColumnWidth(0, std::max(fm.horizontalAdvance(QStringLiteral("wydatki budżetowe")),
                                           hm.horizontalAdvance(QStringLiteral("Sprawozdanie"))) +
                                      pad);
    // The three count columns fit a seven-character sample count or their own header, whichever is
    // wider.
    for (int c = 2; c < 5; ++c)
        tblPreview->setColumnWidth(c, std::max(fm.horizontalAdvance(QStringLiteral("000 000")),
                                               hm.horizontalAdvance(tblPreview->horizontalHeaderItem(c)->text())) +
                                          pad);
    // The unit column starts at 36 average characters and, by the stretch mode below, takes
    // whatever width is left.
    tblPreview->setColumnWidth(1, fm.averageCharWidth() * 36);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setSectionResizeMode(1, QHeaderView::Stretch);
    // The table never shrinks below its header plus three rows.
    tblPreview->setMinimumHeight(head->sizeHint().height() + 3 * tblPreview->verticalHeader()->defaultSectionSize() +
                                 2 * tblPreview->frameWidth());

    lblTotals = new QLabel(this);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    lblTotals->setWordWrap(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    btnWykonaj = new QPushButton(QStringLiteral("Wykonaj"), this);
    btnWykonaj->setObjectName(QStringLiteral("btnWykonaj"));
    btnAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
    btnAnuluj->setObjectName(QStringLiteral("btnAnuluj"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnWykonaj);
    buttons->addWidget(btnAnuluj);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(tblPreview, 1);
    layout->addWidget(lblTotals);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);

    m_engine->onProgress = [this](int position, int maximum) {
        // The maximum is set on every call, so the engine may change the scale from one phase to
        // the next.
        ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(position);
        // The window keeps painting while the export writes; clicks wait until it is done.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    connect(btnWykonaj, &QPushButton::clicked, this, &TfrmExport::btnWykonajClick);
    connect(btnAnuluj, &QPushButton::clicked, this, &TfrmExport::btnAnulujClick);
    fitToScreen();
}

TfrmExport::~TfrmExport() = default;

void TfrmExport::fitToScreen() {
    // As tall as the lines need up to a dozen, never taller than the screen: the table
    // scrolls, the buttons stay in view.
    const int rows = std::clamp(tblPreview->rowCount(), 3, kPreviewRowsShown);
    const int table = tblPreview->horizontalHeader()->sizeHint().height() +
                      rows * tblPreview->verticalHeader()->defaultSectionSize() + 2 * tblPreview->frameWidth();
    // The vertical scroll bar is always on, so its width is always counted.
    int width = 2 * tblPreview->frameWidth() + tblPreview->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < tblPreview->columnCount(); ++c) width += tblPreview->columnWidth(c);
    width += layout()->contentsMargins().left() + layout()->contentsMargins().right();
    // The layout's size hint is kept, but the table's own height hint is replaced by the computed
    // table height.
    int height = layout()->sizeHint().height() - tblPreview->sizeHint().height() + table;
    // This fallback area is used only when no screen is found.
    QRect avail(0, 0, 1366, 768);
    if (const QScreen* s = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        avail = s->availableGeometry();
    // Room for the title bar and the taskbar of a 1366 x 768 desktop.
    width = std::min(width, avail.width() - 40);
    // The third cap holds on any screen: 768 − 120 gives at most 648 pixels, even on a
    // 1080-pixel-high screen.
    height = std::min({height, avail.height() - 80, 768 - 120});
    // The layout's minimum size wins over every cap.
    resize(std::max(width, layout()->minimumSize().width()), std::max(height, layout()->minimumSize().height()));
}

QString TfrmExport::unitName(int idJb) const {
    // Id 0 takes the name from the current row of memMain; any other id is searched for among the
    // visible rows of memSelectSprawJB. An unknown id, a closed table or a missing column gives an
    // empty name.
    if (idJb == 0)
        return m_dm.memMain.active() && !m_dm.memMain.isEmpty() ? m_dm.memMain.text(QStringLiteral("NAZWA"))
                                                                : QString();
    data::MemTable& list = m_dm.memSelectSprawJB;
    const int id = list.fieldIndex(QStringLiteral("ID_JBJst")), name = list.fieldIndex(QStringLiteral("NAZWAJst"));
    if (!list.active() || id < 0 || name < 0) return QString();
    for (int r = 0; r < list.visibleCount(); ++r)
        if (list.valueAt(r, id).toInt() == idJb) return list.valueAt(r, name).toString();
    return QString();
}

void TfrmExport::showPreview(const QVector<ReportSummary>& reports) {
    // Names are cached per unit id, so a unit with several reports is looked up once.
    QHash<int, QString> names;
    // Updates are off while the rows are filled, so the table repaints once at the end.
    tblPreview->setUpdatesEnabled(false);
    tblPreview->setRowCount(int(reports.size()));
    int inserted = 0, setToPlan = 0, setToZero = 0;
    for (int i = 0; i < reports.size(); ++i) {
        const ReportSummary& r = reports[i];
        auto it = names.find(r.idJb);
        if (it == names.end()) it = names.insert(r.idJb, unitName(r.idJb));
        tblPreview->setItem(i, 0, cell(r.name, Qt::AlignLeft));
        QTableWidgetItem* unit = cell(*it, Qt::AlignLeft);
        unit->setToolTip(*it);
        tblPreview->setItem(i, 1, unit);
        tblPreview->setItem(i, 2, cell(count(r.inserted), Qt::AlignRight));
        tblPreview->setItem(i, 3, cell(count(r.setToPlan), Qt::AlignRight));
        tblPreview->setItem(i, 4, cell(count(r.setToZero), Qt::AlignRight));
        inserted += r.inserted;
        setToPlan += r.setToPlan;
        setToZero += r.setToZero;
    }
    tblPreview->setUpdatesEnabled(true);
    lblTotals->setText(
        reports.isEmpty()
            ? QStringLiteral("Brak pozycji do zapisania.")
            : QStringLiteral("Razem (sprawozdań: %1): do dopisania %2, do ustawienia %3, do wyzerowania %4")
                  .arg(count(int(reports.size())), count(inserted), count(setToPlan), count(setToZero)));
    fitToScreen();
}

void TfrmExport::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The zero timer starts the dry run after the dialog has been shown and painted; the flags
    // keep a second show from starting another.
    if (!m_previewReady && !m_previewRunning) QTimer::singleShot(0, this, [this] { fillPreview(); });
}

void TfrmExport::fillPreview() {
    if (m_previewReady || m_previewRunning || m_running || m_written) return;
    m_previewRunning = true;
    m_previewCancelled = false;
    lblTotals->setText(QStringLiteral("Obliczanie pozycji do zapisania…"));
    // A separate engine with dryRun set, so m_engine is not run before "Wykonaj".
    ExportEngine preview(m_dm);
    preview.dryRun = true;
    int shownPercent = -1;
    preview.onProgress = [&](int position, int maximum) {
        ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(position);
        // For example, position 37 of 120 gives 30; events are let through only when the whole
        // percent changes while the dialog is visible, not on every step.
        const int percent = maximum > 0 ? int(qint64(position) * 100 / maximum) : 100;
        // While the figures come in the window paints and "Anuluj" and "Wykonaj" answer.
        if (percent != shownPercent && isVisible()) {
            shownPercent = percent;
            QCoreApplication::processEvents();
        }
        // Throwing from the callback stops the dry run: the exception leaves run and is caught
        // below.
        if (m_previewCancelled) throw OperationCancelled();
    };
    try {
        preview.run();
        showPreview(preview.reports());
        m_previewReady = true;
    } catch (const OperationCancelled&) {
        // Partial figures from a cancelled dry run are not shown.
        if (!m_written) lblTotals->clear();
    } catch (const std::exception& e) {
        // A failed dry run shows its text in place of the totals; the export can still be run.
        lblTotals->setText(QString::fromUtf8(e.what()));
    }
    // The bar starts again for the export, unless the export already ran meanwhile.
    if (!m_written && !m_running) {
        ProgressBar1->setMaximum(100);
        ProgressBar1->setValue(0);
    }
    m_previewRunning = false;
    btnWykonaj->setEnabled(!m_running && !m_written);
    // A click that came during the dry run is carried out here, after run has returned or unwound.
    if (m_runAfterPreview) {
        m_runAfterPreview = false;
        btnWykonajClick();
    }
}

void TfrmExport::btnWykonajClick() {
    if (m_running || m_written) return;
    // "Wykonaj" does not wait for the figures: working them out stops, and the export runs as
    // soon as that dry run has unwound (it holds a transaction of its own until then).
    if (m_previewRunning) {
        m_previewCancelled = true;
        m_runAfterPreview = true;
        btnWykonaj->setEnabled(false);
        return;
    }
    // From here on reject ignores the close request, and both buttons stay off until the run ends.
    m_running = true;
    btnWykonaj->setEnabled(false);
    btnAnuluj->setEnabled(false);
    Label1->setVisible(false);
    Label2->setVisible(true);
    // The labels are painted at once, before the long run blocks the event loop.
    repaint();
    try {
        m_engine->run();
    } catch (const ExportRefused& e) {
        // Nothing was written; the refusal is a plain message, not a failure.
        m_dm.ui().showMessage(QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        // Rolled back: the reports are as they were. The dialog stays in its running state
        // and its close control closes it.
        m_running = false;
        m_dm.ui().showError(QString::fromUtf8(e.what()));
        return;
    }
    m_running = false;
    m_written = true;
    int inserted = 0, setToPlan = 0, setToZero = 0;
    // The summary is built from the real run's reports, summed over all of them.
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
    // A failure to record the run is shown, but the dialog is still accepted, since the reports
    // were written.
    if (!m_engine->recordError().isEmpty()) m_dm.ui().showError(m_engine->recordError());
    accept();
}

void TfrmExport::btnAnulujClick() { reject(); }

void TfrmExport::reject() {
    // Once "Wykonaj" runs, the run ends the dialog; working out the figures stops on "Anuluj".
    if (m_running) return;
    // "Anuluj" during the dry run only raises the flag; the next progress callback turns it into
    // the throw that stops the run.
    if (m_previewRunning) m_previewCancelled = true;
    QDialog::reject();
}

}  // namespace wertal::exporting
