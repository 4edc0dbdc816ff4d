#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace wertal {
class TdtmWertalMain;
}

namespace wertal::mapping {

class DatasetGridModel;
class GridCursorLink;

// "Typy Jednostek": the kinds of budgetary units whose plan the comparison by JST gathers.
// A double click marks or unmarks a type; marked rows are lime. The marks live in the data
// module for the whole run.
class TfrmTypyJ : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTypyJ(TdtmWertalMain& dm, QWidget* parent = nullptr);
    ~TfrmTypyJ() override;

    TdtmWertalMain& dataModule() const { return m_dm; }

    // What opening does before the dialog appears; a failure reaches the caller.
    void FormShow();

    QLabel* Label1 = nullptr;
    QTableView* RxDBGrid1 = nullptr;
    QPushButton* Button1 = nullptr;

    void OvcDbTable2DblClick();
    void Button1Click();

protected:
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();

    TdtmWertalMain& m_dm;
    DatasetGridModel* m_model = nullptr;
    GridCursorLink* m_link = nullptr;
};

}  // namespace wertal::mapping
