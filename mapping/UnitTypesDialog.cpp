#include "mapping/UnitTypesDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "compare/PlanSide.h"
#include "domain/UserInterface.h"
#include "data/FieldNames.h"
#include "mapping/RecordGrid.h"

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
        if ((option->state & QStyle::State_Selected) && bg.isValid()) {
            option->palette.setColor(QPalette::Highlight, QColor(0, 128, 0));
            option->palette.setColor(QPalette::HighlightedText, Qt::white);
        }
    }
};
}  // namespace

UnitTypesDialog::UnitTypesDialog(PlanSide& plan, UserInterface& ui, QWidget* parent)
    : QDialog(parent), m_plan(plan), m_ui(ui) {
    setObjectName(QStringLiteral("unitTypesDialog"));
    setWindowTitle(QStringLiteral("Typy Jednostek"));
    setModal(true);

    introLabel = new QLabel(QStringLiteral("Wybierz typy jednostek"), this);
    introLabel->setObjectName(QStringLiteral("introLabel"));
    QFont f = introLabel->font();
    f.setPixelSize(12);
    introLabel->setFont(f);

    typeGrid = new QTableView(this);
    typeGrid->setObjectName(QStringLiteral("typeGrid"));
    typeGrid->setMinimumSize(200, 160);
    typeGrid->setItemDelegate(new MarkedRowDelegate(typeGrid));
    typeGrid->setTabKeyNavigation(false);
    // Space marks or unmarks the selected type, as a double click does; Enter closes.
    typeGrid->installEventFilter(this);
    m_model = new UnitTypeModel(this);
    m_model->setColumns({{field::TYP_JB,
                          QStringLiteral("Kod"),
                          {data::FieldType::Text, 2},
                          Qt::AlignLeft | Qt::AlignVCenter,
                          [](const UnitTypeRow& t) { return t.code; }},
                         {field::NAZWA,
                          QStringLiteral("Typ jednostki"),
                          {data::FieldType::Text, 40},
                          Qt::AlignLeft | Qt::AlignVCenter,
                          [](const UnitTypeRow& t) { return t.name; }}});
    m_model->setCellColour([this](const UnitTypeRow& t, int) -> std::optional<QColor> {
        const QStringList& marks = m_plan.unitTypeMarks();
        if (t.position < marks.size() && !marks[t.position].isEmpty()) return QColor(0, 255, 0);
        return std::nullopt;
    });
    m_model->setSource([this] { return m_types; });
    typeGrid->setModel(m_model);
    QPalette p = typeGrid->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    typeGrid->setPalette(p);
    setUpRecordGrid(typeGrid);
    typeGrid->horizontalHeader()->setStretchLastSection(true);
    // Five characters of the code, as the column was laid out.
    typeGrid->setColumnWidth(0, typeGrid->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 5 + 8);
    m_link = new GridCursorLink(typeGrid, m_model);

    closeButton = new QPushButton(QStringLiteral("Zamknij"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setMinimumSize(75, 25);
    closeButton->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(introLabel);
    layout->addWidget(typeGrid, 1);
    layout->addLayout(buttons);
    resize(QSize(329, 326).expandedTo(layout->minimumSize()));

    connect(closeButton, &QPushButton::clicked, this, [this] { closeTypes(); });
    connect(typeGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) m_model->moveToRow(index.row());
        toggleCurrentType();
    });
    build();
}

// Nothing of the plan side is touched here: it may be gone when the main window goes.
UnitTypesDialog::~UnitTypesDialog() = default;

void UnitTypesDialog::build() {
    // One slot per unit type; slots already set are kept, so the marks outlive the dialog.
    if (!m_plan.unitTypes().active()) m_plan.unitTypes().open();
    const int n = m_plan.unitTypes().recordCount();
    m_plan.fitUnitTypeMarks(n);
}

void UnitTypesDialog::prepareToShow() {
    // Read afresh at each opening; the current row stays where the last opening left it.
    m_types = unitTypeRowsOf(m_plan.unitTypes());
    m_model->reload();
    m_link->selectCurrent();
}

void UnitTypesDialog::toggleCurrentType() {
    try {
        const int row = m_model->currentRow();
        if (row < 0 || row >= m_types.size()) return;
        m_plan.toggleUnitType(row);
        m_model->reload();
    } catch (const std::exception& e) {
        m_ui.showError(QString::fromUtf8(e.what()));
    }
}

void UnitTypesDialog::closeTypes() { close(); }

bool UnitTypesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == typeGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter closes the dialog, as OK would; Space marks or unmarks the type.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            closeTypes();
            return true;
        }
        if (key == Qt::Key_Space) {
            const QModelIndex current = typeGrid->currentIndex();
            if (current.isValid()) m_model->moveToRow(current.row());
            toggleCurrentType();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace wertal::mapping
