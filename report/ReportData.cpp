/*
 * Builds two banded comparison templates, one by JST and one by unit, fills them with the source's
 * rows, lays them out into pages, and exports the result as PDF, CSV or XLSX. The constructor
 * builds both templates once. Their band closures capture `this` and pointers to m_rowsD and
 * m_rowsW, so the closures read whatever rows prepare has just loaded into those vectors. The
 * onBeforePrint hooks switch the page header's visibility between sections. Every export goes
 * through QSaveFile, so a file is replaced only once it has been written in full.
 */
#include "report/ReportData.h"

#include <QFile>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <stdexcept>
#include <xlsxwriter.h>

#include "data/FieldNames.h"

namespace wertal::report {

// Edges in design millimetres. Both grids run from 3 to 207, which is kFrameLeft plus kFrameWidth,
// so their outer rules lie on the title block's frame. The JST grid gives the seven columns widths
// of 15, 22, 14, 16, 40, 43 and 54.
const GridColumns kColumnsJST{{3, 18, 40, 54, 70, 110, 153, 207}};
const GridColumns kColumnsJB{{3, 14, 30, 40, 50, 91, 147, 207}};

namespace {

constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;

// All sizes are design millimetres. Each band draws from its own top at y 0, and BandCanvas scales
// everything to the paper.
constexpr double kFrameLeft = 3, kFrameWidth = 204;
constexpr double kTitleBlockHeight = 25, kColumnBoxHeight = 12, kRowHeight = 5, kGroupLineHeight = 5;
constexpr double kPageHeaderHeight = 14.6, kFooterHeight = 6, kPageFooterHeight = 6;

// The frame with the JST's data: the title, the JST line and the year and period line.
void drawTitleBlock(BandCanvas& c, double top, const QString& title, const ReportTitle& t) {
    // The block is split into three equal rows of 25 / 3, about 8.33 mm each: the title, the JST
    // line, and the year and period line.
    const double line = kTitleBlockHeight / 3;
    c.frame({kFrameLeft, top, kFrameWidth, kTitleBlockHeight});
    c.line(kFrameLeft, top + line, kFrameLeft + kFrameWidth, top + line);
    c.line(kFrameLeft, top + 2 * line, kFrameLeft + kFrameWidth, top + 2 * line);

    c.text({67, top, 89, line}, title, kCentre, true);

    double y = top + line;
    c.text({5, y, 20, line}, QStringLiteral("Nazwa JST:"), kCentre);
    c.text({29, y, 48, line}, t.NAZWA, kLeft, false, Qt::black, true);
    c.text({81, y, 17, line}, QStringLiteral("Kod GUS:"), kCentre);
    // The five code parts go into adjacent 4 mm cells at x 99, 103, 107, 111 and 115.
    const QString code[] = {t.WK, t.PK, t.GK, t.GT, t.PT};
    // Two digits fill a 4 mm cell: they may touch its edges rather than be cut.
    for (int i = 0; i < 5; ++i) c.text({99.0 + 4 * i, y, 4, line}, code[i], kCentre).clip = false;
    c.text({138, y, 9, line}, QStringLiteral("Typ:"), kCentre);
    c.text({147, y, 17, line}, t.TYP, kLeft);
    c.text({168, y, 13, line}, QStringLiteral("Regon:"), kCentre);
    c.text({181, y, 21, line}, t.REGON, kLeft);

    y = top + 2 * line;
    c.text({5, y, 27, line}, QStringLiteral("Rok Budżetowy:"), kLeft);
    c.text({36, y, 22, line}, t.fullYear, kLeft);
    c.text({64, y, 38, line}, QStringLiteral("Okres sprawozdawczy:"), kLeft);
    c.text({107, y, 50, line}, t.periodText, kLeft);
}

// The column titles over the grid's vertical rules.
void drawColumnTitles(BandCanvas& c, double top, const GridColumns& g) {
    // The upper half of the box holds "Klasyfikacja budżetowa" across the four code columns. The
    // rules between those columns start at the half, while the rules before the amounts run the
    // full 12 mm. The amount titles fill the whole height and wrap.
    const double* e = g.edge;
    const double h = kColumnBoxHeight, half = h / 2;
    c.frame({g.left(), top, g.right() - g.left(), h});
    c.text({e[0], top, e[4] - e[0], half}, QStringLiteral("Klasyfikacja budżetowa"), kCentre);
    c.line(e[0], top + half, e[4], top + half);
    for (int i = 1; i < 4; ++i) c.line(e[i], top + half, e[i], top + h);
    for (int i = 4; i < 7; ++i) c.line(e[i], top, e[i], top + h);
    const QString lower[] = {QStringLiteral("Dział"), QStringLiteral("Rozdział"), QStringLiteral("Par"),
                             QStringLiteral("Par4")};
    for (int i = 0; i < 4; ++i) c.text({e[i], top + half, e[i + 1] - e[i], half}, lower[i], kCentre);
    const QString amounts[] = {QStringLiteral("Wartość planu Orvel"), QStringLiteral("Plan Olmara"),
                               QStringLiteral("Różnica planów")};
    for (int i = 0; i < 3; ++i)
        c.text({e[4 + i], top, e[5 + i] - e[4 + i], h}, amounts[i], kCentre, false, Qt::black, true);
}

// A side missing from the comparison prints as an empty cell, not as 0.
QString amountText(const std::optional<Decimal>& d) { return d ? d->toDisplay() : QString(); }

void drawRow(BandCanvas& c, const GridColumns& g, const ComparisonRow& r, const QColor& differenceColour) {
    const double* e = g.edge;
    // Coordinates are relative to the row band's top, so each row is a 5 mm box with six inner
    // rules.
    c.frame({g.left(), 0, g.right() - g.left(), kRowHeight});
    for (int i = 1; i < 7; ++i) c.line(e[i], 0, e[i], kRowHeight);
    const QString cls[] = {r.key.dzial, r.key.rozdzial, r.key.par, r.key.par4};
    for (int i = 0; i < 4; ++i) c.text({e[i], 0, e[i + 1] - e[i], kRowHeight}, cls[i], kLeft);
    c.text({e[4], 0, e[5] - e[4], kRowHeight}, amountText(r.plan), kRight);
    c.text({e[5], 0, e[6] - e[5], kRowHeight}, amountText(r.value), kRight);
    c.text({e[6], 0, e[7] - e[6], kRowHeight}, r.difference.toDisplay(), kRight, false, differenceColour);
}

// The 5 mm line is centred in the band. A 7 mm band puts it at 1 mm, a 6 mm band at 0.5 mm. The
// unit name fills the rest of the frame from x 50, which is 157 mm.
void drawGroupHeader(BandCanvas& c, double bandHeight, const QString& unitName) {
    const double top = (bandHeight - kGroupLineHeight) / 2;
    c.frame({kFrameLeft, top, kFrameWidth, kGroupLineHeight});
    c.text({4, top, 46, kGroupLineHeight}, QStringLiteral("Jednostka Budżetowa:"), kLeft);
    c.text({50, top, kFrameLeft + kFrameWidth - 50, kGroupLineHeight}, unitName, kLeft, true);
}

// QSaveFile writes to a temporary file and puts it under `path` only on commit. A failed open, a
// short write or a failed commit throws, and the discarded save leaves any earlier file under
// `path` as it was.
void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error(
            QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, f.errorString()).toStdString());
}

}  // namespace

