/*
 * Edits a UnitMapping in a modal dialog. A grid shows each shown plan unit's name, a narrow
 * separator column and the name of the reporting unit it is mapped to, and a combo box offers the
 * reporting units. Buttons assign, withdraw, match, copy the previous period's mapping and save.
 * prepareToShow loads the mapping and then attaches the grid model and a change listener; done
 * detaches both, so a closed dialog keeps no hold on the mapping. Each editing button runs through
 * changing, which marks the dialog dirty only when rowsVersion moved, and reject asks before
 * unsaved work is dropped.
 */
#include "mapping/UnitMappingDialog.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTableView>

#include "domain/UserInterface.h"
#include "data/FieldNames.h"
#include "mapping/MappingActions.h"
#include "mapping/RecordGrid.h"

namespace wertal::mapping {

QSize WrappedCaptionButton::sizeHint() const {
    // As wide as designed, as tall as the wrapped caption needs.
    const QSize base = QPushButton::sizeHint();
    // With copyPreviousButton's minimum width of 188 the caption wraps at 176 pixels; if it wraps
    // to two 15-pixel lines, the hint is 188 wide and max(style height, 30 + 12 = 42) tall.
    const int width = std::max(minimumWidth(), 120);
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, width - 12, 10000), Qt::AlignCenter | Qt::TextWordWrap, this->text());
    return {width, std::max(base.height(), text.height() + 12)};
}

// Returning the full hint keeps a layout from squeezing the button below the height its wrapped
// caption needs.
QSize WrappedCaptionButton::minimumSizeHint() const { return sizeHint(); }

void WrappedCaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The caption is cleared so the style paints only the button face; the text is then drawn with
    // word wrap inside the contents rectangle, 2 pixels in from each side.
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(2, 0, -2, 0);
    p.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(), QPalette::ButtonText);
}

namespace {
// A button at least of its designed size, wider where its caption needs it.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QSize& designed) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(designed);
    // Off, so Enter with one of these buttons focused does not press it; closeButton alone is made
    // the default.
    b->setAutoDefault(false);
    return b;
}
}  // namespace

