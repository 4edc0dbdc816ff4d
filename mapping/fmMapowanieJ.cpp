/*
 * The unit-assignment dialog over the data module's tables: a grid of each plan unit's name beside
 * its reporting unit's name, a drop-down of reporting units, and buttons that run the mapping
 * actions. FormShow lets go of the tables, has the mapping prepared, attaches them again and
 * widens the window to the names. While attached, listeners refill the drop-down and mark the
 * dialog dirty on posted or refreshed mapping rows. "Zamknij" saves and accepts. Esc and the title
 * bar ask first when something is unsaved. done detaches the tables on every close.
 */
#include "mapping/fmMapowanieJ.h"

#include <QComboBox>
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

#include "data/dmWertalMain.h"
#include "mapping/DatasetGridModel.h"
#include "mapping/MappingActions.h"

namespace wertal::mapping {

QSize WrappedCaptionButton::sizeHint() const {
    // As wide as designed, as tall as the wrapped caption needs.
    const QSize base = QPushButton::sizeHint();
    // Never narrower than 120 pixels. With the 188 set in the constructor, the caption wraps
    // within 176 pixels (188 − 12).
    const int width = std::max(minimumWidth(), 120);
    // The 10000-pixel height leaves the wrapped text free to grow downwards. The 12 subtracted
    // from the width and added to the height leaves 6 pixels of margin on each side.
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, width - 12, 10000), Qt::AlignCenter | Qt::TextWordWrap, this->text());
    return {width, std::max(base.height(), text.height() + 12)};
}

// The minimum equals the hint, so a layout cannot squeeze the button below the height its wrapped
// caption needs.
QSize WrappedCaptionButton::minimumSizeHint() const { return sizeHint(); }

void WrappedCaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The caption is cleared so drawControl paints only the button's bevel. Otherwise the text
    // would be drawn once unwrapped by the style and again wrapped below.
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    // The style's contents rectangle, narrowed by 2 pixels on each side, is where the wrapped
    // caption is centred.
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(2, 0, -2, 0);
    p.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(), QPalette::ButtonText);
}

namespace {
// A button at least of its designed size, wider where its caption needs it.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QSize& designed) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(designed);
    // A focused button does not turn into the default one that Enter presses.
    b->setAutoDefault(false);
    return b;
}
}  // namespace

