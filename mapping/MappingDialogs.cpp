/*
 * Opens the two mapping dialogs modally, creating each on first use and reusing it afterwards. A
 * dialog with a parent window is found again among that window's direct children by its owner. A
 * dialog without a parent is kept in a static per-type map keyed by the owner's address. It is
 * held through QPointer, so a deleted dialog reads as null and is created again. showDialog runs
 * the optional setup, then prepareToShow, then exec, and turns any exception into the given
 * message.
 */
#include "mapping/MappingDialogs.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include "compare/PlanSide.h"
#include "domain/UserInterface.h"
#include "mapping/UnitMapping.h"
#include "mapping/UnitMappingDialog.h"
#include "mapping/UnitTypesDialog.h"

namespace wertal::mapping {

namespace {
// Dialogs opened without a parent window, one of each kind per owner of what they edit.
template <class Dialog>
std::map<typename Dialog::Owner*, QPointer<Dialog>>& parentless() {
    // One map for each dialog type, created on first call and kept until the program exits.
    static std::map<typename Dialog::Owner*, QPointer<Dialog>> dialogs;
    return dialogs;
}

template <class Dialog>
Dialog* existing(QWidget* parent, typename Dialog::Owner& owner) {
    if (!parent) {
        auto& all = parentless<Dialog>();
        auto it = all.find(&owner);
        return it == all.end() ? nullptr : it->second.data();
    }
    // Only direct children are searched, so a dialog of the same kind under another widget is
    // never reused.
    for (Dialog* d : parent->findChildren<Dialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (&d->owner() == &owner) return d;
    return nullptr;
}

template <class Dialog>
Dialog* dialogFor(QWidget* parent, typename Dialog::Owner& owner, UserInterface& ui) {
    if (Dialog* d = existing<Dialog>(parent, owner)) return d;
    auto* d = new Dialog(owner, ui, parent);
    // A new parentless dialog replaces any entry whose QPointer has gone null.
    if (!parent) parentless<Dialog>()[&owner] = d;
    return d;
}

template <class Dialog>
void showDialog(QWidget* parent, typename Dialog::Owner& owner, UserInterface& ui, const QString& failure,
                const std::function<void(Dialog&)>& before = {}) {
    try {
        Dialog* d = dialogFor<Dialog>(parent, owner, ui);
        // The setup runs on every opening before prepareToShow, so the progress factory is in
        // place for the reads made while opening.
        if (before) before(*d);
        d->prepareToShow();
        d->exec();
    } catch (...) {
        // An exception of any type from creating, preparing or running the dialog is reduced to
        // the fixed message; its own text is not shown.
        ui.showError(failure);
    }
}

}  // namespace

void showMappingDialog(QWidget* parent, UnitMapping& mapping, UserInterface& ui, const ProgressFactory& makeProgress) {
    // makeProgress is captured by reference and used only inside this call, before showDialog
    // returns.
    showDialog<UnitMappingDialog>(parent, mapping, ui,
                                  QStringLiteral("Niepowodzenie przy otwarciu formularza Przypisywanie jednostek!"),
                                  [&makeProgress](UnitMappingDialog& d) { d.setProgress(makeProgress); });
}

void showUnitTypesDialog(QWidget* parent, PlanSide& plan, UserInterface& ui) {
    showDialog<UnitTypesDialog>(parent, plan, ui,
                                QStringLiteral("Niepowodzenie przy otwarciu formularza Typy jednostek!"));
}

}  // namespace wertal::mapping