// Both templates are built once and hold closures over `this`. That is why ReportData cannot be
// copied or assigned.
ReportData::ReportData(ReportSource& source) : m_source(source) {
    buildTemplate(jstReport, false);
    buildTemplate(unitReport, true);
}

// The context's byJst() choice picks the template: comparison by JST means not per unit.
bool ReportData::perUnit() const { return !m_source.context().byJst(); }

void ReportData::buildTemplate(BandedReport& r, bool unit) {
    // The lambdas below capture the grid by value. The page footer captures `r` by reference, and
    // `r` is one of this object's own templates, so it lives as long as the closure.
    const GridColumns& g = unit ? kColumnsJB : kColumnsJST;
    r.name = QStringLiteral("Wertal");
    // The first page opens with a section header that carries its own column titles, so the
    // column-title page header starts hidden.
    r.pageHeaderVisibleAtStart = false;
    // The frame's width fills the printable width whatever the paper and margins.
    r.designLeft = kFrameLeft;
    r.designWidth = kFrameWidth;
    r.pageFooter = Band{
        QStringLiteral("PageFooter1"), BandKind::Footer, kPageFooterHeight, true, {}, [&r](BandCanvas& c, int page) {
            // The text sits in the lowest 4.5 mm of the 6 mm footer. Pages are counted from 0, so
            // the first of 12 pages reads "Strona 1 z 12". r.pageCount() already holds the total
            // when the footers are drawn.
            c.text({kFrameLeft, kPageFooterHeight - 4.5, kFrameWidth, 4.5},
                   QStringLiteral("Strona %1 z %2").arg(page + 1).arg(r.pageCount()), kRight);
        }};
    r.pageHeader = Band{
        QStringLiteral("PageHeader1"), BandKind::PageHeader, kPageHeaderHeight, false, {}, [g](BandCanvas& c, int) {
            // The column titles start 2.6 mm down, so their 12 mm box ends at the page header's
            // bottom.
            drawColumnTitles(c, kPageHeaderHeight - kColumnBoxHeight, g);
        }};

    // `n` numbers the band names (Header1, MasterData2 and so on) by which BandedReport::band
    // finds them. `rows` points at a member vector, read only while a layout runs.
    const auto makeSection = [this, g, unit](int n, const QString& section, const QString& title, double headerHeight,
                                             QVector<ComparisonRow>* rows) {
        ReportSection s;
        s.outlineTitle = section;
        s.header = Band{QStringLiteral("Header%1").arg(n),
                        BandKind::Header,
                        headerHeight,
                        true,
                        {},
                        [this, title, headerHeight, g](BandCanvas& c, int) {
                            // The title block takes 1 to 26 mm. The column titles start at
                            // headerHeight − 12, which is 29 for a 41 mm header and 28 for a 40 mm
                            // one, so they end at the band's bottom.
                            drawTitleBlock(c, 1, title, m_title);
                            drawColumnTitles(c, headerHeight - kColumnBoxHeight, g);
                        }};
        // Counted at layout time, so the count follows the rows prepare loaded last.
        s.rowCount = [rows] { return int(rows->size()); };
        s.masterData = Band{QStringLiteral("MasterData%1").arg(n),
                            BandKind::MasterData,
                            kRowHeight,
                            true,
                            {},
                            [rows, g](BandCanvas& c, int row) {
                                const ComparisonRow& r = (*rows)[row];
                                drawRow(c, g, r, differenceColour(r));
                            }};
        if (unit) {
            // The incomes' unit line gets a 7 mm band and the expenses' a 6 mm one; the line stays
            // centred in either.
            const double h = n == 1 ? 7 : 6;
            s.groupHeader = Band{QStringLiteral("GroupHeader%1").arg(n),
                                 BandKind::GroupHeader,
                                 h,
                                 true,
                                 {},
                                 [rows, h](BandCanvas& c, int row) { drawGroupHeader(c, h, (*rows)[row].unitName); }};
            // A page that continues a unit's rows says whose they are.
            s.groupContinued = [rows, h](BandCanvas& c, int row) {
                drawGroupHeader(c, h, (*rows)[row].unitName + QStringLiteral(" (cd.)"));
            };
            // The layout starts a new group wherever this name differs from the previous row's. A
            // unit whose rows are not adjacent therefore gets a header each time it reappears.
            s.groupCondition = [rows](int row) { return (*rows)[row].unitName; };
        }
        return s;
    };

    // The incomes header is 40 mm in the unit template and 41 mm in the JST template; the expenses
    // header is 41 mm in both.
    ReportSection incomes = makeSection(1, QStringLiteral("DOCHODY"), QStringLiteral("Raport porównawczy DOCHODY"),
                                        unit ? 40 : 41, &m_rowsD);
    // The sequence runs as follows. The incomes header shows the page header, so pages that
    // continue income rows get column titles. The incomes footer hides it first, so a page started
    // only for that footer has none. The expenses header shows it again for the expense rows.
    incomes.header.onBeforePrint = [this] { fillPageHeader(); };
    incomes.footer =
        Band{QStringLiteral("Footer1"), BandKind::Footer, kFooterHeight, true, [this] { fillPageFooter(); }, {}};
    ReportSection expenses =
        makeSection(2, QStringLiteral("WYDATKI"), QStringLiteral("Raport porównawczy WYDATKI"), 41, &m_rowsW);
    expenses.header.onBeforePrint = [this] { fillSectionHeader(); };
    r.sections = {incomes, expenses};
}

