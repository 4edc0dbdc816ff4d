/*
 * Shows the session's comparison in two tabbed grids, income and expense, each backed by a
 * ComparisonModel. Each model's source is a function that returns the shown rows of one table of
 * the data module's ComparisonBuilder. bind registers a change listener on that builder, so a
 * rerun or a filter change refreshes both grids; release removes the listener and empties both
 * models. Four legend check boxes make up the class filter handed to the session. The export and
 * report buttons open their flows over the window inside host().guarded. A status line reports
 * what the last export wrote and whether the comparison after it was left unfinished.
 */
#include "app/wizard/ComparisonPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "app/RowGrid.h"
#include "app/ProgressDialog.h"
#include "compare/Classification.h"
#include "compare/ComparisonModel.h"
#include "session/CheckData.h"
#include "session/CheckReportSource.h"
#include "export/ExportFlow.h"
#include "report/ReportPreview.h"
#include "session/CheckSession.h"

namespace wertal::app {
namespace {

// Gives a legend box a coloured ground with black text, so its colour matches the rows it filters.
void paintLegend(QCheckBox* box, const QColor& colour) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, Qt::black);
    box->setPalette(pal);
    box->setAutoFillBackground(true);
    // Styles paint a check box's ground themselves; a style sheet makes the legend colour show.
    box->setStyleSheet(
        QStringLiteral("QCheckBox { background-color: %1; color: black; padding: 2px 4px; }").arg(colour.name()));
}

}  // namespace

ComparisonPage::ComparisonPage(PageHost& host, QWidget* parent) : WizardPage(host, parent) {
    setObjectName(QStringLiteral("ComparisonPage"));
    setTitle(QStringLiteral("Zestawienie porównawcze"));
    setSubTitle(QStringLiteral("Porównanie wybranych przez użytkownika sprawozdań z Planem Budżetowym"));

    // The models are children of the page, so they live as long as the page does.
    m_incomeModel = new ComparisonModel(this);
    m_expenseModel = new ComparisonModel(this);

    comparisonTabs = new QTabWidget(this);
    comparisonTabs->setObjectName(QStringLiteral("comparisonTabs"));
    // The grids get no parent here; addTab reparents them into the tab widget.
    incomeGrid = new RowGrid(m_incomeModel);
    incomeGrid->setObjectName(QStringLiteral("incomeGrid"));
    // Each grid gets its own settings key, so income and expense grids keep separate settings.
    incomeGrid->setSettingsKey(QStringLiteral("porownanieDochodow"));
    expenseGrid = new RowGrid(m_expenseModel);
    expenseGrid->setObjectName(QStringLiteral("expenseGrid"));
    expenseGrid->setSettingsKey(QStringLiteral("porownanieWydatkow"));
    comparisonTabs->addTab(incomeGrid, QStringLiteral("DOCHODY"));
    comparisonTabs->addTab(expenseGrid, QStringLiteral("WYDATKI"));

    showEqualBox = new QCheckBox(QStringLiteral("Zgodne"));
    showDifferentBox = new QCheckBox(QStringLiteral("Niezgodne"));
    showNoPlanBox = new QCheckBox(QStringLiteral("Brak pozycji Orvel"));
    showNoReportBox = new QCheckBox(QStringLiteral("Brak pozycji Olmara"));
    showEqualBox->setObjectName(QStringLiteral("showEqualBox"));
    showDifferentBox->setObjectName(QStringLiteral("showDifferentBox"));
    showNoPlanBox->setObjectName(QStringLiteral("showNoPlanBox"));
    showNoReportBox->setObjectName(QStringLiteral("showNoReportBox"));
    // "Zgodne" wears the colour of text on a highlighted caption; the others their rows' colours.
    paintLegend(showEqualBox, palette().color(QPalette::Active, QPalette::HighlightedText));
    paintLegend(showDifferentBox, kDifferentColour);
    paintLegend(showNoPlanBox, kNoPlanColour);
    paintLegend(showNoReportBox, kNoReportColour);
    exportButton = new QPushButton(QStringLiteral("Eksport planu"));
    exportButton->setObjectName(QStringLiteral("exportButton"));
    reportButton = new QPushButton(QStringLiteral("Pokaż raport"));
    reportButton->setObjectName(QStringLiteral("reportButton"));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    // All four classes start shown. clicked fires on user clicks, not on setChecked, so setting
    // the initial state here does not run the filter.
    for (QCheckBox* c : {showEqualBox, showDifferentBox, showNoPlanBox, showNoReportBox}) {
        c->setChecked(true);
        bottom->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] { classFilterChanged(); });
    }
    bottom->addStretch(1);
    bottom->addWidget(exportButton);
    bottom->addWidget(reportButton);
    connect(exportButton, &QPushButton::clicked, this, [this] { openExport(); });
    connect(reportButton, &QPushButton::clicked, this, [this] { openReport(); });

    // What the last export wrote, once it has run.
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    statusLabel->setVisible(false);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(comparisonTabs, 1);
    l->addLayout(bottom);
    l->addWidget(statusLabel);
}

void ComparisonPage::bind(CheckSession& session) {
    // Before taking a new session, the listener is removed from the old session's builder;
    // otherwise that builder would still call back into this page.
    if (this->session() && m_listener) this->session()->dataModule().comparison().removeChangeListener(m_listener);
    WizardPage::bind(session);
    // The grids take the shown rows again whenever a run or the filter changes them.
    m_listener = session.dataModule().comparison().addChangeListener([this] { showComparisonTables(); });
    showComparisonTables();
}

