#pragma once
#include <QDialog>
#include <QPushButton>
#include <optional>

#include "data/RowTableModel.h"
#include "mapping/UnitMapping.h"

class QComboBox;
class QLabel;
class QTableView;

namespace wertal {
class UnitMapping;
class UserInterface;
}  // namespace wertal

namespace wertal::mapping {

class GridCursorLink;
// The mapping dialog's grid: every plan unit's name beside the name of its reporting unit.
using MappingGridModel = data::RowTableModel<MappingRow, ShownMappingRows>;

// A push button whose caption wraps onto several lines inside the button.
class WrappedCaptionButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// "Przypisywanie jednostek": which reporting unit each of Orvel's units corresponds to, for the
// context's JST, year and period. Shows the unit mapping's rows; owns no data.
class UnitMappingDialog : public QDialog {
    Q_OBJECT
public:
    using Owner = UnitMapping;
    UnitMappingDialog(UnitMapping& mapping, UserInterface& ui, QWidget* parent = nullptr);
    ~UnitMappingDialog() override;

    UnitMapping& owner() const { return m_mapping; }

    // What opening does before the dialog appears; a failure reaches the caller.
    void prepareToShow();
    // Where the opening's statements report while they run (a progress dialog over the
    // window); none: they run without one.
    void setProgress(const ProgressFactory& makeProgress) { m_makeProgress = makeProgress; }

    QTableView* mappingGrid = nullptr;
    QPushButton* autoMatchButton = nullptr;
    WrappedCaptionButton* copyPreviousButton = nullptr;
    QPushButton* unassignAllButton = nullptr;
    QLabel* positionLabel = nullptr;
    QComboBox* unitChoice = nullptr;
    QPushButton* assignButton = nullptr;
    QPushButton* unassignButton = nullptr;
    QPushButton* closeButton = nullptr;

    void matchAutomatically();
    void copyPreviousMapping();
    void unassignAll();
    void assign();
    void unassign();
    void closeMapping();

    static inline const QString kUnsavedQuestion =
        QStringLiteral("Przypisania jednostek zostały zmienione. Czy zapisać zmiany przed zamknięciem?");

protected:
    void done(int r) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler; a failure shows its own text and skips the rest of the handler.
    template <class F>
    void guarded(F&& f);
    void attachTables();
    void detachTables();
    void mappingChanged();
    void fillLookupList();
    // The row (among the mapping's rows) the grid stands on; -1 when there is none.
    int currentMappingRow() const;
    // Runs one of the buttons' actions; a change of the rows is unsaved until "Zamknij".
    template <class F>
    void changing(F&& f);
    void fitToNames();
    void splitNames();
    int namesArea() const;

    UnitMapping& m_mapping;
    UserInterface& m_ui;
    ProgressFactory m_makeProgress;
    MappingGridModel* m_model = nullptr;
    GridCursorLink* m_link = nullptr;
    int m_mappingListener = 0;
    // What the drop-down list was last filled with.
    const ReportingUnit* m_listedUnits = nullptr;
    qsizetype m_listedCount = -1;
    std::optional<int> m_listedPick;
    bool m_dirty = false;
};

}  // namespace wertal::mapping