UnitMappingDialog::UnitMappingDialog(UnitMapping& mapping, UserInterface& ui, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_mapping(mapping),
      m_ui(ui) {
    setObjectName(QStringLiteral("unitMappingDialog"));
    setWindowTitle(QStringLiteral("Przypisywanie jednostek"));
    setModal(true);

    mappingGrid = new QTableView(this);
    mappingGrid->setObjectName(QStringLiteral("mappingGrid"));
    mappingGrid->setMinimumSize(400, 200);
    m_model = new MappingGridModel(this);
    // Both name columns share one text shape of kNameChars; the middle column has no field, no
    // header and no getter, and only carries the button-face colour set below.
    const data::GridModel::ColumnShape name{data::FieldType::Text, MappingRow::kNameChars};
    m_model->setColumns({{field::NAZWAPlan, QStringLiteral("Nazwa jednostki w programie Orvel"), name,
                          Qt::AlignLeft | Qt::AlignVCenter, [](const MappingRow& r) { return r.planName; }},
                         {QString(), QString(), {data::FieldType::Unknown, 0}, Qt::AlignLeft | Qt::AlignVCenter, {}},
                         {field::NAZWAJst, QStringLiteral("Nazwa jednostki w programie Olmara"), name,
                          Qt::AlignLeft | Qt::AlignVCenter, [](const MappingRow& r) { return r.reportingName; }}});
    const QColor buttonFace = palette().color(QPalette::Button);
    m_model->setCellColour([buttonFace](const MappingRow&, int column) -> std::optional<QColor> {
        if (column == 1) return buttonFace;
        return std::nullopt;
    });
    mappingGrid->setModel(m_model);
    setUpRecordGrid(mappingGrid);
    mappingGrid->horizontalHeader()->setMinimumSectionSize(8);  // the separator column is narrower than the default
    // The two names share the grid evenly; the separator between them keeps its 20 pixels.
    mappingGrid->setColumnWidth(1, 20);
    // eventFilter re-splits the name columns whenever the grid is resized.
    mappingGrid->installEventFilter(this);
    mappingGrid->horizontalHeader()->setStretchLastSection(true);
    // Parented to the grid, the link keeps the model's current row, which currentMappingRow reads,
    // in step with the clicked row.
    m_link = new GridCursorLink(mappingGrid, m_model);

    autoMatchButton = button(this, "autoMatchButton", QStringLiteral("Uzgadnianie automatyczne=>"), QSize(188, 35));
    copyPreviousButton =
        new WrappedCaptionButton(QStringLiteral("Przepisz Uzgodnienia z poprzedniego Okresu\\Miesiąca"), this);
    copyPreviousButton->setObjectName(QStringLiteral("copyPreviousButton"));
    copyPreviousButton->setMinimumWidth(188);
    copyPreviousButton->setAutoDefault(false);
    unassignAllButton =
        button(this, "unassignAllButton", QStringLiteral("<=Cofnij wszystkie uzgodnienia"), QSize(188, 29));

    positionLabel = new QLabel(QStringLiteral("Pozycja do przypisania"), this);
    positionLabel->setObjectName(QStringLiteral("positionLabel"));

    unitChoice = new QComboBox(this);
    unitChoice->setObjectName(QStringLiteral("unitChoice"));
    unitChoice->setMinimumWidth(304);
    unitChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    unitChoice->setMinimumContentsLength(20);
    unitChoice->setMaxVisibleItems(10);
    unitChoice->setEditable(false);

    assignButton = button(this, "assignButton", QStringLiteral("Przypisz pozycję -->"), QSize(181, 25));
    unassignButton = button(this, "unassignButton", QStringLiteral("<-- Cofnij przypisanie"), QSize(181, 25));
    closeButton = button(this, "closeButton", QStringLiteral("Zamknij"), QSize(81, 25));
    // Enter is the dialog's OK.
    closeButton->setDefault(true);

    // The grid over the buttons: matching on the left, the unit to assign and its buttons on
    // the right, "Zamknij" in the bottom corner; the grid takes what the window grows by.
    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(12);
    bottom->addWidget(autoMatchButton, 0, 0);
    bottom->addWidget(copyPreviousButton, 1, 0);
    bottom->addWidget(unassignAllButton, 2, 0);
    auto* pickRow = new QHBoxLayout;
    pickRow->addWidget(positionLabel);
    pickRow->addWidget(unitChoice, 1);
    bottom->addLayout(pickRow, 0, 1, 1, 2);
    bottom->addWidget(assignButton, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    bottom->addWidget(unassignButton, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    bottom->addWidget(closeButton, 3, 2, Qt::AlignRight | Qt::AlignBottom);
    bottom->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->addWidget(mappingGrid, 1);
    layout->addLayout(bottom);
    // The designed 678 by 435, unless the layout's minimum is larger in either direction.
    resize(QSize(678, 435).expandedTo(layout->minimumSize()));

    connect(autoMatchButton, &QPushButton::clicked, this, [this] { matchAutomatically(); });
    connect(copyPreviousButton, &QPushButton::clicked, this, [this] { copyPreviousMapping(); });
    connect(unassignAllButton, &QPushButton::clicked, this, [this] { unassignAll(); });
    connect(assignButton, &QPushButton::clicked, this, [this] { assign(); });
    connect(unassignButton, &QPushButton::clicked, this, [this] { unassign(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { closeMapping(); });
    // activated fires only on the user's choice, so the pick is not sent back while fillLookupList
    // rebuilds the list.
    connect(unitChoice, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { guarded([&] { pickReportingUnit(m_mapping, unitChoice->itemData(i)); }); });
}

// The unit mapping may already be gone when the main window deletes its dialogs: nothing of
// it is touched here, the tables were let go of when the dialog closed.
UnitMappingDialog::~UnitMappingDialog() = default;

// Only std::exception is caught and shown; anything else leaves the slot.
template <class F>
void UnitMappingDialog::guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        m_ui.showError(QString::fromUtf8(e.what()));
    }
}

void UnitMappingDialog::prepareToShow() {
    // Detaching first keeps the loading below from driving the grid or a listener through
    // half-loaded states.
    detachTables();
    {
        // A capital's stored mappings take a second or two to read: the window stays live under
        // a progress dialog, which is gone before this dialog shows (or an error does).
        std::unique_ptr<ProgressSink> sink;
        // Without a factory the sink stays null and the mapping's queries open in place.
        if (m_makeProgress)
            sink = m_makeProgress(parentWidget(), QStringLiteral("Wczytywanie przypisań jednostek..."), false);
        m_mapping.setProgressSink(sink.get());
        // Declared after sink, so it is destroyed first: the mapping forgets the sink before the
        // sink is deleted, also when loading throws.
        const auto detach = qScopeGuard([this] { m_mapping.setProgressSink(nullptr); });
        prepareMappingDialog(m_mapping);
    }
    attachTables();
    // The dialog opens on its first row, the list scrolled to the top.
    m_model->moveToRow(0);
    m_link->selectCurrent();
    mappingGrid->scrollToTop();
    fitToNames();
    // What was just loaded is the stored state, so the dialog starts with nothing unsaved.
    m_dirty = false;
}

void UnitMappingDialog::fitToNames() {
    // Wide enough for the longest name on either side, as far as the screen allows.
    const QFontMetrics fm(mappingGrid->font()), head(mappingGrid->horizontalHeader()->font());
    int widest = 0;
    for (int c : {0, 2}) {
        widest = std::max(
            widest, head.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 16);
        for (int r = 0; r < m_model->rowCount(); ++r)
            widest = std::max(widest, fm.horizontalAdvance(m_model->index(r, c).data().toString()));
    }
    // Adds room for the focus frame's horizontal margin on both sides, plus 2 pixels.
    widest += 2 * (mappingGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, mappingGrid) + 1) + 2;
    // Activating the layout settles the grid's geometry so namesArea measures current sizes.
    if (layout()) layout()->activate();
    const int around = width() - namesArea();
    // Example: widest 250, separator 20 and 100 pixels around the names give 620; a 678-wide
    // dialog stays as it is, since the dialog only grows here, and never past the screen's
    // available width less 40.
    int want = std::max(width(), 2 * widest + mappingGrid->columnWidth(1) + around);
    if (const QScreen* s = screen()) want = std::min(want, s->availableGeometry().width() - 40);
    if (want > width()) resize(want, height());
    splitNames();
}

int UnitMappingDialog::namesArea() const {
    // The grid's width less its frame, row indicator and a scroll bar's room.
    return mappingGrid->width() - 2 * mappingGrid->frameWidth() - mappingGrid->verticalHeader()->sizeHint().width() -
           mappingGrid->verticalScrollBar()->sizeHint().width();
}

void UnitMappingDialog::splitNames() {
    // Column 0 takes half of what the separator leaves, at least 60 pixels; the stretched last
    // column takes the rest. Example: a names area of 600 gives (600 - 20) / 2 = 290.
    mappingGrid->setColumnWidth(0, std::max(60, (namesArea() - mappingGrid->columnWidth(1)) / 2));
}

bool UnitMappingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mappingGrid && event->type() == QEvent::Resize) splitNames();
    // The base result is passed on, so the resize still reaches the grid.
    return QDialog::eventFilter(watched, event);
}

