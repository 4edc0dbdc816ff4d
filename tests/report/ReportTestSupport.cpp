/*
 * Implements the report test helpers. addRow turns a Row of decimal strings into a ComparisonRow
 * and inserts it, and fillContext writes a fixed JST identity, year and period into the data
 * module's context. pdfPages runs pdftotext and splits its output into pages, and countLines
 * counts the lines that hold a word sequence. renderPage paints a prepared page into an image, and
 * inkIn counts the red and dark pixels inside a millimetre rectangle of it.
 */
#include "ReportTestSupport.h"

#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

namespace wertal::test {

void addRow(ComparisonTable& t, const Row& r) {
    const auto amount = [](const std::optional<QString>& s) -> std::optional<Decimal> {
        if (!s) return std::nullopt;
        return *Decimal::parse(*s);
    };
    ComparisonRow row;
    row.key = {r.dzial, r.rozdzial, r.par, r.par4};
    // A row counts as in the plan whenever a plan string is given, even "0".
    row.inPlan = bool(r.plan);
    // isJST wins when it is set; otherwise the presence of a value decides. For example, value
    // nullopt with isJST true marks the row as reported but leaves the cell empty.
    row.inReport = r.isJST.value_or(bool(r.value));
    row.plan = amount(r.plan);
    row.value = amount(r.value);
    // Unit id and name are copied only into per-unit tables; JST tables keep their defaults.
    if (t.perUnit()) {
        row.unitId = r.unitId;
        row.unitName = r.unitName;
    }
    t.insert(row);
}

void fillContext(CheckData& dm, const QString& name) {
    // The context is taken as a copy, changed, and written back with setContext.
    CheckContext c = dm.context();
    JstIdentity jst;
    jst.id = 1;
    jst.name = name;
    jst.type = QStringLiteral("gmina");
    jst.wk = QStringLiteral("02");
    jst.pk = QStringLiteral("61");
    jst.gk = QStringLiteral("01");
    jst.gt = QStringLiteral("1");
    jst.pt = QStringLiteral("1");
    jst.regon = QStringLiteral("123456785");
    c.setJst(jst);
    c.setYear(BudgetYear(QStringLiteral("10")));
    c.setPeriod({QStringLiteral("A"), 0, QString()});
    dm.setContext(c);
}

QStringList pdfPages(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // A run over 60 s or a nonzero exit throws, carrying pdftotext's stderr.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("pdftotext failed: " + p.readAllStandardError().toStdString());
    // pdftotext ends every page with a form feed, so the split leaves an empty last piece, which
    // the next line drops.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

int countLines(const QString& text, const QStringList& words) {
    QStringList escaped;
    for (const QString& w : words) escaped << QRegularExpression::escape(w);
    // For {"700","70005"} the pattern is (^|\s)700\s+70005($|\s), so "1700 70005" does not match:
    // each word must stand on its own.
    const QRegularExpression re(QStringLiteral("(^|\\s)") + escaped.join(QStringLiteral("\\s+")) +
                                QStringLiteral("($|\\s)"));
    int n = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (re.match(line).hasMatch()) ++n;
    return n;
}

QImage renderPage(const report::PreparedReport& r, int page, int dpi) {
    // Millimetres to pixels, rounded. At 100 dpi a 210 mm width gives 210/25.4*100 = 826.77, which
    // rounds to 827.
    const int w = int(r.page.width / 25.4 * dpi + 0.5), h = int(r.page.height / 25.4 * dpi + 0.5);
    QImage img(w, h, QImage::Format_RGB32);
    // Records the resolution in dots per metre (100 dpi gives 3937), which inkIn reads back to
    // convert millimetres.
    img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    report::renderPage(r, page, p);
    p.end();
    return img;
}

InkCount inkIn(const QImage& img, const QRectF& mm) {
    // Pixels per millimetre; 3937 dots per metre gives 3.937.
    const double s = img.dotsPerMeterX() * 0.001;
    // Stay clear of the cell's frame lines: only the glyphs inside count.
    const QRect px = QRectF(mm.x() * s, mm.y() * s, mm.width() * s, mm.height() * s).toRect().adjusted(3, 3, -3, -3);
    InkCount c;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
            const QColor col = img.pixelColor(x, y);
            // Red is tested first, so a strongly red pixel is never counted as dark.
            if (col.red() > 180 && col.green() < 90 && col.blue() < 90)
                ++c.red;
            else if (col.red() < 110 && col.green() < 110 && col.blue() < 110)
                ++c.dark;
        }
    return c;
}

}  // namespace wertal::test
