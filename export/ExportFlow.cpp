#include "export/ExportFlow.h"

#include <QMessageBox>

namespace wertal::exporting {

void btnDopiszPozClick(QWidget* parent, TdtmWertalMain&) {
    QMessageBox::information(parent, QStringLiteral("Wertal"), QStringLiteral("Eksport planu nie jest jeszcze dostępny."));
}

}  // namespace wertal::exporting
