/*
 * Lays out a banded report into pages of positioned objects (texts, frames and lines in paper
 * millimetres), then paints those pages on any paged device. BandCanvas turns a band's design
 * coordinates into paper coordinates by scale and origin and appends to one page.
 * BandedReport::prepare walks each section in order: header, then group header and data row per
 * row, then footer. Layout decides where pages break and when the page header goes on. The page
 * footer is drawn on every page only after all pages exist, so it can show the total. renderPage
 * snaps the stored millimetres to device pixels, paintReport sets up the sheet and loops over the
 * pages, and findText searches the stored texts.
 */
#include "report/ReportLayout.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <stdexcept>

namespace wertal::report {

namespace {
constexpr double kFit = 1e-6;  // millimetres lost to rounding when a band just fits
constexpr double kLineWidthMm = 0.25;
}  // namespace

// For example, with scale 0.9, a rectangle at design x 5 and width 20 lands at origin + 4.5 and 18
// wide. The returned reference holds only until the next object is added to the same page, because
// adding may move the page's objects.
ReportObject& BandCanvas::add(ReportObject::Kind k, const QRectF& r) {
    ReportObject o;
    o.kind = k;
    o.rect = QRectF(m_origin + r.topLeft() * m_scale, r.size() * m_scale);
    o.gap *= m_scale;
    o.band = m_band;
    o.row = m_row;
    m_page.objects.push_back(o);
    return m_page.objects.back();
}

ReportObject& BandCanvas::text(const QRectF& r, const QString& t, int alignment, bool bold, const QColor& colour,
                               bool wordWrap) {
    ReportObject& o = add(ReportObject::Kind::Text, r);
    o.text = t;
    o.alignment = alignment;
    o.bold = bold;
    o.colour = colour;
    o.wordWrap = wordWrap;
    return o;
}

void BandCanvas::frame(const QRectF& r) { add(ReportObject::Kind::Frame, r); }

// The rectangle is built from the two points as given, so renderPage draws from the first point to
// the second.
void BandCanvas::line(double x1, double y1, double x2, double y2) {
    add(ReportObject::Kind::Line, QRectF(QPointF(x1, y1), QPointF(x2, y2)));
}

// Only the page header and the section bands are searched; the page footer is not. The first band
// with the name wins, and nullptr means no band has it.
Band* BandedReport::band(const QString& bandName) {
    if (pageHeader.name == bandName) return &pageHeader;
    for (ReportSection& s : sections) {
        if (s.header.name == bandName) return &s.header;
        if (s.groupHeader && s.groupHeader->name == bandName) return &*s.groupHeader;
        if (s.masterData.name == bandName) return &s.masterData;
        if (s.footer && s.footer->name == bandName) return &*s.footer;
    }
    return nullptr;
}

namespace {

// m_y is the paper position, in millimetres, where the next band will start. Band heights are
// scaled to paper as they are placed.
class Layout {
public:
    // Heights are the design's millimetres; x0 is the paper position of the design's x = 0;
    // bands end at `bottom` (above the page footer).
    Layout(PreparedReport& out, Band& pageHeader, double x0, double bottom)
        : m_out(out), m_pageHeader(pageHeader), m_x0(x0), m_bottom(bottom) {}

    // Makes room for `need` millimetres; a title block never has the column-title page
    // header above it, because it carries its own column titles. True when a page was started.
    bool ensure(double need, BandKind kind) {
        // Whatever the size, the first band of the report opens the first page.
        if (m_out.pages.isEmpty()) {
            newPage(kind);
            return true;
        }
        // kFit lets a band end exactly on the bottom despite rounding. For example, with y at 275,
        // a 5 mm row at scale 1 and a bottom of 280, the row still fits.
        if (m_y + need * m_out.scale <= m_bottom + kFit) return false;
        // A page that holds only the page header gets the band anyway, so a band taller than the
        // page cannot start empty pages forever.
        if (!m_bodyOnPage) return false;  // taller than a page: print it anyway rather than loop
        newPage(kind);
        return true;
    }

    void place(Band& b, int row, const std::function<void(BandCanvas&, int)>& draw) {
        if (draw) {
            BandCanvas canvas(m_out.pages.back(), QPointF(m_x0, m_y), b.name, row, m_out.scale);
            draw(canvas, row);
        }
        // The height is added even when the band draws nothing, so an empty band still takes its
        // room.
        m_y += b.height * m_out.scale;
        // The page header alone does not count as body, so ensure can still tell that a page has
        // nothing else on it.
        if (&b != &m_pageHeader) m_bodyOnPage = true;
    }
    void place(Band& b, int row) { place(b, row, b.draw); }

    int page() const { return int(m_out.pages.size()) - 1; }
    double y() const { return m_y; }

private:
    void newPage(BandKind kind) {
        m_out.pages.push_back({});
        m_y = m_out.page.bodyTop();
        m_bodyOnPage = false;
        // A section header brings its own column titles, so a page it starts gets no page header.
        if (m_pageHeader.visible && kind != BandKind::Header) place(m_pageHeader, -1);
    }

