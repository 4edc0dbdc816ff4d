/*
 * The report preview: openReport lays a report out once under a progress dialog and opens a
 * ReportPreview dialog on it, which puts a ReportPageView in a scroll area with an outline tree, a
 * toolbar for zoom, page navigation, search, printing, page setup and export, and a status line.
 * ReportPageView stacks every prepared page top to bottom with kPageGap pixels around them and
 * paints each from a small cache of page images rendered at the current zoom. Choosing other paper
 * in the print or page setup dialog lays the report out again through ReportData, then reload()
 * points the view at the new pages and rebuilds the outline. m_requestedPage and m_requestedScroll
 * remember the last page jumped to, so the shown page number stays that page while the scroll bar
 * is still where the jump left it.
 */
#include "report/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "report/ReportData.h"

namespace wertal::report {

namespace {
// Used as the space above the first page, between pages, below the last and as the least left
// offset of a page.
constexpr int kPageGap = 12;  // pixels between pages and around them
// Once this many pages are cached the whole cache is dropped, not just one page.
constexpr int kMaxCachedPages = 12;
// Preset zooms as fractions of 100 %, offered in the zoom box.
const double kZooms[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
// Both values lie above every preset (at most 4.0), so zoomChosen can tell them apart by item data
// alone.
constexpr int kZoomPageWidth = 100, kZoomWholePage = 101;  // item data of the two fitted zooms

// Whole percent with a space, e.g. 0.75 gives "75 %".
QString percent(double z) { return QStringLiteral("%1 %").arg(std::lround(z * 100)); }

// Paper and margins as the printer or the page setup hold them.
PageSettings settingsOf(const QPageLayout& layout) {
    // fullRect is the whole sheet, so width and height are the paper's, not the printable area.
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    PageSettings s;
    s.width = full.width();
    s.height = full.height();
    s.margins = layout.margins(QPageLayout::Millimeter);
    return s;
}

// The printer set to the paper and margins of ps, its sides widened to where it can print
// if it cannot print as near the edge; gives the page the report is to be laid out on.
PageSettings fitToPrinter(QPrinter& printer, const PageSettings& ps) {
    // Full-page mode puts the painter's origin on the paper's corner, where renderPage expects it.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(ps.width, ps.height), QPageSize::Millimeter),
                                      QPageLayout::Portrait, ps.margins, QPageLayout::Millimeter));
    // Read after the layout is set, so these are the printer's limits for this paper.
    const QMarginsF least = printer.pageLayout().minimumMargins();
    PageSettings fitted = ps;
    // Only the sides are widened; top and bottom stay as given. E.g. a 5 mm left margin on a
    // printer that needs 6.35 mm becomes 6.35 mm.
    fitted.margins.setLeft(std::max(ps.margins.left(), least.left()));
    fitted.margins.setRight(std::max(ps.margins.right(), least.right()));
    if (!(fitted == ps)) printer.setPageMargins(fitted.margins, QPageLayout::Millimeter);
    return fitted;
}
}  // namespace

