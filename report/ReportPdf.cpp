#include "report/ReportPdf.h"

#include <QGuiApplication>
#include <stdexcept>

#include "report/ReportData.h"

namespace wertal::report {

void writeComparisonPdf(ReportSource& source, const QString& path) {
    // Text layout needs the font database, which exists only under a GUI application
    // (the offscreen platform is enough).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("Raport PDF wymaga aplikacji graficznej (np. QT_QPA_PLATFORM=offscreen)");
    ReportData raport(source);
    raport.prepare();
    raport.exportPdf(path);
}

}  // namespace wertal::report