// These hooks act on currentReport(), which is the template prepare is laying out as long as the
// comparison method does not change during the layout.
void ReportData::fillPageHeader() { currentReport().pageHeader.visible = true; }
void ReportData::fillPageFooter() { currentReport().pageHeader.visible = false; }
void ReportData::fillSectionHeader() { currentReport().pageHeader.visible = true; }

QColor ReportData::differenceColour(const ComparisonRow& r) {
    // Red marks a row that does not match. For example, a plan of 100,00 with no value is red even
    // where the difference shows 0.
    return !r.difference.isZero() || !r.plan || !r.value ? QColor(255, 0, 0) : QColor(0, 0, 0);
}

void ReportData::readTitle() {
    // The title is cleared first, so with no context set every field except the period text stays
    // empty.
    m_title = {};
    const CheckContext& c = m_source.context();
    if (c.isSet()) {
        const JstIdentity& j = c.jst();
        m_title.NAZWA = j.name;
        m_title.WK = j.wk;
        m_title.PK = j.pk;
        m_title.GK = j.gk;
        m_title.GT = j.gt;
        m_title.PT = j.pt;
        m_title.TYP = j.type;
        m_title.REGON = j.regon;
        m_title.fullYear = c.year().full();
    }
    m_title.periodText = m_source.periodText();
}