// Any std::exception from preparing or from the preview ends as a message box; a cancelled layout
// ends silently.
void openReport(QWidget* parent, ReportSource& source, const ProgressFactory& makeProgress) {
    try {
        ReportData raport(source);
        {
            // The report is laid out once, under a progress dialog, on the page the preview's
            // printer can print (the preview then has nothing left to prepare); cancelled,
            // nothing is shown. The dialog is gone before the preview opens.
            QPrinter printer(QPrinter::HighResolution);
            const PageSettings page = fitToPrinter(printer, PageSettings());
            const std::unique_ptr<ProgressSink> sink =
                makeProgress(parent, QStringLiteral("Przygotowywanie raportu..."), true);
            raport.setProgressSink(sink.get());
            // Declared after sink, so it runs first on leaving the block and the report never
            // keeps a pointer to a destroyed sink, also when prepare throws.
            const auto detach = qScopeGuard([&raport] { raport.setProgressSink(nullptr); });
            try {
                raport.prepare(page);
            } catch (const OperationCancelled&) {
                return;
            }
        }
        ReportPreview preview(raport, parent);
        // Set after the constructor, so a second layout the constructor may do runs without a
        // progress dialog.
        preview.setProgress(makeProgress);
        preview.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(parent, QStringLiteral("Wertal"), QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- page view

ReportPageView::ReportPageView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole exposed rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Dark);
}

void ReportPageView::setReport(const PreparedReport* report) {
    m_report = report;
    // Cached images belong to the old report and are dropped.
    m_cache.clear();
    clearHighlight();
    relayout();
}

void ReportPageView::setZoom(double zoom) {
    // Kept within 10 % to 800 %; the cache is cleared because its images are sized for the old
    // zoom.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    m_cache.clear();
    relayout();
}

// E.g. 96 dpi at zoom 1 gives about 3.78 pixels per millimetre.
double ReportPageView::pixelsPerMm() const { return logicalDpiX() / 25.4 * m_zoom; }

void ReportPageView::relayout() {
    // Inside the scroll area the widget's own size sets the scroll range, so it is resized, not
    // only hinted.
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize ReportPageView::sizeHint() const {
    if (!m_report || m_report->pages.isEmpty()) return {200, 200};
    const QRect last = pageRect(m_report->pages.size() - 1);
    // At 3.78 px/mm an A4 page is 794 by 1123 pixels, so the width is 818 and the height ends one
    // gap below the last page.
    return {last.width() + 2 * kPageGap, last.bottom() + 1 + kPageGap};
}

QRect ReportPageView::pageRect(int page) const {
    if (!m_report) return {};
    const double s = pixelsPerMm();
    // One PageSettings per report, so every page has the same size and position rule.
    const int w = int(std::lround(m_report->page.width * s)), h = int(std::lround(m_report->page.height * s));
    // Centred when the view is wider than the page, otherwise kept one gap from the left.
    const int x = std::max(kPageGap, (width() - w) / 2);
    // Page i starts at gap + i * (page height + gap).
    return {x, kPageGap + page * (h + kPageGap), w, h};
}

QPoint ReportPageView::pointOf(int page, QPointF mm) const {
    const QRect r = pageRect(page);
    const double s = pixelsPerMm();
    // Millimetre offsets are truncated to whole pixels.
    return r.topLeft() + QPoint(int(mm.x() * s), int(mm.y() * s));
}

int ReportPageView::pageAt(int y) const {
    if (!m_report || m_report->pages.isEmpty()) return 0;
    const int pitch = pageRect(1).top() - pageRect(0).top();
    // Shifting by half a gap splits each gap at its middle: its upper half counts to the page
    // above, its lower half to the page below. pageRect(1) only computes a position, so it works
    // with a single page; max(1, ...) guards a zero pitch.
    return std::clamp((y - kPageGap / 2) / std::max(1, pitch), 0, int(m_report->pages.size()) - 1);
}

void ReportPageView::setHighlight(int page, const QRectF& mm) {
    m_highlightPage = page;
    m_highlight = mm;
    update();
}

void ReportPageView::clearHighlight() {
    m_highlightPage = -1;
    update();
}

const QImage& ReportPageView::pageImage(int page) {
    auto it = m_cache.find(page);
    if (it != m_cache.end()) return *it;
    // The cache is emptied whole rather than evicting one page.
    if (m_cache.size() >= kMaxCachedPages) m_cache.clear();
    // Painted at the screen's physical resolution so that text stays sharp on high-DPI screens.
    const double dpr = devicePixelRatioF();
    // The image gets the screen's physical resolution times the zoom, and renderPage takes its
    // scale from that resolution, so millimetres map to image pixels. E.g. 96 dpi, zoom 1, ratio 2
    // gives 192 dpi, about 7559 dots per metre.
    const double dpi = logicalDpiX() * m_zoom * dpr;
    const QRect r = pageRect(page);
    // Physical pixels: drawImage into the logical page rectangle scales it back on screen.
    QImage img(int(std::lround(r.width() * dpr)), int(std::lround(r.height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    renderPage(*m_report, page, p);
    p.end();
    // The returned reference is used by the caller before the next call can clear the cache.
    return *m_cache.insert(page, img);
}

void ReportPageView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), palette().color(QPalette::Dark));
    if (!m_report) return;
    // Starts at the page under the top of the exposed area and stops at the first page wholly
    // below it.
    for (int i = pageAt(e->rect().top()); i < m_report->pages.size(); ++i) {
        const QRect r = pageRect(i);
        if (r.top() > e->rect().bottom()) break;
        if (!r.intersects(e->rect())) continue;
        // A shadow offset by 3 pixels, drawn first so the page covers most of it.
        p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 80));
        p.drawImage(r, pageImage(i));
        if (i == m_highlightPage) {
            const double s = pixelsPerMm();
            // The highlight's millimetres are scaled like pointOf, relative to the page's corner.
            const QRectF h(r.left() + m_highlight.x() * s, r.top() + m_highlight.y() * s, m_highlight.width() * s,
                           m_highlight.height() * s);
            p.fillRect(h, QColor(255, 200, 0, 90));
            p.setPen(QPen(QColor(255, 140, 0), 2));
            p.drawRect(h);
        }
    }
}

