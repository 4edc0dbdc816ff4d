// Polish everywhere: dates and numbers whatever the system's locale, Qt's own catalogue for
// its dialogs and ours for what it lacks; the print dialog and the printer's properties offer
// no English caption.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>

#include "tests/support/QtTestApplication.h"
#include "app/Localisation.h"

namespace {

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_polish");

TEST(Polish, CataloguesAndLocaleAreInstalled) {
    // The test starts in the C locale, as a system without a Polish locale would.
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(wertal::app::installPolish(*QCoreApplication::instance()));
    EXPECT_EQ(QLocale().language(), QLocale::Polish);
    EXPECT_EQ(QLocale().toString(QDate(2010, 12, 15), QStringLiteral("d MMM yyyy")), QStringLiteral("15 gru 2010"));
    EXPECT_EQ(QLocale().toString(12345.5, 'f', 2), QStringLiteral("12\u00A0345,50"));

    const struct {
        const char* context;
        const char* source;
        const char* polish;
    } texts[] = {
        {"QPrintSettingsOutput", "Double Sided Printing", "Drukowanie dwustronne"},
        {"QPrintSettingsOutput", "Long side binding", "Zszycie wzdłuż dłuższej krawędzi"},
        {"QPrintSettingsOutput", "Short side binding", "Zszycie wzdłuż krótszej krawędzi"},
        {"QPrintSettingsOutput", "Pages", "Strony"},
        {"QPrintPropertiesWidget", "Advanced", "Zaawansowane"},
        {"QPrintSettingsOutput", "Copies:", "Liczba kopii:"},  // Qt's own catalogue
        {"QPrintDialog", "&Print", "Wy&drukuj"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(QCoreApplication::translate(t.context, t.source), QString::fromUtf8(t.polish)) << t.source;

    // The print dialog as it opens: none of the captions that stayed English.
    QPrinter printer;
    QPrintDialog dialog(&printer);
    QStringList shown;
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) shown << b->text();
    for (QLabel* l : dialog.findChildren<QLabel*>()) shown << l->text();
    for (QGroupBox* g : dialog.findChildren<QGroupBox*>()) shown << g->title();
    for (QTabWidget* t : dialog.findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i) shown << t->tabText(i);
    for (const char* english : {"Double Sided Printing", "Long side binding", "Short side binding", "Pages",
                                "Copies:", "Print range", "Options", "Advanced"})
        EXPECT_FALSE(shown.contains(QString::fromLatin1(english))) << english;
    EXPECT_TRUE(shown.contains(QStringLiteral("Drukowanie dwustronne"))) << shown.join(QLatin1Char('|')).toStdString();
}

}  // namespace
