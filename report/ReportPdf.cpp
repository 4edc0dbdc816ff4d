#include "report/ReportPdf.h"

#include <QGuiApplication>
#include <stdexcept>

#include "report/dmRaport.h"

namespace wertal::report {

void writeComparisonPdf(TdtmWertalMain& dm, const QString& path) {
    // Text layout needs the font database, which exists only under a GUI application
    // (the offscreen platform is enough).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("Raport PDF wymaga aplikacji graficznej (np. QT_QPA_PLATFORM=offscreen)");
    TdtmRaport raport(dm);
    raport.PrepareReport();
    raport.exportPdf(path);
}

}  // namespace wertal::report
