#include "mapping/fmTypyJ.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "data/dmWertalMain.h"
#include "mapping/DatasetGridModel.h"

namespace wertal::mapping {

TfrmTypyJ::TfrmTypyJ(TdtmWertalMain& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
    setObjectName(QStringLiteral("frmTypyJ"));
    setWindowTitle(QStringLiteral("Typy Jednostek"));
    setModal(true);
    resize(329, 326);

    Label1 = new QLabel(QStringLiteral("Wybierz typy jednostek"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setPixelSize(12);
    Label1->setFont(f);
    Label1->move(8, 8);
    Label1->adjustSize();

    RxDBGrid1 = new QTableView(this);
    RxDBGrid1->setObjectName(QStringLiteral("RxDBGrid1"));
    RxDBGrid1->setGeometry(8, 28, 313, 261);
    m_model = new DatasetGridModel({{QStringLiteral("TYP_JB"), QStringLiteral("Kod")}, {QStringLiteral("NAZWA"), QStringLiteral("Typ jednostki")}},
                                   this);
    m_model->background = [this](int row, int) {
        const QStringList& marks = m_dm.UnitTypeMarks;
        return row < marks.size() && !marks[row].isEmpty() ? QColor(0, 255, 0) : QColor();
    };
    RxDBGrid1->setModel(m_model);
    QPalette p = RxDBGrid1->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    RxDBGrid1->setPalette(p);
    setUpRecordGrid(RxDBGrid1);
    RxDBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Five characters of the code, as the column was laid out.
    RxDBGrid1->setColumnWidth(0, RxDBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 5 + 8);
    m_link = new GridCursorLink(RxDBGrid1, m_model);

    Button1 = new QPushButton(QStringLiteral("Zamknij"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(246, 293, 75, 25);
    Button1->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(RxDBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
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
    m_model->attach(nullptr);
    if (!m_dm.qryS_JB_TYPY.active()) m_dm.qryS_JB_TYPY.open();
    m_model->attach(&m_dm.qryS_JB_TYPY);
    m_link->selectCurrent();
}

void TfrmTypyJ::OvcDbTable2DblClick() {
    try {
        if (m_dm.qryS_JB_TYPY.isEmpty()) return;
        m_dm.ToggleUnitType(m_dm.qryS_JB_TYPY.recNo() - 1);
    } catch (const std::exception& e) {
        m_dm.ui().showError(QString::fromUtf8(e.what()));
    }
}

void TfrmTypyJ::Button1Click() { close(); }

void TfrmTypyJ::done(int r) {
    m_model->attach(nullptr);
    QDialog::done(r);
}

}  // namespace wertal::mapping