    PreparedReport& m_out;
    Band& m_pageHeader;
    double m_x0;
    double m_bottom;
    double m_y = 0;
    bool m_bodyOnPage = false;
};

}  // namespace

PreparedReport BandedReport::prepare(const PageSettings& page, const std::function<void(int rows)>& onRow) {
    // The body must have at least 1 mm of height and the page at least 1 mm of width, or nothing
    // could be placed.
    if (page.bodyBottom() - page.bodyTop() < 1.0 || page.width < 1.0)
        throw std::runtime_error("Marginesy strony nie zostawiają miejsca na raport");
    PreparedReport out;
    out.name = name;
    out.page = page;
    const double printable = page.width - page.margins.left() - page.margins.right();
    if (designWidth > 0) {
        if (printable < 1.0) throw std::runtime_error("Marginesy strony nie zostawiają miejsca na raport");
        // Scale fits the design width to the printable width. A4 at 210 mm with 10 mm margins each
        // side gives 190 / 204 ≈ 0.931.
        out.scale = printable / designWidth;
    }
    const double footer = pageFooter && pageFooter->visible ? pageFooter->height * out.scale : 0.0;
    const double bottom = page.bodyBottom() - footer;
    if (bottom - page.bodyTop() < 1.0) throw std::runtime_error("Marginesy strony nie zostawiają miejsca na raport");
    // Visibility is reset on every run, so the hooks' last change from an earlier run does not
    // carry over.
    pageHeader.visible = pageHeaderVisibleAtStart;
    // This origin puts design x = designLeft on the left margin. At scale 0.931 with designLeft 3
    // and a 10 mm margin, x0 = 10 − 2.79 = 7.21.
    Layout lay(out, pageHeader, page.margins.left() - designLeft * out.scale, bottom);

    int laidOut = 0;
    for (ReportSection& s : sections) {
        const int n = s.rowCount ? s.rowCount() : 0;
        // The header is kept on the same page as the section's first row and that row's group
        // header, so a title never ends a page alone.
        const double firstRow = n > 0 ? (s.groupHeader ? s.groupHeader->height : 0.0) + s.masterData.height : 0.0;

        if (s.header.onBeforePrint) s.header.onBeforePrint();
        if (s.header.visible) {
            lay.ensure(s.header.height + firstRow, BandKind::Header);
            // The outline entry records the page and position where the header will start.
            if (!s.outlineTitle.isEmpty()) out.outline.push_back({s.outlineTitle, 0, lay.page(), lay.y()});
            lay.place(s.header, -1);
        } else if (!s.outlineTitle.isEmpty()) {
            // With the header hidden, this only opens the first page if none exists yet, so the
            // outline entry has a page to point at.
            lay.ensure(0, BandKind::Header);
            out.outline.push_back({s.outlineTitle, 0, lay.page(), lay.y()});
        }

        QString group;
        for (int i = 0; i < n; ++i) {
            if (s.groupHeader) {
                const QString g = s.groupCondition ? s.groupCondition(i) : QString();
                // Row 0 always opens a group, even when its condition is an empty string.
                if (i == 0 || g != group) {
                    group = g;
                    Band& gh = *s.groupHeader;
                    if (gh.onBeforePrint) gh.onBeforePrint();
                    if (gh.visible) {
                        // The group header is kept with the group's first row.
                        lay.ensure(gh.height + s.masterData.height, BandKind::GroupHeader);
                        out.outline.push_back({g, 1, lay.page(), lay.y()});
                        lay.place(gh, i);
                    }
                }
            }
            if (s.masterData.onBeforePrint) s.masterData.onBeforePrint();
            // A hidden row is skipped and is not counted in the progress.
            if (!s.masterData.visible) continue;
            const bool newPage = lay.ensure(s.masterData.height, BandKind::MasterData);
            // A page that continues a group names it again.
            if (newPage && i > 0 && s.groupHeader && s.groupHeader->visible && s.groupContinued)
                lay.place(*s.groupHeader, i, s.groupContinued);
            lay.place(s.masterData, i);
            if (onRow) onRow(++laidOut);
        }

        if (s.footer) {
            if (s.footer->onBeforePrint) s.footer->onBeforePrint();
            if (s.footer->visible) {
                lay.ensure(s.footer->height, BandKind::Footer);
                lay.place(*s.footer, -1);
            }
        }
    }
    // Every prepared report has at least one page, even when there are no sections or no rows.
    if (out.pages.isEmpty()) out.pages.push_back({});
    // The count is set before the page footers are drawn, so their "Strona … z N" already knows N.
    m_pageCount = int(out.pages.size());
    if (footer > 0 && pageFooter->draw)
        for (int p = 0; p < out.pages.size(); ++p) {
            BandCanvas canvas(out.pages[p], QPointF(page.margins.left() - designLeft * out.scale, bottom),
                              pageFooter->name, p, out.scale);
            pageFooter->draw(canvas, p);
        }
    return out;
}

QFont reportFont(bool bold) {
    // Where Arial is missing, Liberation Sans has the same metrics, so texts fit their cells
    // as they were designed.
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)substituted;
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(10.0);
    f.setBold(bold);
    // Unhinted glyphs keep text widths the same on screen, on paper and in PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void renderPage(const PreparedReport& report, int page, QPainter& p) {
    // A page outside the prepared range paints nothing.
    if (page < 0 || page >= report.pages.size()) return;
    // These are device pixels per millimetre, about 3.78 at 96 dpi.
    const double sx = p.device()->logicalDpiX() / 25.4;
    const double sy = p.device()->logicalDpiY() / 25.4;
    // Edges snap to whole device pixels, so the shared edge of two adjacent frames falls on
    // the same pixels and does not print twice as thick.
    const auto X = [sx](double mm) { return std::round(mm * sx); };
    const auto Y = [sy](double mm) { return std::round(mm * sy); };
    const auto px = [&](const QRectF& r) {
        return QRectF(QPointF(X(r.left()), Y(r.top())), QPointF(X(r.right()), Y(r.bottom())));
    };

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QPen pen(Qt::black);
    // The pen is at least 1 pixel. A 0.25 mm line is 0.94 px at 96 dpi, so it is drawn at 1 px.
    pen.setWidthF(std::max(1.0, std::round(kLineWidthMm * sx)));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    QFont regular = reportFont(false), bold = reportFont(true);
    // Text shrinks or grows with the report fitted to the paper.
    regular.setPointSizeF(regular.pointSizeF() * report.scale);
    bold.setPointSizeF(bold.pointSizeF() * report.scale);