void UnitMappingDialog::attachTables() {
    // A function rather than one ShownMappingRows, since a view points into the mapping's rows and
    // must be taken again at each reload.
    m_model->setSource([this] { return m_mapping.shown(); });
    // Listener ids start at 1, so 0 here means none is attached.
    m_mappingListener = m_mapping.addChangeListener([this] { mappingChanged(); });
    fillLookupList();
    m_link->selectCurrent();
}

void UnitMappingDialog::detachTables() {
    if (m_mappingListener) m_mapping.removeChangeListener(m_mappingListener);
    m_mappingListener = 0;
    m_model->setSource({});
    m_listedUnits = nullptr;
    m_listedCount = -1;
    unitChoice->clear();
}

void UnitMappingDialog::mappingChanged() {
    m_model->reload();
    const QVector<ReportingUnit>& units = m_mapping.reportingUnitList();
    // The list is rebuilt only when a new list arrived (its data pointer or size differs) or the
    // pick changed, so ordinary row edits leave the combo box alone.
    if (units.constData() != m_listedUnits || units.size() != m_listedCount || m_mapping.pickedUnit() != m_listedPick)
        fillLookupList();
}

void UnitMappingDialog::fillLookupList() {
    const QSignalBlocker block(unitChoice);
    unitChoice->clear();
    const QVector<ReportingUnit>& units = m_mapping.reportingUnitList();
    for (const ReportingUnit& u : units) unitChoice->addItem(u.name, u.id);
    m_listedUnits = units.constData();
    m_listedCount = units.size();
    m_listedPick = m_mapping.pickedUnit();
    // findData gives -1 for a pick not in the list, which leaves the box with no current item.
    unitChoice->setCurrentIndex(m_listedPick ? unitChoice->findData(*m_listedPick) : -1);
}

