#include "mapping/MappingDialogs.h"

#include <QMessageBox>

namespace wertal::mapping {

void ShowMappingDialog(QWidget* parent, TdtmWertalMain&) {
    QMessageBox::information(parent, QStringLiteral("Wertal"), QStringLiteral("Przypisywanie jednostek nie jest jeszcze dostępne."));
}

void ShowUnitTypesDialog(QWidget* parent, TdtmWertalMain&) {
    QMessageBox::information(parent, QStringLiteral("Wertal"), QStringLiteral("Typy jednostek nie są jeszcze dostępne."));
}

}  // namespace wertal::mapping