// ---------------------------------------------------------------- preview window

ReportPreview::ReportPreview(ReportData& raport, QWidget* parent)
    : QDialog(parent), m_raport(raport), m_printer(QPrinter::HighResolution) {
    setWindowTitle(QStringLiteral("Podgląd raportu - %1").arg(raport.prepared().name));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // A report laid out for other margins than the printer can print is laid out again.
    const PageSettings& ps = raport.prepared().page;
    m_printer.setDocName(QStringLiteral("Raport porównawczy"));
    const PageSettings fitted = fitToPrinter(m_printer, ps);
    // The preview's own printer may need wider sides than the report was laid out with; then the
    // report is laid out again before anything is shown.
    if (!(fitted == ps)) m_raport.prepare(fitted);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* printAction = bar->addAction(QStringLiteral("Drukuj"), this, &ReportPreview::print);
    printAction->setObjectName(QStringLiteral("actPrint"));
    printAction->setShortcut(QKeySequence::Print);
    bar->addAction(QStringLiteral("Ustawienia strony"), this, &ReportPreview::pageSetup)
        ->setObjectName(QStringLiteral("actPageSetup"));

    auto* exportButton = new QToolButton(bar);
    exportButton->setText(QStringLiteral("Eksport"));
    exportButton->setObjectName(QStringLiteral("btnExport"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(exportButton);
    exportMenu->addAction(QStringLiteral("Dokument PDF…"), this, [this] { exportWithDialog(ExportFormat::Pdf); });
    exportMenu->addAction(QStringLiteral("Plik CSV…"), this, [this] { exportWithDialog(ExportFormat::Csv); });
    exportMenu->addAction(QStringLiteral("Arkusz XLSX…"), this, [this] { exportWithDialog(ExportFormat::Xlsx); });
    exportButton->setMenu(exportMenu);
    bar->addWidget(exportButton);
    bar->addSeparator();

    // Each step is a factor of 1.25, independent of the presets: 100 % goes to 80 %, then 64 %.
    bar->addAction(QStringLiteral("−"), this, [this] { setZoom(zoom() / 1.25); })
        ->setToolTip(QStringLiteral("Pomniejsz"));
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setEditable(true);
    // Typed text never becomes an item; zoomTyped reads it instead.
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setMinimumContentsLength(14);
    m_zoomBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (double z : kZooms) m_zoomBox->addItem(percent(z), z);
    m_zoomBox->addItem(QStringLiteral("Szerokość strony"), kZoomPageWidth);
    m_zoomBox->addItem(QStringLiteral("Cała strona"), kZoomWholePage);
    // activated fires also when the same item is chosen again, so page width can be reapplied
    // after a resize.
    connect(m_zoomBox, QOverload<int>::of(&QComboBox::activated), this, &ReportPreview::zoomChosen);
    connect(m_zoomBox->lineEdit(), &QLineEdit::editingFinished, this, &ReportPreview::zoomTyped);
    bar->addWidget(m_zoomBox);
    bar->addAction(QStringLiteral("+"), this, [this] { setZoom(zoom() * 1.25); })
        ->setToolTip(QStringLiteral("Powiększ"));
    bar->addSeparator();

    bar->addAction(QStringLiteral("|◀"), this, [this] { goToPage(0); })->setToolTip(QStringLiteral("Pierwsza strona"));
    bar->addAction(QStringLiteral("◀"), this, [this] { goToPage(currentPage() - 1); })
        ->setToolTip(QStringLiteral("Poprzednia strona"));
    m_pageBox = new QSpinBox(bar);
    // valueChanged fires on Enter or leaving the box, not on every typed digit.
    m_pageBox->setKeyboardTracking(false);
    // The box counts pages from 1, the view from 0.
    connect(m_pageBox, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) { goToPage(v - 1); });
    bar->addWidget(m_pageBox);
    m_pageCountLabel = new QLabel(bar);
    bar->addWidget(m_pageCountLabel);
    bar->addAction(QStringLiteral("▶"), this, [this] { goToPage(currentPage() + 1); })
        ->setToolTip(QStringLiteral("Następna strona"));
    bar->addAction(QStringLiteral("▶|"), this, [this] { goToPage(pageCount() - 1); })
        ->setToolTip(QStringLiteral("Ostatnia strona"));
    bar->addSeparator();

    m_search = new QLineEdit(bar);
    m_search->setPlaceholderText(QStringLiteral("Szukaj w raporcie"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(220);
    connect(m_search, &QLineEdit::returnPressed, this, &ReportPreview::searchNext);
    bar->addWidget(m_search);
    QAction* findAction = bar->addAction(QStringLiteral("Znajdź następny"), this, &ReportPreview::searchNext);
    findAction->setShortcut(QKeySequence::FindNext);
    auto* focusSearch = new QAction(this);
    focusSearch->setShortcut(QKeySequence::Find);
    connect(focusSearch, &QAction::triggered, m_search, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });
    addAction(focusSearch);
    bar->addSeparator();
    QAction* outlineAction = bar->addAction(QStringLiteral("Spis"));
    outlineAction->setCheckable(true);
    outlineAction->setChecked(true);

    m_outline = new QTreeWidget(this);
    m_outline->setHeaderHidden(true);
    m_outline->setColumnCount(1);
    connect(m_outline, &QTreeWidget::itemClicked, this, &ReportPreview::outlineClicked);
    connect(m_outline, &QTreeWidget::itemActivated, this, &ReportPreview::outlineClicked);
    connect(outlineAction, &QAction::toggled, m_outline, &QWidget::setVisible);

    // Created without a parent; setWidget hands it to the scroll area.
    m_view = new ReportPageView;
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportPreview::scrolled);

    m_splitter = new QSplitter(this);
    m_splitter->addWidget(m_outline);
    m_splitter->addWidget(m_scroll);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 900});

    m_status = new QLabel(this);
    m_status->setContentsMargins(6, 2, 6, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_status);

    // reload must come first: setZoom asks for the current page and the view needs the report to
    // place pages.
    reload();
    setZoom(1.0);  // the preview opens at 100 %

    // Wide enough for a whole page at 100 % and the outline, as tall as the screen allows.
    const QSize page = m_view->pageRect(0).size();
    // A page at 100 % with its gaps, plus room for the outline beside it and for the toolbar and
    // status below.
    QSize want(page.width() + 2 * kPageGap + 260 + 40, page.height() + 160);
    // Never more than 92 % of the screen's available area.
    if (const QScreen* s = screen()) want = want.boundedTo(s->availableGeometry().size() * 0.92);
    resize(want);
}