int UnitMappingDialog::currentMappingRow() const {
    // The model's row counts among the shown rows; rowIndex turns it into a row of rows().
    // Example: mapped-only showing rows 0 and 3, current row 1 gives 3.
    const int row = m_model->currentRow();
    return row >= 0 && row < m_model->view().size() ? m_model->view().rowIndex(row) : -1;
}

template <class F>
void UnitMappingDialog::changing(F&& f) {
    // Dirty only when rowsVersion moved: a pick or the filter leaves nothing to save, while the
    // buttons' rowsChanged calls count even when no row moved.
    const quint64 before = m_mapping.rowsVersion();
    guarded(std::forward<F>(f));
    if (m_mapping.rowsVersion() != before) m_dirty = true;
}

void UnitMappingDialog::matchAutomatically() {
    // With following off, the grid does not select and scroll for each row the matching moves
    // through; turning it back on selects row 0 once.
    m_link->setFollowing(false);
    changing([&] { matchUnitsAutomatically(m_mapping); });
    // The matching ends on the first row.
    m_model->moveToRow(0);
    m_link->setFollowing(true);
}

void UnitMappingDialog::copyPreviousMapping() {
    changing([&] { m_mapping.copyPreviousMappingFromStore(); });
}

void UnitMappingDialog::unassignAll() {
    changing([&] { withdrawAllMappings(m_mapping); });
}

void UnitMappingDialog::assign() {
    changing([&] { assignPickedUnit(m_mapping, currentMappingRow()); });
}

void UnitMappingDialog::unassign() {
    changing([&] { withdrawMapping(m_mapping, currentMappingRow()); });
}

void UnitMappingDialog::closeMapping() {
    guarded([&] {
        // The flag is cleared and the dialog accepted only when the save returned; a thrown error
        // is shown and the dialog stays open with its work.
        m_mapping.saveUnitMapping();
        m_dirty = false;
        accept();
    });
}

void UnitMappingDialog::reject() {
    // Esc and the title bar: unsaved assignments are not thrown away without asking.
    if (m_dirty && isVisible()) {
        // Yes saves and closes through closeMapping, which keeps the dialog open if saving fails;
        // No drops the changes; Cancel or Esc keeps the dialog open.
        QMessageBox box(QMessageBox::Question, windowTitle(), kUnsavedQuestion,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("msgUnsaved"));
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Nie"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Anuluj"));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        switch (box.exec()) {
            case QMessageBox::Yes:
                closeMapping();
                return;
            case QMessageBox::No:
                break;
            default:
                return;
        }
    }
    // Cleared so a later reject does not ask again about work already given up.
    m_dirty = false;
    QDialog::reject();
}

void UnitMappingDialog::done(int r) {
    // Detaching before closing removes the listener and the model's source, so nothing calls into
    // this dialog once it is closed and the destructor needs no mapping.
    detachTables();
    QDialog::done(r);
}

}  // namespace wertal::mapping
