#pragma once
#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace wertal {
class TdtmWertalMain;
}

namespace wertal::exporting {

class ExportEngine;

// "Eksport do porgramu Olmara": writes the plan of the shown comparison rows into the reports.
class TfrmExport : public QDialog {
    Q_OBJECT
public:
    TfrmExport(TdtmWertalMain& dm, QWidget* parent = nullptr);
    ~TfrmExport() override;

    void btnWykonajClick();
    void btnAnulujClick();

    // True after a run that wrote everything; false when cancelled or rolled back.
    bool written() const { return m_written; }
    ExportEngine& engine() { return *m_engine; }

    QLabel* Label1;
    QLabel* Label2;
    // What "Wykonaj" would write, per report, worked out without writing; hidden while running.
    QLabel* lblPreview;
    QProgressBar* ProgressBar1;
    QPushButton* btnWykonaj;
    QPushButton* btnAnuluj;

private:
    TdtmWertalMain& m_dm;
    std::unique_ptr<ExportEngine> m_engine;
    bool m_written = false;
};

}  // namespace wertal::exporting
