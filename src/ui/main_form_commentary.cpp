// The commentary box: saving it when it is left, and before anything replaces
// its text or the window closes, so typed text is never lost or saved as
// another structure's commentary.
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSessionManager>
#include <QTextDocument>

#include "storage/commentary_file.h"
#include "storage/file_stamp.h"
#include "ui/main_form.h"

namespace {

const QString ChangedQuestion = QStringLiteral("The text was changed. Save now?");

// The box's text as typed or loaded. toPlainText() would turn each no-break
// space into a plain one and so change the file's bytes on the next save.
QString CommentText(const QPlainTextEdit& box) {
    QString text = box.document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    return text;
}

} // namespace

void TMainForm::CommentChange() { CommentChanged = true; }

void TMainForm::CommentExit() {
    Guard([this] {
        if (!CommentChanged) return;
        CommentChanged = false;
        if (!dialogs.confirm(this, ChangedQuestion)) return;
        SaveCommentaryNow();
    });
}

bool TMainForm::CommentaryUnsaved() const { return CommentText(*Comment) != commentSaved; }

bool TMainForm::SaveCommentaryNow() {
    bool saved = false;
    Guard([&] {
        // Typed text goes only beside a file that holds the structure in
        // memory: after a failed load, the file named holds another one,
        // and its commentary is not this text's.
        if (!state.FigureMode && !CurrentFileHoldsStructure(state) && !SaveUnderNewName()) return;
        const QString text = CommentText(*Comment);
        CommentaryEncoding written = commentEncoding;
        SaveCommentary(state.CurrentFileName, ToCommentaryBytes(text, commentEncoding, &written));
        commentSaved = text;
        commentEncoding = written;
        saved = true;
    });
    // Not saved: still offered at the next leave of the box.
    if (!saved) CommentChanged = true;
    return saved;
}

bool TMainForm::LeaveCommentary() {
    if (!CommentaryUnsaved()) return true;
    CommentChanged = false;
    if (!dialogs.confirm(this, ChangedQuestion)) return true;
    return SaveCommentaryNow();
}

bool TMainForm::MayClose() {
    if (!CommentaryUnsaved()) return true;
    switch (dialogs.ask(this, ChangedQuestion)) {
    case DialogProvider::Answer::Yes:
        return SaveCommentaryNow();
    case DialogProvider::Answer::No:
        return true;
    case DialogProvider::Answer::Cancel:
        break;
    }
    return false;
}

void TMainForm::WatchSessionEnd() {
#ifndef QT_NO_SESSIONMANAGER
    // A session that ends closes no window: the question is asked here, and
    // Cancel keeps the session going where the session manager allows it.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            if (!CommentaryUnsaved() || !manager.allowsInteraction()) return;
            const bool mayEnd = MayClose();
            manager.release();
            if (!mayEnd) manager.cancel();
        });
#endif
}

void TMainForm::ShowCommentary() {
    const std::optional<std::string> bytes = LoadCommentary(state.CurrentFileName);
    const CommentaryText loaded = bytes ? FromCommentaryBytes(*bytes) : CommentaryText{QStringLiteral("No Comment")};
    commentSaved = loaded.text;
    commentEncoding = loaded.encoding;
    // Only a different text counts as a change of the box.
    if (CommentText(*Comment) != loaded.text) Comment->setPlainText(loaded.text);
}
