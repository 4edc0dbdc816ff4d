#include "export/fmExport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/dmWertalMain.h"
#include "export/ExportEngine.h"

namespace wertal::exporting {

TfrmExport::TfrmExport(TdtmWertalMain& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_engine(std::make_unique<ExportEngine>(dm)) {
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Eksport do porgramu Olmara"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Aby wyeksportować  pozycje dochodów/wydatków do programu  Olmara\n"
                                       " naciśnij  przycisk \"Wykonaj\""),
                        this);
    Label2 = new QLabel(QStringLiteral("Trwa Eksport do programu  Olmara."), this);
    Label2->setVisible(false);
    lblPreview = new QLabel(this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    try {
        ExportEngine preview(dm);
        preview.dryRun = true;
        preview.run();
        QStringList lines = summaryLines(preview.reports());
        if (lines.isEmpty()) lines << QStringLiteral("Brak pozycji do zapisania.");
        lblPreview->setText(lines.join(QLatin1Char('\n')));
    } catch (const std::exception& e) {
        lblPreview->setText(QString::fromUtf8(e.what()));
    }
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    btnWykonaj = new QPushButton(QStringLiteral("Wykonaj"), this);
    btnAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnWykonaj);
    buttons->addWidget(btnAnuluj);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(lblPreview);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_engine->onProgress = [this](int position, int maximum) {
        ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(position);
        ProgressBar1->repaint();
    };
    connect(btnWykonaj, &QPushButton::clicked, this, &TfrmExport::btnWykonajClick);
    connect(btnAnuluj, &QPushButton::clicked, this, &TfrmExport::btnAnulujClick);
}

TfrmExport::~TfrmExport() = default;

void TfrmExport::btnWykonajClick() {
    btnWykonaj->setEnabled(false);
    btnAnuluj->setEnabled(false);
    Label1->setVisible(false);
    Label2->setVisible(true);
    lblPreview->setVisible(false);
    repaint();
    try {
        m_engine->run();
    } catch (const ExportRefused& e) {
        // Nothing was written; the refusal is a plain message, not a failure.
        m_dm.ui().showMessage(QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        // Rolled back: the reports are as they were. The dialog stays in its running state
        // and its close control closes it.
        m_dm.ui().showError(QString::fromUtf8(e.what()));
        return;
    }
    m_written = true;
    if (!m_engine->recordError().isEmpty()) m_dm.ui().showError(m_engine->recordError());
    accept();
}

void TfrmExport::btnAnulujClick() { reject(); }

}  // namespace wertal::exporting
