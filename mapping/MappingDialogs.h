#pragma once
class QWidget;

namespace wertal {
class CheckData;
}

namespace wertal::mapping {

// "Przypisywanie jednostek": created on first use for this data module (a child of parent,
// so it lives as long as the main window) and reused for the rest of the run; shown
// modally. A failure to create or open it is reported with its own message.
void showMappingDialog(QWidget* parent, CheckData& dm);
// "Typy Jednostek": the same for the unit-type dialog.
void showUnitTypesDialog(QWidget* parent, CheckData& dm);

// Deletes the dialogs kept for this data module; for an owner that ends the data module
// before the window the dialogs hang from (and for dialogs shown without a parent).
void releaseMappingDialogs(QWidget* parent, CheckData& dm);

}  // namespace wertal::mapping
