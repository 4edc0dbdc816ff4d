/*
 * Sets Polish as the default locale and installs Qt's Polish catalogue and the program's own.
 */
#include "app/Localisation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace wertal::app {

bool installPolish(QCoreApplication& app) {
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    QLocale::setDefault(polish);
    auto* qt = new QTranslator(&app);
    // Each catalogue is installed only if it loaded; one failing does not keep the other out, but
    // either failure makes the result false.
    const bool qtLoaded = qt->load(polish, QStringLiteral("qtbase"), QStringLiteral("_"),
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtLoaded) QCoreApplication::installTranslator(qt);
    // Ours goes in last, so it is asked first.
    auto* own = new QTranslator(&app);
    const bool ownLoaded = own->load(QStringLiteral(":/i18n/wertal_pl.qm"));
    if (ownLoaded) QCoreApplication::installTranslator(own);
    return qtLoaded && ownLoaded;
}

}  // namespace wertal::app
