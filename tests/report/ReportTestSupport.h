#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

#include "session/CheckData.h"
#include "report/ReportLayout.h"

// Helpers shared by the report tests: comparison rows put into the data module's tables the
// way the comparison builds leave them, and the PDF read back as text.
namespace wertal::test {

struct Row {
    Row(QString dz, QString rz, QString p, QString p4, std::optional<QString> planValue,
        std::optional<QString> reported, std::optional<bool> reportHasIt = std::nullopt, int unit = 0,
        QString name = {})
        : dzial(std::move(dz)),
          rozdzial(std::move(rz)),
          par(std::move(p)),
          par4(std::move(p4)),
          plan(std::move(planValue)),
          value(std::move(reported)),
          isJST(reportHasIt),
          unitId(unit),
          unitName(std::move(name)) {}
    QString dzial, rozdzial, par, par4;
    std::optional<QString> plan, value;  // "1234.50"; nullopt = empty cell
    std::optional<bool> isJST;           // default: a reported value exists
    int unitId = 0;
    QString unitName;
};

void addRow(ComparisonTable& table, const Row& r);

// The context row as start-up leaves it (no period query behind it).
void fillContext(CheckData& dm, const QString& name = QStringLiteral("Gmina Testowa"));

// `pdftotext -layout` of the file: one string per page.
QStringList pdfPages(const QString& pdf);

// Lines of the text that contain every one of the words, in order, blanks between them.
int countLines(const QString& text, const QStringList& words);

// A page painted into an image at the given resolution, on white.
QImage renderPage(const report::PreparedReport& r, int page, int dpi);

// Share of pixels inside rect (millimetres) that are pure-ish red / dark grey (glyph pixels).
struct InkCount {
    int red = 0;
    int dark = 0;
};
InkCount inkIn(const QImage& page, const QRectF& rectMm);

}  // namespace wertal::test
