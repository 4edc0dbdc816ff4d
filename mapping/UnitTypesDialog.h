#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace wertal {
class CheckData;
}

namespace wertal::mapping {

class DatasetGridModel;
class GridCursorLink;

// "Typy Jednostek": the kinds of budgetary units whose plan the comparison by JST gathers.
// A double click marks or unmarks a type; marked rows are lime. The marks live in the data
// module for the whole run.
class UnitTypesDialog : public QDialog {
    Q_OBJECT
public:
    explicit UnitTypesDialog(CheckData& dm, QWidget* parent = nullptr);
    ~UnitTypesDialog() override;

    CheckData& dataModule() const { return m_dm; }

    // What opening does before the dialog appears; a failure reaches the caller.
    void prepareToShow();

    QLabel* introLabel = nullptr;
    QTableView* typeGrid = nullptr;
    QPushButton* closeButton = nullptr;

    void toggleCurrentType();
    void closeTypes();

protected:
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();

    CheckData& m_dm;
    DatasetGridModel* m_model = nullptr;
    GridCursorLink* m_link = nullptr;
};

}  // namespace wertal::mapping
