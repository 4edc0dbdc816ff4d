#pragma once
class QWidget;

namespace wertal {
class TdtmWertalMain;
}

namespace wertal::report {

// "Pokaż raport": prepares the comparative report of what the grids show and previews it.
void btnPokRapClick(QWidget* parent, TdtmWertalMain& dm);

}  // namespace wertal::report
