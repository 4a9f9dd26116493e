// Before anything replaces the structure in memory or the commentary box's
// text, and before the window closes or the session ends: what was typed or
// computed and not saved is offered for saving first.
#include <QGuiApplication>
#include <QSessionManager>

#include "figures/figures.h"
#include "storage/file_stamp.h"
#include "storage/structure_file.h"
#include "ui/main_form.h"
#include "ui/unsaved_questions.h"

namespace {

// The record `s` would be saved as.
StructureRecordBytes SavedRecord(const StructureState& s) {
    StructureState copy = s;
    FillStructureRecord(copy);
    return copy.StructureRecord;
}

// Whether `s` is the easy square as the program builds it where no structure
// file could be read: nothing was done to it that a save could keep.
bool IsEasySquare(const StructureState& s) {
    StructureState square;
    square.StructureRecord = s.StructureRecord; // the same reserved bytes
    BuildFigure(square);
    return SavedRecord(square) == SavedRecord(s);
}

} // namespace

bool TMainForm::StructureUnsaved() const {
    // Save refuses to write a figure: there is nothing to offer.
    if (state.FigureMode) return false;
    if (CurrentFileHoldsStructure(state)) return !FileHoldsStructure(state, state.CurrentFileName);
    return !IsEasySquare(state);
}

bool TMainForm::LeaveCommentary() {
    if (!CommentaryUnsaved()) return true;
    switch (dialogs.ask(this, CommentaryChangedQuestion)) {
    case DialogProvider::Answer::Yes:
        CommentChanged = false;
        return SaveCommentaryNow();
    case DialogProvider::Answer::No:
        CommentChanged = false;
        return true;
    case DialogProvider::Answer::Cancel:
        break;
    }
    return false;
}

bool TMainForm::LeaveDocument() {
    // A dt typed and not yet left is part of the structure.
    TakeEditDT();
    const bool structure = StructureUnsaved();
    if (!structure) return LeaveCommentary();
    const bool commentary = CommentaryUnsaved();
    // One question for both, answered once.
    const QString question =
        commentary ? StructureChangedQuestion + u'\n' + CommentaryChangedQuestion : StructureChangedQuestion;
    switch (dialogs.ask(this, question)) {
    case DialogProvider::Answer::Yes:
        if (!SaveStructureNow()) return false;
        if (!commentary) return true;
        CommentChanged = false;
        return SaveCommentaryNow();
    case DialogProvider::Answer::No:
        if (commentary) CommentChanged = false;
        return true;
    case DialogProvider::Answer::Cancel:
        break;
    }
    return false;
}

bool TMainForm::MayClose() {
    // What is unsaved is the present's, not a step looked back at.
    ReturnToPresent();
    bool mayClose = false;
    // A failed save is reported, and the window stays open.
    Guard([this, &mayClose] { mayClose = LeaveDocument(); });
    return mayClose;
}

void TMainForm::WatchSessionEnd() {
#ifndef QT_NO_SESSIONMANAGER
    // A session that ends closes no window: the question is asked here, and
    // Cancel keeps the session going where the session manager allows it.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            bool unsaved = true;
            Guard([this, &unsaved] { unsaved = StructureUnsaved() || CommentaryUnsaved(); });
            if (!unsaved || !manager.allowsInteraction()) return;
            const bool mayEnd = MayClose();
            manager.release();
            if (!mayEnd) manager.cancel();
        });
#endif
}
