#include "report/ReportPreview.h"

#include <QMessageBox>

namespace wertal::report {

void btnPokRapClick(QWidget* parent, TdtmWertalMain&) {
    QMessageBox::information(parent, QStringLiteral("Wertal"), QStringLiteral("Raport porównawczy nie jest jeszcze dostępny."));
}

}  // namespace wertal::report
