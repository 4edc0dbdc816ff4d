#pragma once
class QWidget;

namespace wertal {
class TdtmWertalMain;
}

namespace wertal::exporting {

// "Eksport planu": refuses approved reports, admits a user with the export right, runs the
// export dialog and rebuilds the comparison.
void btnDopiszPozClick(QWidget* parent, TdtmWertalMain& dm);

}  // namespace wertal::exporting
