/*
 * Builds a modal dialog that shows the unit-type query in a two-column grid, where the user marks
 * or unmarks types by double click, Space or Enter. Each toggle first moves the query to the
 * grid's current row and then calls the data module's ToggleUnitType with that record's 0-based
 * index. The marks live in the data module's UnitTypeMarks list, one string per query record.
 * FormCreate sizes that list, and the model's background callback reads it to paint marked rows.
 * FormShow must run before the dialog appears to attach the model to the query, and done detaches
 * it again.
 */
#include "mapping/fmTypyJ.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "data/dmWertalMain.h"
#include "mapping/DatasetGridModel.h"

namespace wertal::mapping {

namespace {
// A marked row stays green when it is the selected one: a darker green under white text,
// so that the selection never hides a mark.
class MarkedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant bg = index.data(Qt::BackgroundRole);
        // Only rows for which the model gives a background, that is marked rows, get the green
        // highlight; selected unmarked rows keep the palette's usual highlight.
        if ((option->state & QStyle::State_Selected) && bg.isValid()) {
            option->palette.setColor(QPalette::Highlight, QColor(0, 128, 0));
            option->palette.setColor(QPalette::HighlightedText, Qt::white);
        }
    }
};
}  // namespace

TfrmTypyJ::TfrmTypyJ(TdtmWertalMain& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
    setObjectName(QStringLiteral("frmTypyJ"));
    setWindowTitle(QStringLiteral("Typy Jednostek"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Wybierz typy jednostek"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setPixelSize(12);
    Label1->setFont(f);

    RxDBGrid1 = new QTableView(this);
    RxDBGrid1->setObjectName(QStringLiteral("RxDBGrid1"));
    RxDBGrid1->setMinimumSize(200, 160);
    RxDBGrid1->setItemDelegate(new MarkedRowDelegate(RxDBGrid1));
    RxDBGrid1->setTabKeyNavigation(false);
    // Space and Enter mark or unmark the selected type, as a double click does.
    RxDBGrid1->installEventFilter(this);
    // Each pair is a query field and the header shown above its column.
    m_model = new DatasetGridModel(
        {{QStringLiteral("TYP_JB"), QStringLiteral("Kod")}, {QStringLiteral("NAZWA"), QStringLiteral("Typ jednostki")}},
        this);
    // A row is lime only when its slot in UnitTypeMarks holds a non-empty string; an empty slot,
    // or a row past the end of the list, gets an invalid QColor and is left unpainted.
    m_model->background = [this](int row, int) {
        const QStringList& marks = m_dm.UnitTypeMarks;
        return row < marks.size() && !marks[row].isEmpty() ? QColor(0, 255, 0) : QColor();
    };
    RxDBGrid1->setModel(m_model);
    QPalette p = RxDBGrid1->palette();
    // Unmarked rows take the button colour, so only marked rows stand out.
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    RxDBGrid1->setPalette(p);
    setUpRecordGrid(RxDBGrid1);
    RxDBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Five characters of the code, as the column was laid out.
    RxDBGrid1->setColumnWidth(0, RxDBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 5 + 8);
    m_link = new GridCursorLink(RxDBGrid1, m_model);

    Button1 = new QPushButton(QStringLiteral("Zamknij"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumSize(75, 25);
    // Without auto-default, Enter is not taken as pressing Zamknij, so it stays free for toggling
    // in the grid.
    Button1->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(Label1);
    layout->addWidget(RxDBGrid1, 1);
    layout->addLayout(buttons);
    // The dialog starts at 329 × 326, or larger when the layout needs more room.
    resize(QSize(329, 326).expandedTo(layout->minimumSize()));

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(RxDBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Grid rows count from 0 and query records from 1, so grid row 0 is record 1.
        if (index.isValid()) m_dm.qryS_JB_TYPY.moveTo(index.row() + 1);
        OvcDbTable2DblClick();
    });
    FormCreate();
}

// Nothing of the data module is touched here: it may be gone when the main window goes.
TfrmTypyJ::~TfrmTypyJ() = default;

void TfrmTypyJ::FormCreate() {
    // One slot per unit type; slots already set are kept, so the marks outlive the dialog.
    if (!m_dm.qryS_JB_TYPY.active()) m_dm.qryS_JB_TYPY.open();
    const int n = m_dm.qryS_JB_TYPY.recordCount();
    while (m_dm.UnitTypeMarks.size() < n) m_dm.UnitTypeMarks << QString();
    while (m_dm.UnitTypeMarks.size() > n) m_dm.UnitTypeMarks.removeLast();
}

void TfrmTypyJ::FormShow() {
    // The model lets go of the query before it may be reopened, then binds to it again.
    m_model->attach(nullptr);
    if (!m_dm.qryS_JB_TYPY.active()) m_dm.qryS_JB_TYPY.open();
    m_model->attach(&m_dm.qryS_JB_TYPY);
    m_link->selectCurrent();
}

void TfrmTypyJ::OvcDbTable2DblClick() {
    try {
        // With no records there is nothing to toggle.
        if (m_dm.qryS_JB_TYPY.isEmpty()) return;
        // recNo counts from 1, while mark slots count from 0.
        m_dm.ToggleUnitType(m_dm.qryS_JB_TYPY.recNo() - 1);
    } catch (const std::exception& e) {
        m_dm.ui().showError(QString::fromUtf8(e.what()));
    }
}

void TfrmTypyJ::Button1Click() { close(); }

bool TfrmTypyJ::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RxDBGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex current = RxDBGrid1->currentIndex();
            if (current.isValid()) m_dm.qryS_JB_TYPY.moveTo(current.row() + 1);
            OvcDbTable2DblClick();
            // Returning true consumes the key, so the view does not also act on Space or Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTypyJ::done(int r) {
    // The model is detached before closing, so the grid stops reading the query once the dialog is
    // done.
    m_model->attach(nullptr);
    QDialog::done(r);
}

}  // namespace wertal::mapping