    for (const ReportObject& o : report.pages[page].objects) {
        switch (o.kind) {
            case ReportObject::Kind::Frame: {
                const QRectF r = px(o.rect);
                p.setPen(pen);
                p.drawLine(r.topLeft(), r.topRight());
                p.drawLine(r.bottomLeft(), r.bottomRight());
                p.drawLine(r.topLeft(), r.bottomLeft());
                p.drawLine(r.topRight(), r.bottomRight());
                break;
            }
            case ReportObject::Kind::Line:
                p.setPen(pen);
                p.drawLine(QPointF(X(o.rect.left()), Y(o.rect.top())), QPointF(X(o.rect.right()), Y(o.rect.bottom())));
                break;
            case ReportObject::Kind::Text: {
                if (o.text.isEmpty()) break;
                const QRectF cell = px(o.rect);
                // Text that is not centred horizontally is inset by its gap on both sides; centred
                // text uses the full cell.
                const double gap = o.alignment & Qt::AlignHCenter ? 0.0 : o.gap * sx;
                const QRectF inner = cell.adjusted(gap, 0, -gap, 0);
                p.save();
                // The text is cut at its cell unless the object has turned clipping off.
                if (o.clip) p.setClipRect(cell);
                p.setFont(o.bold ? bold : regular);
                p.setPen(o.colour);
                p.drawText(inner, o.alignment | (o.wordWrap ? Qt::TextWordWrap : 0), o.text);
                p.restore();
                break;
            }
        }
    }
    p.restore();
}

void paintReport(const PreparedReport& report, QPagedPaintDevice& device, int from, int to,
                 const std::function<void(int page)>& onPage) {
    // A `to` that is negative or past the end means the last page, and a negative `from` means the
    // first.
    const int last = report.pages.size() - 1;
    if (to < 0 || to > last) to = last;
    from = std::max(0, from);
    const PageSettings& s = report.page;
    const bool landscape = s.width > s.height;
    // QPageSize takes the portrait size, so a landscape report swaps width and height and sets the
    // orientation instead.
    const QPageSize size(landscape ? QSizeF(s.height, s.width) : QSizeF(s.width, s.height), QPageSize::Millimeter);
    // The layout positions everything from the paper's corner, so the device prints the whole sheet.
    device.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&device)) throw std::runtime_error("Nie można rozpocząć drukowania raportu");
    for (int i = from; i <= to; ++i) {
        // The painter's begin already opened the first page, so a new page is needed only before
        // each later one.
        if (i > from && !device.newPage()) {
            p.end();
            throw std::runtime_error("Nie można dodać strony raportu");
        }
        if (onPage) onPage(i);
        renderPage(report, i, p);
    }
    p.end();
}

// Matching ignores case and looks for the text anywhere in a cell. Hits come page by page in
// drawing order, with the cell's rectangle in paper millimetres. Empty text finds nothing.
QVector<SearchHit> findText(const PreparedReport& report, const QString& text) {
    QVector<SearchHit> hits;
    if (text.isEmpty()) return hits;
    for (int i = 0; i < report.pages.size(); ++i)
        for (const ReportObject& o : report.pages[i].objects)
            if (o.kind == ReportObject::Kind::Text && o.text.contains(text, Qt::CaseInsensitive))
                hits.push_back({i, o.rect, o.text});
    return hits;
}

}  // namespace wertal::report
