#include "report/ReportPdf.h"

#include <stdexcept>

namespace wertal::report {

void writeComparisonPdf(TdtmWertalMain&, const QString&) {
    throw std::runtime_error("Zapis raportu porównawczego do PDF nie jest jeszcze dostępny");
}

}  // namespace wertal::report