const PreparedReport& ReportData::prepare(const PageSettings& page) {
    // A cancelled build leaves the report of the last run as it was.
    const PreparedReport before = m_prepared;
    const ReportTitle titleBefore = m_title;
    const QVector<ComparisonRow> rowsDBefore = m_rowsD, rowsWBefore = m_rowsW;
    try {
        // A first begin with a total of 0 runs while the rows are read; the real total is known
        // only after they are loaded.
        m_progress.begin(QStringLiteral("Przygotowywanie raportu..."), 0);
        m_prepared = {};
        const bool unit = perUnit();
        readTitle();
        m_rowsD = m_source.shownRows(true, unit);
        m_rowsW = m_source.shownRows(false, unit);
        // The bar follows the rows laid out, the bulk of the work; it is told every few dozen
        // rows, often enough for the window and "Anuluj" to stay live.
        const int rows = int(m_rowsD.size() + m_rowsW.size());
        m_progress.begin(QStringLiteral("Przygotowywanie raportu..."), rows);
        // The callback receives the running count over both sections. With 70 rows, for example,
        // the bar is told at 32 and 64, and at 70 by the call after the layout.
        m_prepared = currentReport().prepare(page, [this](int done) {
            if (done % 32 == 0) m_progress.at(done);
        });
        m_progress.at(rows);
    } catch (const OperationCancelled&) {
        m_prepared = before;
        m_title = titleBefore;
        m_rowsD = rowsDBefore;
        m_rowsW = rowsWBefore;
        throw;
    }
    return m_prepared;
}

void ReportData::exportPdf(const QString& path) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, f.errorString()).toStdString());
    {
        QPdfWriter w(&f);
        w.setTitle(QStringLiteral("Raport porównawczy"));
        w.setCreator(m_prepared.name);
        // At 600 dpi the renderer's 0.25 mm line comes to round(0.25 × 600 / 25.4) = 6 device
        // pixels.
        w.setResolution(600);
        paintReport(m_prepared, w);
    }
    if (!f.commit())
        throw std::runtime_error(
            QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, f.errorString()).toStdString());
}

void ReportData::exportCsv(const QString& path) const {
    // The byte-order mark tells spreadsheet programs that the Polish letters are UTF-8.
    writeFileAtomically(path, QByteArray("\xEF\xBB\xBF") + comparisonCsv(allRows(), perUnit()).toUtf8());
}

// The workbook gets the rows of the last prepared report, in the same order as allRows gives them:
// incomes, then expenses.
void ReportData::exportXlsx(const QString& path) const { writeComparisonXlsx(allRows(), perUnit(), path); }

