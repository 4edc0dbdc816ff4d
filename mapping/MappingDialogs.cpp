#include "mapping/MappingDialogs.h"

#include <QPointer>
#include <QWidget>
#include <map>

#include "session/CheckData.h"
#include "mapping/UnitMappingDialog.h"
#include "mapping/UnitTypesDialog.h"

namespace wertal::mapping {

namespace {
// Dialogs opened without a parent window, one of each kind per data module.
template <class Dialog>
std::map<CheckData*, QPointer<Dialog>>& parentless() {
    static std::map<CheckData*, QPointer<Dialog>> dialogs;
    return dialogs;
}

template <class Dialog>
Dialog* existing(QWidget* parent, CheckData& dm) {
    if (!parent) {
        auto& all = parentless<Dialog>();
        auto it = all.find(&dm);
        return it == all.end() ? nullptr : it->second.data();
    }
    for (Dialog* d : parent->findChildren<Dialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (&d->dataModule() == &dm) return d;
    return nullptr;
}

template <class Dialog>
Dialog* dialogFor(QWidget* parent, CheckData& dm) {
    if (Dialog* d = existing<Dialog>(parent, dm)) return d;
    auto* d = new Dialog(dm, parent);
    if (!parent) parentless<Dialog>()[&dm] = d;
    return d;
}

template <class Dialog>
void showDialog(QWidget* parent, CheckData& dm, const QString& failure) {
    try {
        Dialog* d = dialogFor<Dialog>(parent, dm);
        d->prepareToShow();
        d->exec();
    } catch (...) {
        dm.ui().showError(failure);
    }
}

template <class Dialog>
void release(QWidget* parent, CheckData& dm) {
    delete existing<Dialog>(parent, dm);
    if (!parent) parentless<Dialog>().erase(&dm);
}
}  // namespace

void showMappingDialog(QWidget* parent, CheckData& dm) {
    showDialog<UnitMappingDialog>(parent, dm,
                                  QStringLiteral("Niepowodzenie przy otwarciu formularza Przypisywanie jednostek!"));
}

void showUnitTypesDialog(QWidget* parent, CheckData& dm) {
    showDialog<UnitTypesDialog>(parent, dm, QStringLiteral("Niepowodzenie przy otwarciu formularza Typy jednostek!"));
}

void releaseMappingDialogs(QWidget* parent, CheckData& dm) {
    release<UnitMappingDialog>(parent, dm);
    release<UnitTypesDialog>(parent, dm);
}

}  // namespace wertal::mapping
