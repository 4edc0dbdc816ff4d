#pragma once
#include <QDialog>

#include "data/RowTableModel.h"
#include "mapping/MappingRows.h"

class QLabel;
class QPushButton;
class QTableView;

namespace wertal {
class PlanSide;
class UserInterface;
}  // namespace wertal

namespace wertal::mapping {

class GridCursorLink;
using UnitTypeModel = data::RowTableModel<UnitTypeRow, QVector<UnitTypeRow>>;

// "Typy Jednostek": the kinds of budgetary units whose plan the comparison by JST gathers.
// A double click marks or unmarks a type; marked rows are lime. The marks live in the plan
// side for the whole run.
class UnitTypesDialog : public QDialog {
    Q_OBJECT
public:
    using Owner = PlanSide;
    UnitTypesDialog(PlanSide& plan, UserInterface& ui, QWidget* parent = nullptr);
    ~UnitTypesDialog() override;

    PlanSide& owner() const { return m_plan; }

    // What opening does before the dialog appears; a failure reaches the caller.
    void prepareToShow();

    QLabel* introLabel = nullptr;
    QTableView* typeGrid = nullptr;
    QPushButton* closeButton = nullptr;

    void toggleCurrentType();
    void closeTypes();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();

    PlanSide& m_plan;
    UserInterface& m_ui;
    QVector<UnitTypeRow> m_types;
    UnitTypeModel* m_model = nullptr;
    GridCursorLink* m_link = nullptr;
};

}  // namespace wertal::mapping
