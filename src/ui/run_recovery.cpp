// A run is not lost when the program ends without closing its window (a
// kill, a crash, SIGTERM, a session that went away): the window's history
// stays in the cache folder with a note of what was unsaved (the structure's
// file name and the commentary as typed), and the next start offers it back.
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>

#include "run/run_file_reader.h"
#include "run/run_history.h"
#include "storage/file_stamp.h"
#include "ui/document_control.h"
#include "ui/locale_numbers.h"
#include "ui/run_control.h"
#include "ui/timeline_window.h"

namespace {

constexpr const char* NoteFirstLine = "Orbelin unsaved work 1";

const QString RestoreQuestion = QStringLiteral("Orbelin ended while a run was in progress. Restore it?");

struct Note {
    std::string fileName;
    bool commentaryUnsaved = false;
    QString commentary;
};

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string FromHex(const std::string& text) {
    std::string bytes;
    const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t at = 0; at + 1 < text.size(); at += 2)
        bytes += static_cast<char>(value(text[at]) * 16 + value(text[at + 1]));
    return bytes;
}

std::string EncodeNote(const Note& note) {
    return std::string(NoteFirstLine) + "\nfile " + Hex(note.fileName) + "\ncommentary " +
           (note.commentaryUnsaved ? "1" : "0") + "\n\n" + note.commentary.toUtf8().toStdString();
}

// A note that is not whole (or not ours) counts as none.
std::optional<Note> DecodeNote(const std::string& bytes) {
    const std::string head = std::string(NoteFirstLine) + "\nfile ";
    if (bytes.rfind(head, 0) != 0) return std::nullopt;
    const std::size_t fileEnd = bytes.find('\n', head.size());
    if (fileEnd == std::string::npos) return std::nullopt;
    Note note;
    note.fileName = FromHex(bytes.substr(head.size(), fileEnd - head.size()));
    const std::string flag = "commentary ";
    if (bytes.compare(fileEnd + 1, flag.size(), flag) != 0 || bytes.size() < fileEnd + 1 + flag.size() + 3)
        return std::nullopt;
    note.commentaryUnsaved = bytes[fileEnd + 1 + flag.size()] == '1';
    const std::size_t text = fileEnd + 1 + flag.size() + 3;
    note.commentary = QString::fromUtf8(bytes.data() + text, static_cast<qsizetype>(bytes.size() - text));
    return note;
}

} // namespace

void RunControl::KeepUnsavedNote() {
    if (!history || restoring) return;
    Note note;
    note.fileName = state.CurrentFileName;
    note.commentaryUnsaved = document.CommentaryUnsaved();
    if (note.commentaryUnsaved) note.commentary = document.CommentaryInBox();
    history->WriteNote(EncodeNote(note));
}

void RunControl::OfferLeftRuns() {
    for (const std::string& path : RunHistory::LeftBehind(RunHistory::DefaultFolder())) {
        const int answer = dialogs.choose(&window, RestoreQuestion,
                                          {QStringLiteral("Restore"), QStringLiteral("Discard"), QStringLiteral("Later")});
        if (answer == 1) {
            RunHistory::Discard(path);
            continue;
        }
        if (answer != 0) continue;
        bool restored = false;
        Guard([&] {
            RestoreRun(path);
            restored = true;
        });
        // One run at a time: the others wait for a later start.
        if (restored) return;
    }
}

void RunControl::RestoreRun(const std::string& path) {
    auto adopted = RunHistory::Adopt(stepEngine, path);
    if (adopted->lastStep() > INT32_MAX) throw RunFileError("'" + path + "' holds more steps than the window counts");
    const std::optional<Note> note = DecodeNote(RunHistory::NoteOf(path));
    const StructureState last = adopted->StateAt(adopted->lastStep());
    restoring = true;
    ReturnToPresent();
    history = std::move(adopted);
    ForgetTrail();
    history->setFrameInterval(historyFrameSeconds);
    historyFailure.clear();
    TakeModelOf(last);
    state.FigureMode = false;
    if (note && !note->fileName.empty()) {
        state.CurrentFileName = note->fileName;
    } else {
        state.CurrentFileName =
            QStringLiteral("restored run, step %1").arg(history->lastStep()).toLocal8Bit().toStdString();
    }
    // Save writes where the structure came from, and the closing question
    // compares it with that file.
    state.CurrentFileStamp = StampOf(state.CurrentFileName);
    AllowRuns(true);
    document.ShowFileName(state.CurrentFileName);
    ShowModel();
    document.ShowCommentary();
    if (note && note->commentaryUnsaved) document.SetCommentaryText(note->commentary);
    restoring = false;
    KeepUnsavedNote();
    TimelineClick();
}

void RunControl::SayHistoryState() {
    if (!history) return;
    const std::string& why = history->suspended();
    if (why == historySaid) return;
    historySaid = why;
    const QString said = why.empty() ? QStringLiteral("Steps of the run are kept again.")
                                     : QStringLiteral("Earlier steps are no longer being kept: %1.")
                                           .arg(QString::fromLocal8Bit(why.c_str()));
    window.statusBar()->showMessage(said);
    // Also where a terminal or a session log keeps it.
    qWarning("%s", qPrintable(said));
}

void RunControl::UndoClick() {
    Guard([this] {
        if (!history || !history->MayUndoContinue() || !undoPresent) return;
        history->UndoContinue();
        ForgetTrail();
        TakeModelOf(*undoPresent);
        undoPresent.reset();
        w.Undo1->setEnabled(false);
        ShowModel();
        ShowTimelineRange();
    });
}