double ReportPreview::zoom() const { return m_view->zoom(); }

void ReportPreview::setZoom(double z) {
    // Taken before the zoom changes the geometry, so the same page is in view afterwards.
    const int page = currentPage();
    m_view->setZoom(z);
    // Shows the clamped value, e.g. 1000 % typed shows as 800 %.
    m_zoomBox->setEditText(percent(m_view->zoom()));
    goToPage(page);
}

void ReportPreview::zoomToPageWidth() {
    const double avail = m_scroll->viewport()->width() - 2 * kPageGap;
    // The zoom at which the page fills the viewport less its gaps. E.g. a 842-pixel viewport and
    // A4 at 96 dpi (about 794 pixels) give (842 - 24) / 794, about 1.03.
    setZoom(avail / (m_raport.prepared().page.width * logicalDpiX() / 25.4));
}

void ReportPreview::zoomToWholePage() {
    const PageSettings& p = m_raport.prepared().page;
    const double s = logicalDpiX() / 25.4;
    const double zw = (m_scroll->viewport()->width() - 2 * kPageGap) / (p.width * s);
    const double zh = (m_scroll->viewport()->height() - 2 * kPageGap) / (p.height * s);
    // The smaller factor, so both width and height fit.
    setZoom(std::min(zw, zh));
}

