// The questions about unsaved work: before anything replaces the structure
// in memory or the commentary box's text, and before the window closes or the
// session ends, what was typed or computed and not saved is offered for
// saving first.
#include "figures/figures.h"
#include "storage/file_stamp.h"
#include "storage/structure_file.h"
#include "ui/document_control.h"
#include "ui/guarded.h"
#include "ui/model_panel.h"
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

bool DocumentControl::StructureUnsaved() const {
    // Save refuses to write a figure: there is nothing to offer.
    if (state.FigureMode) return false;
    if (CurrentFileHoldsStructure(state)) return !FileHoldsStructure(state, state.CurrentFileName);
    return !IsEasySquare(state);
}

bool DocumentControl::LeaveCommentary() {
    if (!CommentaryUnsaved()) return true;
    switch (dialogs.ask(&window, CommentaryChangedQuestion)) {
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

bool DocumentControl::LeaveDocument() {
    // A dt typed and not yet left is part of the structure.
    panel.TakeEditDT();
    const bool structure = StructureUnsaved();
    if (!structure) return LeaveCommentary();
    const bool commentary = CommentaryUnsaved();
    // One question for both, answered once.
    const QString question =
        commentary ? StructureChangedQuestion + u'\n' + CommentaryChangedQuestion : StructureChangedQuestion;
    switch (dialogs.ask(&window, question)) {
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

bool DocumentControl::MayLeave() {
    bool mayLeave = false;
    // A failed save is reported, and the command does not go on.
    Guard([this, &mayLeave] { mayLeave = LeaveDocument(); });
    return mayLeave;
}
