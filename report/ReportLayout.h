#pragma once
#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

class QFont;
class QPainter;
class QPagedPaintDevice;

// A small banded report layer: bands of fixed height laid out top to bottom onto pages,
// with a page header, section headers and footers, master data and group headers, and the
// prepared pages kept as drawing lists in millimetres so that the preview, the printer and
// the PDF writer paint the same thing.
namespace wertal::report {

// Paper and margins in millimetres. Bands start at the left margin; their contents are
// placed by their own millimetre positions from there (scaled to the printable width when
// the report gives its design width).
struct PageSettings {
    double width = 210.0;  // A4 portrait
    double height = 297.0;
    // Sides of 5 mm: inside what common printers can print on.
    QMarginsF margins{kMinimumSideMargin, 10.0, kMinimumSideMargin, 10.0};  // left, top, right, bottom
    static constexpr double kMinimumSideMargin = 5.0;

    double bodyTop() const { return margins.top(); }
    double bodyBottom() const { return height - margins.bottom(); }
    bool operator==(const PageSettings& o) const {
        return width == o.width && height == o.height && margins == o.margins;
    }
};

// One drawing on a prepared page, in millimetres from the paper's top-left corner.
struct ReportObject {
    enum class Kind { Text, Frame, Line };
    Kind kind = Kind::Text;
    QRectF rect;  // Line: from rect.topLeft() to rect.bottomRight()
    QString text;
    int alignment = 0;  // Qt::Alignment flags of a text
    bool bold = false;
    QColor colour = Qt::black;
    bool wordWrap = false;
    bool clip = true;  // text kept inside its cell
    double gap = 1.0;  // millimetres between the cell's side and a left- or right-aligned text
    QString band;      // the band that drew it ("MasterData1", "PageHeader1", ...)
    int row = -1;      // data row of a master data or group header band
};

struct PreparedPage {
    QVector<ReportObject> objects;
};

// An entry of the preview's outline: a section or a unit, and where it starts.
struct OutlineEntry {
    QString title;
    int level = 0;
    int page = 0;    // 0-based
    double top = 0;  // millimetres from the top of the paper
};

struct PreparedReport {
    QString name;
    PageSettings page;
    // Paper millimetres per design millimetre: the design's width fitted between the margins.
    double scale = 1.0;
    QVector<PreparedPage> pages;
    QVector<OutlineEntry> outline;
};

// What a band draws into, relative to the band's top-left corner.
class BandCanvas {
public:
    BandCanvas(PreparedPage& page, QPointF origin, QString band, int row, double scale = 1.0)
        : m_page(page), m_origin(origin), m_band(std::move(band)), m_row(row), m_scale(scale) {}
    ReportObject& text(const QRectF& r, const QString& t, int alignment, bool bold = false,
                       const QColor& colour = Qt::black, bool wordWrap = false);
    void frame(const QRectF& r);
    void line(double x1, double y1, double x2, double y2);

private:
    ReportObject& add(ReportObject::Kind k, const QRectF& r);
    PreparedPage& m_page;
    QPointF m_origin;
    QString m_band;
    int m_row;
    double m_scale;
};

enum class BandKind { PageHeader, Header, GroupHeader, MasterData, Footer };

struct Band {
    QString name;
    BandKind kind = BandKind::MasterData;
    double height = 0;  // millimetres
    bool visible = true;
    std::function<void()> onBeforePrint;
    // Draws the band; row is the data row of a master data or group header band, the page
    // (0-based) of a page footer, else -1.
    std::function<void(BandCanvas&, int row)> draw;
};

// A header, the master data rows (grouped when a group header is given) and a footer.
struct ReportSection {
    QString outlineTitle;
    Band header;
    std::optional<Band> groupHeader;
    std::function<QString(int row)> groupCondition;  // the value that starts a new group when it changes
    // The group header drawn again at the top of a page that continues its group; none when unset.
    std::function<void(BandCanvas&, int row)> groupContinued;
    Band masterData;
    std::optional<Band> footer;
    std::function<int()> rowCount;
};

// A report template: the page header and the sections in order.
class BandedReport {
public:
    QString name;
    Band pageHeader;
    bool pageHeaderVisibleAtStart = false;
    QVector<ReportSection> sections;
    // At the bottom of every page, drawn once the number of pages is known (pageCount()).
    std::optional<Band> pageFooter;
    // The design's horizontal extent in millimetres; with a width the report is scaled so that
    // it fills the printable width, its left edge on the left margin.
    double designLeft = 0;
    double designWidth = 0;
    // Pages of the report being prepared, for the page footer.
    int pageCount() const { return m_pageCount; }

    Band* band(const QString& bandName);
    // Lays every band out onto pages. A band that does not fit on the rest of a page starts a
    // new one, which opens with the page header while it is visible; a header keeps company
    // with its first row, a group header with its first row. onRow: told how many data rows of
    // all sections are laid out so far, after each (progress; it may throw to stop).
    PreparedReport prepare(const PageSettings& page, const std::function<void(int rows)>& onRow = {});

private:
    int m_pageCount = 0;
};

// The report font: Arial 10 pt, or its metric twin where Arial is not installed.
QFont reportFont(bool bold);

// Paints one prepared page; the painter's origin is the paper's top-left corner and its
// device's logical resolution gives the scale.
void renderPage(const PreparedReport& report, int page, QPainter& painter);

// Paints pages from..to (0-based, inclusive; to < 0 means the last) onto a paged device
// (a PDF writer or a printer set to full-page mode), one device page per report page.
// onPage: told each page's index before it is painted (progress; it may throw to stop).
void paintReport(const PreparedReport& report, QPagedPaintDevice& device, int from = 0, int to = -1,
                 const std::function<void(int page)>& onPage = {});

// Text objects containing the text (ignoring case), in page order.
struct SearchHit {
    int page = 0;
    QRectF rect;
    QString text;
};
QVector<SearchHit> findText(const PreparedReport& report, const QString& text);

}  // namespace wertal::report
