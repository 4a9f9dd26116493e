// The commentary box: saving it when it is left, so typed text is never lost,
// saved as another structure's commentary, or saved over another program's.
#include <QPlainTextEdit>
#include <QTextDocument>

#include "storage/commentary_file.h"
#include "storage/file_stamp.h"
#include "ui/locale_numbers.h"
#include "ui/document_control.h"
#include "ui/guarded.h"
#include "ui/unsaved_questions.h"

namespace {

// The box's text as typed or loaded. toPlainText() would turn each no-break
// space into a plain one and so change the file's bytes on the next save.
QString CommentText(const QPlainTextEdit& box) {
    QString text = box.document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    return text;
}

// The commentary file `fileName` as this window last saw it: what it loaded
// or saved there, or nothing at all for a file it never looked at.
FileStamp ExpectedCommentStamp(const FileStamp& seen, const std::string& fileName) {
    if (seen.name == fileName) return seen;
    FileStamp absent;
    absent.name = fileName;
    return absent;
}

QString CommentaryReplacedQuestion(const std::string& fileName) {
    return QStringLiteral("The commentary file \"%1\" has changed on disk. Replace it with this text?")
        .arg(FileNameFromBytes(fileName));
}

} // namespace

void DocumentControl::CommentChange() {
    CommentChanged = true;
    // Typed text outlives a kill beside the run's history.
    followers.changed();
}

void DocumentControl::CommentExit() {
    Guard([this] {
        if (!CommentChanged) return;
        CommentChanged = false;
        if (!dialogs.confirm(&window, CommentaryChangedQuestion)) return;
        SaveCommentaryNow();
    });
}

bool DocumentControl::CommentaryUnsaved() const { return CommentText(*w.Comment) != commentSaved; }

bool DocumentControl::SaveCommentaryNow() {
    bool saved = false;
    Guard([&] {
        // Typed text goes only beside a file that holds the structure in
        // memory: after a failed load, the file named holds another one,
        // and its commentary is not this text's.
        if (!state.FigureMode && !CurrentFileHoldsStructure(state) && !SaveUnderNewName()) return;
        // Another program (or another window on the same structure) may have
        // saved this commentary since it was read here.
        const std::string fileName = CommentarySavePath(state.CurrentFileName);
        if (!(StampOf(fileName) == ExpectedCommentStamp(commentStamp, fileName)) &&
            !dialogs.confirm(&window, CommentaryReplacedQuestion(fileName)))
            return;
        const QString text = CommentText(*w.Comment);
        CommentaryEncoding written = commentEncoding;
        SaveCommentary(state.CurrentFileName, ToCommentaryBytes(text, commentEncoding, &written));
        commentSaved = text;
        commentEncoding = written;
        commentStamp = StampOf(fileName);
        saved = true;
        followers.changed();
    });
    // Not saved: still offered at the next leave of the box.
    if (!saved) CommentChanged = true;
    return saved;
}

void DocumentControl::ShowCommentary() {
    commentStamp = StampOf(CommentaryReadPath(state.CurrentFileName));
    const std::optional<std::string> bytes = LoadCommentary(state.CurrentFileName);
    const CommentaryText loaded = bytes ? FromCommentaryBytes(*bytes) : CommentaryText{QStringLiteral("No Comment")};
    commentSaved = loaded.text;
    commentEncoding = loaded.encoding;
    // Only a different text counts as a change of the box.
    if (CommentText(*w.Comment) != loaded.text) w.Comment->setPlainText(loaded.text);
}

QString DocumentControl::CommentaryInBox() const { return w.Comment->document()->toRawText(); }

void DocumentControl::SetCommentaryText(const QString& text) { w.Comment->setPlainText(text); }