void ReportPreview::zoomChosen(int index) {
    const double v = m_zoomBox->itemData(index).toDouble();
    if (v == kZoomPageWidth)
        zoomToPageWidth();
    else if (v == kZoomWholePage)
        zoomToWholePage();
    else
        setZoom(v);
}

void ReportPreview::zoomTyped() {
    QString t = m_zoomBox->currentText();
    t.remove(QLatin1Char('%'));
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    // "150 %" loses its sign, is trimmed to "150" and gives 1.5; anything unparsable or not
    // positive restores the current zoom's text.
    if (ok && v > 0)
        setZoom(v / 100.0);
    else
        m_zoomBox->setEditText(percent(zoom()));
}

int ReportPreview::pageCount() const { return m_raport.prepared().pages.size(); }

int ReportPreview::currentPage() const {
    const int top = m_scroll->verticalScrollBar()->value();
    // While the scroll bar still holds the value the last jump set, the page jumped to is
    // reported, even when the bar could not reach that page's top (as for the last page).
    if (top == m_requestedScroll) return m_requestedPage;
    // Otherwise the page a quarter of the way down the viewport.
    return m_view->pageAt(top + m_scroll->viewport()->height() / 4);
}

void ReportPreview::goToPage(int page) {
    // max(0, ...) keeps the range valid when there are no pages.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    // Puts the page's top one gap below the viewport's top; the scroll bar clamps the value to its
    // range.
    m_scroll->verticalScrollBar()->setValue(m_view->pageRect(page).top() - kPageGap);
    m_requestedPage = page;
    // The value after clamping, which currentPage compares against.
    m_requestedScroll = m_scroll->verticalScrollBar()->value();
    showPageNumber();
}

void ReportPreview::scrollTo(int page, double mmTop) {
    // Scrolls to a millimetre height on the page, as the outline gives it.
    const QPoint p = m_view->pointOf(page, QPointF(0, mmTop));
    m_scroll->verticalScrollBar()->setValue(p.y() - kPageGap);
    m_requestedPage = page;
    m_requestedScroll = m_scroll->verticalScrollBar()->value();
    showPageNumber();
}

void ReportPreview::scrolled() { showPageNumber(); }

void ReportPreview::showPageNumber() {
    // Without blocking, setting the value would fire valueChanged and jump to that page again.
    const QSignalBlocker block(m_pageBox);
    // Range kept at least 1 so a report without pages still gives a valid spin box.
    m_pageBox->setRange(1, std::max(1, pageCount()));
    m_pageBox->setValue(currentPage() + 1);
    m_pageCountLabel->setText(QStringLiteral(" z %1 ").arg(pageCount()));
}