void writeComparisonXlsx(const ShownRows& rows, bool perUnit, const QString& path) {
    // libxlsxwriter writes only to a file name: build the workbook aside, then put it in
    // place in one step so that a failure never leaves half a file under the user's name.
    QTemporaryDir tmp;
    if (!tmp.isValid()) throw std::runtime_error("Nie można utworzyć katalogu tymczasowego dla pliku XLSX");
    // libxlsxwriter takes an 8-bit file name, so the path is encoded the way the system expects
    // local file names.
    const QByteArray tmpPath = QFile::encodeName(tmp.filePath(QStringLiteral("raport.xlsx")));
    lxw_workbook* wb = workbook_new(tmpPath.constData());
    if (!wb) throw std::runtime_error("Nie można utworzyć skoroszytu XLSX");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Raport");
    lxw_format* head = workbook_add_format(wb);
    format_set_bold(head);
    format_set_text_wrap(head);
    lxw_format* amount = workbook_add_format(wb);
    // Thousands grouped and two decimals: with a Polish locale the spreadsheet shows
    // "1 234,50", as the program does.
    format_set_num_format_index(amount, 4);  // built-in "#,##0.00"
    lxw_format* text = workbook_add_format(wb);
    format_set_num_format(text, "@");  // classification codes keep their leading zeros

    QStringList titles = {QStringLiteral("Sekcja")};
    if (perUnit) titles << QStringLiteral("Nazwa jednostki");
    titles << QStringLiteral("DZIAŁ") << QStringLiteral("ROZDZIAŁ") << field::PAR << field::PAR4
           << QStringLiteral("Wartość planu Orvel") << QStringLiteral("Plan Olmara") << QStringLiteral("Różnica planów")
           << QStringLiteral("Klasa");
    lxw_error err = LXW_NO_ERROR;
    // Only the first error is kept, so the message names the first write that failed, and later
    // calls still run.
    const auto ok = [&err](lxw_error e) {
        if (e != LXW_NO_ERROR && err == LXW_NO_ERROR) err = e;
    };
    for (int c = 0; c < titles.size(); ++c)
        ok(worksheet_write_string(ws, 0, lxw_col_t(c), titles[c].toUtf8().constData(), head));

    // The amounts start after Sekcja, the optional unit name and the four codes: column 6 per
    // unit, column 5 by JST.
    const int firstAmount = perUnit ? 6 : 5;
    for (int i = 0; i < rows.size(); ++i) {
        const ComparisonRow& r = rows[i];
        // Row 0 holds the titles, so data row i goes to sheet row i + 1.
        const lxw_row_t row = lxw_row_t(i + 1);
        lxw_col_t col = 0;
        const auto str = [&](const QString& s, lxw_format* f) {
            // An empty text is written as a blank cell that still carries the column's format.
            if (s.isEmpty())
                ok(worksheet_write_blank(ws, row, col, f));
            else
                ok(worksheet_write_string(ws, row, col, s.toUtf8().constData(), f));
            ++col;
        };
        const auto num = [&](const std::optional<Decimal>& d) {
            // A missing side is a formatted blank cell rather than 0, matching the printed report.
            if (d)
                ok(worksheet_write_number(ws, row, col, d->toDouble(), amount));
            else
                ok(worksheet_write_blank(ws, row, col, amount));
            ++col;
        };
        str(r.section(), nullptr);
        if (perUnit) str(r.unitName, nullptr);
        str(r.key.dzial, text);
        str(r.key.rozdzial, text);
        str(r.key.par, text);
        str(r.key.par4, text);
        num(r.plan);
        num(r.value);
        num(r.difference);
        str(classCaption(r.cls), nullptr);
    }
    ok(worksheet_set_column(ws, 0, 0, 10, nullptr));
    if (perUnit) ok(worksheet_set_column(ws, 1, 1, 40, nullptr));
    // The four code columns run from firstAmount − 4 to firstAmount − 1, for example 2 to 5 per
    // unit. They are 9 wide and formatted as text.
    ok(worksheet_set_column(ws, lxw_col_t(firstAmount - 4), lxw_col_t(firstAmount - 1), 9, text));
    // The three amount columns are 18 wide and use the amount format, followed by the Klasa column
    // 20 wide.
    ok(worksheet_set_column(ws, lxw_col_t(firstAmount), lxw_col_t(firstAmount + 2), 18, amount));
    ok(worksheet_set_column(ws, lxw_col_t(firstAmount + 3), lxw_col_t(firstAmount + 3), 20, nullptr));
    worksheet_freeze_panes(ws, 1, 0);
    // The filter covers the title row and every data row, from 0 to rows.size(), across all titled
    // columns.
    ok(worksheet_autofilter(ws, 0, 0, lxw_row_t(rows.size()), lxw_col_t(titles.size() - 1)));

    // The workbook is closed even after a write error so that it is freed. The close's own error
    // counts only when no earlier error was kept.
    const lxw_error closed = workbook_close(wb);
    if (err == LXW_NO_ERROR) err = closed;
    if (err != LXW_NO_ERROR)
        throw std::runtime_error(QStringLiteral("Nie można zapisać pliku %1: %2")
                                     .arg(path, QString::fromUtf8(lxw_strerror(err)))
                                     .toStdString());
    // The finished workbook is read back and then handed to QSaveFile, which puts it under the
    // user's path in one step.
    QFile built(QFile::decodeName(tmpPath));
    if (!built.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Nie można odczytać pliku tymczasowego %1").arg(built.fileName()).toStdString());
    writeFileAtomically(path, built.readAll());
}

}  // namespace wertal::report