// Clearing both sources and zeroing the listener id means a later bind or release finds nothing to
// remove.
void ComparisonPage::release() {
    if (session() && m_listener) session()->dataModule().comparison().removeChangeListener(m_listener);
    m_listener = 0;
    m_incomeModel->setSource({});
    m_expenseModel->setSource({});
}

// Measures the widest layout with a throwaway model and grid over the per-unit income table, using
// the income grid's font.
int ComparisonPage::widthNeeded() {
    // The per-unit comparison is the widest: its seven columns and a unit's name.
    ComparisonModel model;
    describeComparisonGrid(model, true, Flow::Income);
    const ComparisonBuilder& c = session()->dataModule().comparison();
    model.setSource([&c] { return c.table(true, Flow::Income).shown(); });
    RowGrid grid(&model);
    grid.setFont(incomeGrid->font());
    grid.fitDisplayWidths();
    // The tab frame around a grid.
    const int tabFrame = 2 * (comparisonTabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4);
    // The page never asks for less than its layout's own size hint.
    return std::max(grid.fittedWidth(RowGrid::kNameChars) + tabFrame, layout()->sizeHint().width());
}

void ComparisonPage::showComparisonTables() {
    const bool perUnit = session()->showingUnitComparison();
    const ComparisonBuilder& c = session()->dataModule().comparison();
    for (auto [model, grid, flow] : {std::tuple{m_incomeModel, incomeGrid, Flow::Income},
                                     std::tuple{m_expenseModel, expenseGrid, Flow::Expense}}) {
        // Columns are described again only on the first call, when columnCount is 0, or when
        // switching between per-unit and whole comparison.
        const bool sameTable = model->columnCount() > 0 && m_showingPerUnit == perUnit;
        if (!sameTable) describeComparisonGrid(*model, perUnit, flow);
        // The source is set again on every call. It reads the builder through a reference, so it
        // returns the table as it stands whenever the model asks.
        model->setSource([&c, perUnit, flow = flow] { return c.table(perUnit, flow).shown(); });
        // Widths are refitted only when the column layout has changed.
        if (!sameTable) grid->fitDisplayWidths();
    }
    // Remembering the mode lets the next call tell whether the columns still fit.
    m_showingPerUnit = perUnit;
}

void ComparisonPage::enter() {
    // The page is entered from the check page, whose comparison is current.
    m_comparisonOutdated = false;
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Index 1 is the expense tab, added second. It is only brought forward the first time the
        // page is entered.
        comparisonTabs->setCurrentIndex(1);  // "WYDATKI" in front when first shown
    }
    // The filter is applied again before the tables are bound, so the grids show the session's
    // current classes.
    session()->applyClassFilter();
    showComparisonTables();
    incomeGrid->fitDisplayWidths();
    expenseGrid->fitDisplayWidths();
    // What the status line says holds now (a restore since may have taken the export back).
    showStatus();
}

void ComparisonPage::classFilterChanged() {
    if (!session()) return;
    // The box states are read in the same order as ClassFilter's fields: equal, different, no
    // plan, no report.
    host().guarded([this] {
        session()->setShownClasses(ClassFilter{showEqualBox->isChecked(), showDifferentBox->isChecked(),
                                               showNoPlanBox->isChecked(), showNoReportBox->isChecked()});
        session()->applyClassFilter();
    });
}

// The export's and the report's dialogs sit on the window, as its progress dialogs do.
void ComparisonPage::openExport() {
    if (!session()) return;
    host().guarded([this] {
        using Comparison = exporting::ExportFlow::Comparison;
        const Comparison comparison = host().exportFlow().openExport(
            window(), session()->dataModule(),
            [](QWidget* over, const QString& label, bool cancellable) {
                return std::make_unique<ProgressDialogSink>(over, label, cancellable);
            },
            // The comparison rebuilt once the export's dialog has closed reports to a progress
            // dialog of the window, made only then: it repaints over the closed dialog's place
            // and can be cancelled.
            [this](const std::function<void()>& rebuild) {
                return host().withProgress(QStringLiteral("Porównywanie planu ze sprawozdaniami..."), rebuild);
            });
        // An Unchanged result keeps the earlier flag. Any other result sets the flag only when the
        // rebuild reported Outdated.
        if (comparison != Comparison::Unchanged) m_comparisonOutdated = comparison == Comparison::Outdated;
    });
    // Runs after the guarded block whatever the export did, so the tables and status line match
    // the builder's state.
    showComparisonTables();
    showStatus();
}

// The label is hidden when there is neither an export summary nor an outdated notice.
void ComparisonPage::showStatus() {
    QStringList lines;
    const QString written = host().exportFlow().session().lastExportSummary;
    if (!written.isEmpty()) lines << written;
    if (m_comparisonOutdated)
        lines << QStringLiteral(
            "Porównania po eksporcie nie dokończono: tabele pokazują stan sprzed otwarcia okna eksportu. Aby je "
            "odświeżyć, wróć do poprzedniej strony i przejdź dalej.");
    statusLabel->setText(lines.join(QLatin1Char('\n')));
    statusLabel->setVisible(!lines.isEmpty());
}

void ComparisonPage::forgetExportStatus() {
    // The summary is kept in the export flow's session, so clearing it here clears it for every
    // reader of that session.
    host().exportFlow().session().lastExportSummary.clear();
    showStatus();
}

// Without a bound session the button does nothing. Otherwise the report reads the current data
// module through a CheckReportSource.
void ComparisonPage::openReport() {
    if (session())
        host().guarded([this] {
            CheckReportSource source(session()->dataModule());
            report::openReport(window(), source, [](QWidget* over, const QString& label, bool cancellable) {
                return std::make_unique<ProgressDialogSink>(over, label, cancellable);
            });
        });
}

}  // namespace wertal::app
