#include "mapping/MappingDialogs.h"

#include <QPointer>
#include <QWidget>
#include <map>

#include "data/dmWertalMain.h"
#include "mapping/fmMapowanieJ.h"
#include "mapping/fmTypyJ.h"

namespace wertal::mapping {

namespace {
// Dialogs opened without a parent window, one of each kind per data module.
template <class Dialog>
std::map<TdtmWertalMain*, QPointer<Dialog>>& parentless() {
    static std::map<TdtmWertalMain*, QPointer<Dialog>> dialogs;
    return dialogs;
}

template <class Dialog>
Dialog* existing(QWidget* parent, TdtmWertalMain& dm) {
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
Dialog* dialogFor(QWidget* parent, TdtmWertalMain& dm) {
    if (Dialog* d = existing<Dialog>(parent, dm)) return d;
    auto* d = new Dialog(dm, parent);
    if (!parent) parentless<Dialog>()[&dm] = d;
    return d;
}

template <class Dialog>
void showDialog(QWidget* parent, TdtmWertalMain& dm, const QString& failure) {
    try {
        Dialog* d = dialogFor<Dialog>(parent, dm);
        d->FormShow();
        d->exec();
    } catch (...) {
        dm.ui().showError(failure);
    }
}

template <class Dialog>
void release(QWidget* parent, TdtmWertalMain& dm) {
    delete existing<Dialog>(parent, dm);
    if (!parent) parentless<Dialog>().erase(&dm);
}
}  // namespace

void ShowMappingDialog(QWidget* parent, TdtmWertalMain& dm) {
    showDialog<TfrmMapowanieJ>(parent, dm,
                               QStringLiteral("Niepowodzenie przy otwarciu formularza Przypisywanie jednostek!"));
}

void ShowUnitTypesDialog(QWidget* parent, TdtmWertalMain& dm) {
    showDialog<TfrmTypyJ>(parent, dm, QStringLiteral("Niepowodzenie przy otwarciu formularza Typy jednostek!"));
}

void ReleaseMappingDialogs(QWidget* parent, TdtmWertalMain& dm) {
    release<TfrmMapowanieJ>(parent, dm);
    release<TfrmTypyJ>(parent, dm);
}

}  // namespace wertal::mapping