// Level 0 entries become top items, deeper ones children of the last level 0 entry; a deeper entry
// before any level 0 one becomes a top item. Page and millimetre top are stored for
// outlineClicked.
void ReportPreview::reload() {
    m_view->setReport(&m_raport.prepared());
    m_outline->clear();
    QTreeWidgetItem* section = nullptr;
    for (const OutlineEntry& e : m_raport.prepared().outline) {
        QTreeWidgetItem* item =
            e.level == 0 || !section ? new QTreeWidgetItem(m_outline) : new QTreeWidgetItem(section);
        item->setText(0, e.title);
        item->setData(0, Qt::UserRole, e.page);
        item->setData(0, Qt::UserRole + 1, e.top);
        if (e.level == 0) section = item;
    }
    m_outline->expandAll();
    // The old hit order belongs to the old layout, so the next search starts afresh.
    m_lastSearch.clear();
    m_hitIndex = m_hitPage = -1;
    showPageNumber();
}

void ReportPreview::outlineClicked(QTreeWidgetItem* item) {
    if (!item) return;
    scrollTo(item->data(0, Qt::UserRole).toInt(), item->data(0, Qt::UserRole + 1).toDouble());
}

bool ReportPreview::findNext(const QString& text) {
    // Searched again on every call, over the whole report.
    const QVector<SearchHit> hits = findText(m_raport.prepared(), text);
    if (hits.isEmpty()) {
        m_view->clearHighlight();
        m_hitIndex = m_hitPage = -1;
        m_lastSearch = text;
        m_status->setText(QStringLiteral("Nie znaleziono: %1").arg(text));
        return false;
    }
    // E.g. hits on pages 1, 4 and 9 with page 5 in view start at page 9; with page 10 in view the
    // search wraps to the first hit.
    if (text != m_lastSearch) {
        // A new search starts at the page in view.
        const int from = currentPage();
        m_hitIndex = 0;
        while (m_hitIndex < hits.size() && hits[m_hitIndex].page < from) ++m_hitIndex;
        if (m_hitIndex == hits.size()) m_hitIndex = 0;
    } else {
        // The same text steps to the next hit, after the last back to the first.
        m_hitIndex = (m_hitIndex + 1) % hits.size();
    }
    m_lastSearch = text;
    const SearchHit& h = hits[m_hitIndex];
    m_hitPage = h.page;
    m_view->setHighlight(h.page, h.rect);
    const QPoint at = m_view->pointOf(h.page, h.rect.center());
    // Scrolls only as needed to show the hit's centre with 80 pixels aside and a third of the
    // viewport above and below.
    m_scroll->ensureVisible(at.x(), at.y(), 80, m_scroll->viewport()->height() / 3);
    // Lets currentPage report the hit's page while the view stays where ensureVisible left it.
    m_requestedPage = h.page;
    m_requestedScroll = m_scroll->verticalScrollBar()->value();
    showPageNumber();
    m_status->setText(
        QStringLiteral("Znaleziono %1 z %2, strona %3").arg(m_hitIndex + 1).arg(hits.size()).arg(h.page + 1));
    return true;
}

void ReportPreview::searchNext() {
    if (!m_search->text().isEmpty()) findNext(m_search->text());
}

bool ReportPreview::printTo(QPrinter& printer, int from, int to) {
    if (to < 0) to = pageCount() - 1;
    // A long print shows its pages going out; "Anuluj" stops it at the next page.
    std::unique_ptr<ProgressSink> sink;
    if (m_makeProgress) sink = m_makeProgress(this, QStringLiteral("Drukowanie raportu..."), true);
    // Number of pages to print, from 0 to to - from.
    if (sink) sink->setRange(to - from + 1);
    // Printing puts the whole sheet on the device; the margins the user set stay the printer's,
    // also after a cancel.
    const QPageLayout chosen = printer.pageLayout();
    // Restores the layout, margins included, on every way out, also when painting throws.
    const auto restore = qScopeGuard([&] { printer.setPageLayout(chosen); });
    printer.setFullPage(true);
    try {
        paintReport(m_raport.prepared(), printer, from, to, [&](int page) {
            if (!sink) return;
            // Checked before each page; the exception leaves paintReport and ends the print.
            if (sink->cancelRequested()) throw OperationCancelled();
            sink->setValue(page - from);
        });
    } catch (const OperationCancelled&) {
        // Drops the job instead of sending the pages painted so far.
        printer.abort();
        return false;
    }
    return true;
}

