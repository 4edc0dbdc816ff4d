#pragma once
class QWidget;

namespace wertal {
class TdtmWertalMain;
}

namespace wertal::mapping {

// "Przypisania jednostek": the mapping dialog, created on first use and shown modally.
void ShowMappingDialog(QWidget* parent, TdtmWertalMain& dm);
// "Typy jednostek": the unit-type dialog, created on first use and shown modally.
void ShowUnitTypesDialog(QWidget* parent, TdtmWertalMain& dm);

}  // namespace wertal::mapping
