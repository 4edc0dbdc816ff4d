#include "mapping/fmMapowanieJ.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTableView>

#include "data/dmWertalMain.h"
#include "mapping/DatasetGridModel.h"
#include "mapping/MappingActions.h"

namespace wertal::mapping {

void WrappedCaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(2, 0, -2, 0);
    p.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(), QPalette::ButtonText);
}

namespace {
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    b->setAutoDefault(false);
    return b;
}
}  // namespace

TfrmMapowanieJ::TfrmMapowanieJ(TdtmWertalMain& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_dm(dm) {
    setObjectName(QStringLiteral("frmMapowanieJ"));
    setWindowTitle(QStringLiteral("Przypisywanie jednostek"));
    setModal(true);
    resize(678, 435);

    RxDBGrid3 = new QTableView(this);
    RxDBGrid3->setObjectName(QStringLiteral("RxDBGrid3"));
    RxDBGrid3->setGeometry(8, 0, 667, 281);
    m_model = new DatasetGridModel({{QStringLiteral("NAZWAPlan"), QStringLiteral("Nazwa jednostki w programie Orvel")},
                                    {QString(), QString()},
                                    {QStringLiteral("NAZWAJst"), QStringLiteral("Nazwa jednostki w programie Olmara")}},
                                   this);
    const QColor buttonFace = palette().color(QPalette::Button);
    m_model->background = [buttonFace](int, int column) { return column == 1 ? buttonFace : QColor(); };
    RxDBGrid3->setModel(m_model);
    setUpRecordGrid(RxDBGrid3);
    RxDBGrid3->horizontalHeader()->setMinimumSectionSize(8);  // the separator column is narrower than the default
    RxDBGrid3->setColumnWidth(0, 330);
    RxDBGrid3->setColumnWidth(1, 20);
    RxDBGrid3->setColumnWidth(2, 280);
    m_link = new GridCursorLink(RxDBGrid3, m_model);

    btnUzgadAutomat = button(this, "btnUzgadAutomat", QStringLiteral("Uzgadnianie automatyczne=>"), QRect(13, 295, 188, 35));
    btnKopUzg = new WrappedCaptionButton(QStringLiteral("Przepisz Uzgodnienia z poprzedniego Okresu\\Miesiąca"), this);
    btnKopUzg->setObjectName(QStringLiteral("btnKopUzg"));
    btnKopUzg->setGeometry(13, 338, 188, 32);
    btnKopUzg->setAutoDefault(false);
    CofnijWszystkie = button(this, "CofnijWszystkie", QStringLiteral("<=Cofnij wszystkie uzgodnienia"), QRect(13, 385, 188, 29));

    Label12 = new QLabel(QStringLiteral("Pozycja do przypisania"), this);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label12->move(251, 295);
    Label12->adjustSize();

    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setGeometry(366, 287, 304, DBLookupComboBox1->sizeHint().height());
    DBLookupComboBox1->setMaxVisibleItems(10);
    DBLookupComboBox1->setEditable(false);

    btnPrzypisz = button(this, "btnPrzypisz", QStringLiteral("Przypisz pozycję -->"), QRect(372, 314, 181, 25));
    CofnijPrzypis = button(this, "CofnijPrzypis", QStringLiteral("<-- Cofnij przypisanie"), QRect(372, 345, 181, 25));
    Button2 = button(this, "Button2", QStringLiteral("Zamknij"), QRect(589, 402, 81, 25));

    connect(btnUzgadAutomat, &QPushButton::clicked, this, [this] { btnUzgadAutomatClick(); });
    connect(btnKopUzg, &QPushButton::clicked, this, [this] { btnKopUzgClick(); });
    connect(CofnijWszystkie, &QPushButton::clicked, this, [this] { CofnijWszystkieClick(); });
    connect(btnPrzypisz, &QPushButton::clicked, this, [this] { btnPrzypiszClick(); });
    connect(CofnijPrzypis, &QPushButton::clicked, this, [this] { CofnijPrzypisClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        guarded([&] { PickReportingUnit(m_dm, DBLookupComboBox1->itemData(i)); });
    });
}

// The data module may already be gone when the main window deletes its dialogs: nothing of
// it is touched here, the tables were let go of when the dialog closed.
TfrmMapowanieJ::~TfrmMapowanieJ() = default;

template <class F>
void TfrmMapowanieJ::guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        m_dm.ui().showError(QString::fromUtf8(e.what()));
    }
}

void TfrmMapowanieJ::FormShow() {
    detachTables();
    PrepareMappingDialog(m_dm);
    attachTables();
}

void TfrmMapowanieJ::attachTables() {
    m_model->attach(&m_dm.kbmMapowanieJB);
    m_jbobsListener = m_dm.kbmJbobs.addListener([this](data::Dataset&, data::Dataset::Event e) {
        if (e != data::Dataset::Event::Scrolled) fillLookupList();
    });
    m_lookupListener = m_dm.kbmLookup.addListener([this](data::Dataset&, data::Dataset::Event) { fillLookupList(); });
    fillLookupList();
    m_link->selectCurrent();
}

void TfrmMapowanieJ::detachTables() {
    m_model->attach(nullptr);
    if (m_jbobsListener) m_dm.kbmJbobs.removeListener(m_jbobsListener);
    if (m_lookupListener) m_dm.kbmLookup.removeListener(m_lookupListener);
    m_jbobsListener = m_lookupListener = 0;
    DBLookupComboBox1->clear();
}

void TfrmMapowanieJ::fillLookupList() {
    const QSignalBlocker block(DBLookupComboBox1);
    DBLookupComboBox1->clear();
    data::Dataset& units = m_dm.kbmJbobs;
    const int id = units.fieldIndex(QStringLiteral("ID_JB")), name = units.fieldIndex(QStringLiteral("NAZWA"));
    for (int r = 0; r < units.visibleCount(); ++r) DBLookupComboBox1->addItem(units.valueAt(r, name).toString(), units.valueAt(r, id));
    int picked = -1;
    if (m_dm.kbmLookup.active() && !m_dm.kbmLookup.isNull(QStringLiteral("ID_JBPJst")))
        picked = DBLookupComboBox1->findData(m_dm.kbmLookup.value(QStringLiteral("ID_JBPJst")));
    DBLookupComboBox1->setCurrentIndex(picked);
}

void TfrmMapowanieJ::btnUzgadAutomatClick() {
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
        m_dm.SaveUnitMapping();
        accept();
    });
}

void TfrmMapowanieJ::done(int r) {
    detachTables();
    QDialog::done(r);
}

}  // namespace wertal::mapping