void ReportPreview::setProgress(const ProgressFactory& makeProgress) { m_makeProgress = makeProgress; }

void ReportPreview::print() {
    // Clears the last range so the dialog does not offer it again.
    m_printer.setFromTo(0, 0);
    QPrintDialog dialog(&m_printer, this);
    dialog.setWindowTitle(QStringLiteral("Drukowanie raportu"));
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() != QDialog::Accepted) return;
    // A range only counts when chosen and its first page is set.
    const bool range = m_printer.printRange() == QPrinter::PageRange && m_printer.fromPage() > 0;
    try {
        // Other paper chosen in the print dialog: the report is fitted to it first.
        const PageSettings chosen = settingsOf(m_printer.pageLayout());
        // Laid out again before the range is worked out, so from and to refer to the new pages.
        if (!(chosen == m_raport.prepared().page)) applyPageSettings(chosen);
        const int from = range ? m_printer.fromPage() - 1 : 0;
        // The end of the range is cut to the report's last page.
        const int to = range ? std::min(m_printer.toPage() - 1, pageCount() - 1) : pageCount() - 1;
        printTo(m_printer, from, to);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Wertal"), QString::fromUtf8(e.what()));
    }
}

void ReportPreview::applyPageSettings(const PageSettings& settings) {
    // Remembered before the new layout so the view returns to the same page number.
    const int page = currentPage();
    {
        // Prepared again under a dialog as the first time; it cannot be cancelled here, the
        // preview needs a report to show.
        std::unique_ptr<ProgressSink> sink;
        if (m_makeProgress) sink = m_makeProgress(this, QStringLiteral("Przygotowywanie raportu..."), false);
        m_raport.setProgressSink(sink.get());
        const auto detach = qScopeGuard([this] { m_raport.setProgressSink(nullptr); });
        m_raport.prepare(settings);
    }
    // The view still points at the report's pages and caches their old images; reload refreshes
    // both and the outline.
    reload();
    goToPage(page);
}

void ReportPreview::pageSetup() {
    QPageSetupDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const PageSettings s = settingsOf(m_printer.pageLayout());
    try {
        applyPageSettings(s);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Wertal"), QString::fromUtf8(e.what()));
    }
}

void ReportPreview::exportTo(ExportFormat format, const QString& path) {
    switch (format) {
        case ExportFormat::Pdf:
            m_raport.exportPdf(path);
            break;
        case ExportFormat::Csv:
            m_raport.exportCsv(path);
            break;
        case ExportFormat::Xlsx:
            m_raport.exportXlsx(path);
            break;
    }
}

void ReportPreview::exportWithDialog(ExportFormat format) {
    QString filter, suffix;
    switch (format) {
        case ExportFormat::Pdf:
            filter = QStringLiteral("Dokument PDF (*.pdf)"), suffix = QStringLiteral("pdf");
            break;
        case ExportFormat::Csv:
            filter = QStringLiteral("Plik CSV (*.csv)"), suffix = QStringLiteral("csv");
            break;
        case ExportFormat::Xlsx:
            filter = QStringLiteral("Arkusz Excel (*.xlsx)"), suffix = QStringLiteral("xlsx");
            break;
    }
    // Suggests a default file name with the format's suffix.
    QFileDialog dialog(this, QStringLiteral("Eksport raportu"), QStringLiteral("Raport porównawczy.") + suffix, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    // Closed dialog or no file: nothing is written.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().first();
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        exportTo(format, path);
        QApplication::restoreOverrideCursor();
        m_status->setText(QStringLiteral("Zapisano %1").arg(path));
    } catch (const std::exception& e) {
        // Restored on the error path too, before the message box, so the box does not show a wait
        // cursor.
        QApplication::restoreOverrideCursor();
        QMessageBox::critical(this, QStringLiteral("Wertal"), QString::fromUtf8(e.what()));
    }
}

}  // namespace wertal::report