// The listed hints give a title bar with system menu, maximize and close buttons, and no minimize
// button.
TfrmMapowanieJ::TfrmMapowanieJ(TdtmWertalMain& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_dm(dm) {
    setObjectName(QStringLiteral("frmMapowanieJ"));
    setWindowTitle(QStringLiteral("Przypisywanie jednostek"));
    setModal(true);

    RxDBGrid3 = new QTableView(this);
    RxDBGrid3->setObjectName(QStringLiteral("RxDBGrid3"));
    RxDBGrid3->setMinimumSize(400, 200);
    // Three columns: the plan name, an empty separator with no field, and the reporting unit's
    // name.
    m_model = new DatasetGridModel({{QStringLiteral("NAZWAPlan"), QStringLiteral("Nazwa jednostki w programie Orvel")},
                                    {QString(), QString()},
                                    {QStringLiteral("NAZWAJst"), QStringLiteral("Nazwa jednostki w programie Olmara")}},
                                   this);
    const QColor buttonFace = palette().color(QPalette::Button);
    // Only the separator column gets the button-face colour.
    m_model->background = [buttonFace](int, int column) { return column == 1 ? buttonFace : QColor(); };
    RxDBGrid3->setModel(m_model);
    setUpRecordGrid(RxDBGrid3);
    RxDBGrid3->horizontalHeader()->setMinimumSectionSize(8);  // the separator column is narrower than the default
    // The two names share the grid evenly; the separator between them keeps its 20 pixels.
    RxDBGrid3->setColumnWidth(1, 20);
    // The filter re-splits the two name columns whenever the grid is resized.
    RxDBGrid3->installEventFilter(this);
    RxDBGrid3->horizontalHeader()->setStretchLastSection(true);
    m_link = new GridCursorLink(RxDBGrid3, m_model);

    btnUzgadAutomat = button(this, "btnUzgadAutomat", QStringLiteral("Uzgadnianie automatyczne=>"), QSize(188, 35));
    btnKopUzg = new WrappedCaptionButton(QStringLiteral("Przepisz Uzgodnienia z poprzedniego Okresu\\Miesiąca"), this);
    btnKopUzg->setObjectName(QStringLiteral("btnKopUzg"));
    btnKopUzg->setMinimumWidth(188);
    btnKopUzg->setAutoDefault(false);
    CofnijWszystkie = button(this, "CofnijWszystkie", QStringLiteral("<=Cofnij wszystkie uzgodnienia"), QSize(188, 29));

    Label12 = new QLabel(QStringLiteral("Pozycja do przypisania"), this);
    Label12->setObjectName(QStringLiteral("Label12"));

    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(304);
    // The combo's width follows a minimum contents length of 20 characters, not its longest item.
    DBLookupComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DBLookupComboBox1->setMinimumContentsLength(20);
    DBLookupComboBox1->setMaxVisibleItems(10);
    DBLookupComboBox1->setEditable(false);

    btnPrzypisz = button(this, "btnPrzypisz", QStringLiteral("Przypisz pozycję -->"), QSize(181, 25));
    CofnijPrzypis = button(this, "CofnijPrzypis", QStringLiteral("<-- Cofnij przypisanie"), QSize(181, 25));
    Button2 = button(this, "Button2", QStringLiteral("Zamknij"), QSize(81, 25));

    // The grid over the buttons: matching on the left, the unit to assign and its buttons on
    // the right, "Zamknij" in the bottom corner; the grid takes what the window grows by.
    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(12);
    bottom->addWidget(btnUzgadAutomat, 0, 0);
    bottom->addWidget(btnKopUzg, 1, 0);
    bottom->addWidget(CofnijWszystkie, 2, 0);
    auto* pickRow = new QHBoxLayout;
    pickRow->addWidget(Label12);
    pickRow->addWidget(DBLookupComboBox1, 1);
    bottom->addLayout(pickRow, 0, 1, 1, 2);
    bottom->addWidget(btnPrzypisz, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    bottom->addWidget(CofnijPrzypis, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    bottom->addWidget(Button2, 3, 2, Qt::AlignRight | Qt::AlignBottom);
    bottom->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->addWidget(RxDBGrid3, 1);
    layout->addLayout(bottom);
    // The designed 678×435 size, or the layout's minimum where that is larger.
    resize(QSize(678, 435).expandedTo(layout->minimumSize()));

    connect(btnUzgadAutomat, &QPushButton::clicked, this, [this] { btnUzgadAutomatClick(); });
    connect(btnKopUzg, &QPushButton::clicked, this, [this] { btnKopUzgClick(); });
    connect(CofnijWszystkie, &QPushButton::clicked, this, [this] { CofnijWszystkieClick(); });
    connect(btnPrzypisz, &QPushButton::clicked, this, [this] { btnPrzypiszClick(); });
    connect(CofnijPrzypis, &QPushButton::clicked, this, [this] { CofnijPrzypisClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // The chosen item's data is the reporting unit's ID_JB. activated comes only from the user, so
    // refilling the list never picks a unit by itself.
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { guarded([&] { PickReportingUnit(m_dm, DBLookupComboBox1->itemData(i)); }); });
}

// The data module may already be gone when the main window deletes its dialogs: nothing of
// it is touched here, the tables were let go of when the dialog closed.
TfrmMapowanieJ::~TfrmMapowanieJ() = default;

template <class F>
void TfrmMapowanieJ::guarded(F&& f) {
    // guarded does not rethrow, so callers continue after it whether or not f failed.
    try {
        f();
    } catch (const std::exception& e) {
        m_dm.ui().showError(QString::fromUtf8(e.what()));
    }
}

void TfrmMapowanieJ::FormShow() {
    // The model and listeners are detached while PrepareMappingDialog works on the tables, then
    // attached afresh to what it produced.
    detachTables();
    PrepareMappingDialog(m_dm);
    attachTables();
    // The dialog opens on its first row, the list scrolled to the top.
    if (m_dm.kbmMapowanieJB.active()) m_dm.kbmMapowanieJB.first();
    m_link->selectCurrent();
    RxDBGrid3->scrollToTop();
    fitToNames();
    // Reset after attaching, so anything posted or refreshed during opening does not count as an
    // unsaved change.
    m_dirty = false;
}

void TfrmMapowanieJ::fitToNames() {
    // Wide enough for the longest name on either side, as far as the screen allows.
    const QFontMetrics fm(RxDBGrid3->font()), head(RxDBGrid3->horizontalHeader()->font());
    int widest = 0;
    // Columns 0 and 2 hold the names. Each column's header text is measured with 16 pixels of
    // padding, and every row's cell text is measured too.
    for (int c : {0, 2}) {
        widest = std::max(
            widest, head.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 16);
        for (int r = 0; r < m_model->rowCount(); ++r)
            widest = std::max(widest, fm.horizontalAdvance(m_model->index(r, c).data().toString()));
    }
    // Room for the focus frame's margin plus one pixel on each side, and 2 pixels more.
    widest += 2 * (RxDBGrid3->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, RxDBGrid3) + 1) + 2;
    // Activating the layout first makes the grid's width current before namesArea measures it.
    if (layout()) layout()->activate();
    // around is the part of the dialog's width that is not available to the name columns.
    const int around = width() - namesArea();
    // Example: widest 250, separator 20, around 60 gives 580. A dialog already 678 wide keeps its
    // 678.
    int want = std::max(width(), 2 * widest + RxDBGrid3->columnWidth(1) + around);
    // Capped at 40 pixels less than the screen's available width. The window is only ever widened
    // here, never narrowed.
    if (const QScreen* s = screen()) want = std::min(want, s->availableGeometry().width() - 40);
    if (want > width()) resize(want, height());
    splitNames();
}

int TfrmMapowanieJ::namesArea() const {
    // The grid's width less its frame, row indicator and a scroll bar's room.
    return RxDBGrid3->width() - 2 * RxDBGrid3->frameWidth() - RxDBGrid3->verticalHeader()->sizeHint().width() -
           RxDBGrid3->verticalScrollBar()->sizeHint().width();
}

void TfrmMapowanieJ::splitNames() {
    // Example: namesArea 600 and separator 20 give column 0 a width of 290. The stretched last
    // column takes the rest. Column 0 is never narrower than 60.
    RxDBGrid3->setColumnWidth(0, std::max(60, (namesArea() - RxDBGrid3->columnWidth(1)) / 2));
}

bool TfrmMapowanieJ::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RxDBGrid3 && event->type() == QEvent::Resize) splitNames();
    return QDialog::eventFilter(watched, event);
}

void TfrmMapowanieJ::attachTables() {
    m_model->attach(&m_dm.kbmMapowanieJB);
    // Any event of the reporting-unit table except Scrolled refills the drop-down.
    m_jbobsListener = m_dm.kbmJbobs.addListener([this](data::Dataset&, data::Dataset::Event e) {
        if (e != data::Dataset::Event::Scrolled) fillLookupList();
    });
    // Every event of kbmLookup refills the list, so the shown pick follows its ID_JBPJst.
    m_lookupListener = m_dm.kbmLookup.addListener([this](data::Dataset&, data::Dataset::Event) { fillLookupList(); });
    // Any change of a mapping row from now on is unsaved until "Zamknij".
    m_mappingListener = m_dm.kbmMapowanieJB.addListener([this](data::Dataset&, data::Dataset::Event e) {
        if (e == data::Dataset::Event::Posted || e == data::Dataset::Event::Refreshed) m_dirty = true;
    });
    fillLookupList();
    m_link->selectCurrent();
}

void TfrmMapowanieJ::detachTables() {
    m_model->attach(nullptr);
    // A listener id of 0 means none is registered. The ids are zeroed so a second detach removes
    // nothing.
    if (m_jbobsListener) m_dm.kbmJbobs.removeListener(m_jbobsListener);
    if (m_lookupListener) m_dm.kbmLookup.removeListener(m_lookupListener);
    if (m_mappingListener) m_dm.kbmMapowanieJB.removeListener(m_mappingListener);
    m_jbobsListener = m_lookupListener = m_mappingListener = 0;
    DBLookupComboBox1->clear();
}

void TfrmMapowanieJ::fillLookupList() {
    // Signals stay blocked while the list is cleared, refilled and repositioned.
    const QSignalBlocker block(DBLookupComboBox1);
    DBLookupComboBox1->clear();
    data::Dataset& units = m_dm.kbmJbobs;
    const int id = units.fieldIndex(QStringLiteral("ID_JB")), name = units.fieldIndex(QStringLiteral("NAZWA"));
    // Each visible row of kbmJbobs becomes one item: NAZWA as text, ID_JB as data.
    for (int r = 0; r < units.visibleCount(); ++r)
        DBLookupComboBox1->addItem(units.valueAt(r, name).toString(), units.valueAt(r, id));
    int picked = -1;
    if (m_dm.kbmLookup.active() && !m_dm.kbmLookup.isNull(QStringLiteral("ID_JBPJst")))
        picked = DBLookupComboBox1->findData(m_dm.kbmLookup.value(QStringLiteral("ID_JBPJst")));
    // -1 leaves the drop-down blank. That happens when kbmLookup is inactive, its ID_JBPJst is
    // null, or that id is not among the listed units.
    DBLookupComboBox1->setCurrentIndex(picked);
}

void TfrmMapowanieJ::btnUzgadAutomatClick() {
    // The grid stops following the table's cursor during automatic matching. Because guarded
    // swallows failures, following is turned back on even when the match fails.
    m_link->setFollowing(false);
    guarded([&] { MatchUnitsAutomatically(m_dm); });
    m_link->setFollowing(true);
}

void TfrmMapowanieJ::btnKopUzgClick() {
    guarded([&] { m_dm.CopyPreviousMapping(); });
}

void TfrmMapowanieJ::CofnijWszystkieClick() {
    guarded([&] { WithdrawAllMappings(m_dm); });
}

void TfrmMapowanieJ::btnPrzypiszClick() {
    guarded([&] { AssignPickedUnit(m_dm); });
}

void TfrmMapowanieJ::CofnijPrzypisClick() {
    guarded([&] { WithdrawMapping(m_dm); });
}

void TfrmMapowanieJ::Button2Click() {
    guarded([&] {
        // The flag is reset and the dialog accepted only if saving succeeds. A failed save shows
        // its error and leaves the dialog open and still dirty.
        m_dm.SaveUnitMapping();
        m_dirty = false;
        accept();
    });
}

void TfrmMapowanieJ::reject() {
    // Esc and the title bar: unsaved assignments are not thrown away without asking.
    if (m_dirty && isVisible()) {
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
                // "Tak" saves and closes through Button2Click. If saving fails, the dialog stays
                // open.
                Button2Click();
                return;
            case QMessageBox::No:
                break;
            // "Anuluj", Esc or closing the box keeps the dialog open with its changes.
            default:
                return;
        }
    }
    // "Nie" discards: the flag is cleared before the dialog is rejected.
    m_dirty = false;
    QDialog::reject();
}

void TfrmMapowanieJ::done(int r) {
    // accept and reject both end here, so the tables and listeners are released on every close.
    detachTables();
    QDialog::done(r);
}

}  // namespace wertal::mapping
