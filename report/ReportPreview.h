#pragma once
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPrinter>
#include <QVector>
#include <functional>
#include <memory>

#include "domain/Progress.h"
#include "report/ReportLayout.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace wertal::report {

class ReportData;
class ReportSource;

// "Pokaż raport": prepares the comparative report of what source shows, once, under a progress
// dialog, and previews it; makeProgress gives the dialogs the build and the printing report to,
// each made when its work starts and gone when it ends (the build's before the preview opens).
void openReport(QWidget* parent, ReportSource& source, const ProgressFactory& makeProgress);

// The prepared pages one under another, at the preview's zoom.
class ReportPageView : public QWidget {
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);
    void setReport(const PreparedReport* report);
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // Where a page and a point on it (millimetres) lie in the widget.
    QRect pageRect(int page) const;
    QPoint pointOf(int page, QPointF mm) const;
    int pageAt(int y) const;
    void setHighlight(int page, const QRectF& mm);
    void clearHighlight();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double pixelsPerMm() const;
    const QImage& pageImage(int page);
    void relayout();

    const PreparedReport* m_report = nullptr;
    double m_zoom = 1.0;
    QHash<int, QImage> m_cache;
    int m_highlightPage = -1;
    QRectF m_highlight;
};

// The preview window: printing, page settings, zoom, page navigation, search, the outline of
// sections and units, and export to PDF, CSV and XLSX. It has no close button of its own; the
// window's title bar closes it.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    enum class ExportFormat { Pdf, Csv, Xlsx };

    explicit ReportPreview(ReportData& raport, QWidget* parent = nullptr);

    double zoom() const;
    void setZoom(double zoom);  // 1.0 = 100 %
    void zoomToPageWidth();
    void zoomToWholePage();
    int pageCount() const;
    int currentPage() const;  // 0-based
    void goToPage(int page);
    // Moves to the next place where the text occurs (from the start when the text is new);
    // false when the report does not contain it.
    bool findNext(const QString& text);
    // The last place found: page and rectangle in millimetres; page -1 when none.
    int foundPage() const { return m_hitPage; }
    QTreeWidget* outline() const { return m_outline; }
    // Writes the report in the format; throws std::runtime_error with the message to show.
    void exportTo(ExportFormat format, const QString& path);
    // Prepares the report again for other paper or margins.
    void applyPageSettings(const PageSettings& settings);
    // Prints pages from..to (0-based, to < 0 the last), under a progress dialog when there is a
    // factory for one; false when "Anuluj" stopped it (the printer's job aborted).
    bool printTo(QPrinter& printer, int from = 0, int to = -1);
    // Printing and preparing the report again (other paper) report to dialogs made by this,
    // over the preview; without it they run without one.
    void setProgress(const ProgressFactory& makeProgress);

private slots:
    void print();
    void pageSetup();
    void exportWithDialog(ExportFormat format);
    void zoomChosen(int index);
    void zoomTyped();
    void searchNext();
    void outlineClicked(QTreeWidgetItem* item);
    void scrolled();

private:
    void reload();
    void showPageNumber();
    void scrollTo(int page, double mmTop);

    ReportData& m_raport;
    ProgressFactory m_makeProgress;
    QPrinter m_printer;
    ReportPageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QTreeWidget* m_outline = nullptr;
    QSplitter* m_splitter = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCountLabel = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_status = nullptr;
    QString m_lastSearch;
    int m_hitIndex = -1;
    int m_hitPage = -1;
    // The page last asked for, while the view stays where that put it: the last pages may
    // not scroll up to the top of the view.
    int m_requestedPage = 0;
    int m_requestedScroll = -1;
};

}  // namespace wertal::report
