/*
 * Shows the desktop's modal dialogs and, in a second provider, wraps another provider's dialogs so
 * that a callback runs once each has closed. A desktop call sets up a KeyboardReturns ahead of its
 * dialog, blocks until the user is done and hands back a plain value, with an empty name for a
 * cancelled file dialog. Progress differs: the call returns at once with an object that keeps the
 * dialog up for as long as it lives, and the caller drives it through Advance. The wrapper follows
 * the same split, with a scope guard for blocking calls and an owning object for progress.
 */
#include "ui/dialog_provider.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {

// Gives the keyboard back to the window a dialog was shown over, once the
// dialog has closed. A window manager does this itself; on a bare X display
// nobody does, and keys went nowhere until the window was clicked.
class KeyboardReturns {
public:
    // Must be constructed before the dialog shows: with no parent it takes the window active at
    // that moment, which would later be the dialog itself.
    explicit KeyboardReturns(QWidget* parent)
        : window(parent ? parent->window() : QApplication::activeWindow()) {}
    KeyboardReturns(const KeyboardReturns&) = delete;
    KeyboardReturns& operator=(const KeyboardReturns&) = delete;
    ~KeyboardReturns() {
        // A window that was hidden or destroyed meanwhile is left alone, and one that is already
        // active is not activated again.
        if (window && window->isVisible() && QApplication::activeWindow() != window) window->activateWindow();
    }

private:
    // Becomes null if the window is deleted while the dialog's event loop runs, so the destructor
    // never touches a dead widget.
    QPointer<QWidget> window;
};

// Message boxes carry the program's title.
QString Title() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Orbelin") : name;
}

// Shows the folder `start`, or the folder of the file `start` with that
// file's name filled in.
void StartAt(QFileDialog& dialog, const QString& start) {
    const QFileInfo info(start);
    if (info.isDir()) {
        dialog.setDirectory(start);
        return;
    }
    // A path that does not exist yet also lands here: /data/new.orbl shows /data with new.orbl
    // filled in.
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
}

// Runs the dialog and blocks until it closes. Both a cancelled dialog and an empty selection give
// an empty string, which callers read as "no file".
QString ChosenFile(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString StructureFileName(QWidget* parent, QFileDialog::AcceptMode mode, const QString& start) {
    // Declared before the dialog so that it is destroyed after it; the other order would activate
    // the window while the dialog still exists.
    const KeyboardReturns back(parent);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // The open dialog takes a name that does not exist (the read reports it).
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Taons files (*.orbl)"));
    dialog.setDefaultSuffix(QStringLiteral("orbl"));
    StartAt(dialog, start);
    return ChosenFile(dialog);
}

// A progress dialog over the whole program, which takes no other input
// while it shows.
class DesktopProgress final : public ProgressReport {
public:
    DesktopProgress(QWidget* parent, const QString& text)
        : back(parent), dialog(text, QStringLiteral("Cancel"), 0, 1, parent) {
        dialog.setObjectName(QStringLiteral("Progress"));
        dialog.setWindowTitle(Title());
        dialog.setWindowModality(Qt::ApplicationModal);
        // Without this the dialog waits to see whether the work is long enough to be worth
        // showing.
        dialog.setMinimumDuration(0);
        // Reaching the maximum would otherwise reset and hide the dialog; it has to stay until the
        // report is destroyed, since that is what counts as its closing.
        dialog.setAutoReset(false);
        dialog.setAutoClose(false);
        dialog.setValue(0);
    }
    bool Advance(long long done, long long total) override {
        // One unit a step while the steps fit the bar: each step changes the
        // value, and only a change lets the dialog answer Cancel.
        const long long scale = std::max((total + INT_MAX - 1) / INT_MAX, 1LL);
        // The bar counts in int, so larger totals are scaled down: 5,000,000,000 gives a scale of
        // 3 and a maximum of 1,666,666,666. A total of 0 gives a maximum of 1, because a range of
        // 0 to 0 would turn the bar into a busy indicator.
        dialog.setMaximum(static_cast<int>(std::max(total / scale, 1LL)));
        // Clamped before the cast, so a `done` below zero or past the total still lands on the
        // bar.
        dialog.setValue(static_cast<int>(std::clamp(done / scale, 0LL, static_cast<long long>(dialog.maximum()))));
        // Read after setValue, which handles pending events for a modal dialog; a click on Cancel
        // arrives there and is seen in this same call.
        return !dialog.wasCanceled();
    }

private:
    // Members are destroyed in reverse order, so its place above the dialog matters; it also
    // records the active window before the dialog is built.
    KeyboardReturns back; // after the dialog has gone
    QProgressDialog dialog;
};

} // namespace

QString DesktopDialogs::openFileName(QWidget* parent, const QString& start) {
    return StructureFileName(parent, QFileDialog::AcceptOpen, start);
}

QString DesktopDialogs::saveFileName(QWidget* parent, const QString& start) {
    return StructureFileName(parent, QFileDialog::AcceptSave, start);
}

QString DesktopDialogs::openRunFileName(QWidget* parent, const QString& start) {
    const KeyboardReturns back(parent);
    QFileDialog dialog(parent, QStringLiteral("Open Run"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Unlike the structure dialog, this one accepts only a file that exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Orbelin runs (*.orbr)"), QStringLiteral("All files (*)")});
    StartAt(dialog, start);
    return ChosenFile(dialog);
}

QString DesktopDialogs::openSweepFolder(QWidget* parent, const QString& start) {
    const KeyboardReturns back(parent);
    QFileDialog dialog(parent, QStringLiteral("Open Sweep"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // `start` is used as a folder as it stands; StartAt would split a path that is not a folder
    // into folder and file name.
    dialog.setDirectory(start);
    return ChosenFile(dialog);
}

QString DesktopDialogs::savePictureName(QWidget* parent, const QString& start) {
    const KeyboardReturns back(parent);
    QFileDialog dialog(parent, QStringLiteral("Export Picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    StartAt(dialog, start);
    return ChosenFile(dialog);
}

QString DesktopDialogs::saveMovieName(QWidget* parent, const QString& start) {
    const KeyboardReturns back(parent);
    QFileDialog dialog(parent, QStringLiteral("Save Movie As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters{QStringLiteral("MP4 movies, H.264 (*.mp4)"), QStringLiteral("WebM movies (*.webm)"),
                              QStringLiteral("Animated GIF (*.gif)"), QStringLiteral("Lossless movies, FFV1 (*.mkv)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("mp4"));
    // A name typed without extension takes the one of the filter chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const qsizetype dot = filter.lastIndexOf(QLatin1String("*."));
        // For "WebM movies (*.webm)" the text after "*." is "webm)", and dropping the closing
        // bracket leaves "webm". The signal comes only when the filter changes, so the first
        // filter's suffix is set by hand above.
        if (dot >= 0) dialog.setDefaultSuffix(filter.mid(dot + 2).chopped(1));
    });
    StartAt(dialog, start);
    return ChosenFile(dialog);
}

// The caller owns the dialog through the result: destroying it closes the dialog and gives the
// keyboard back.
std::unique_ptr<ProgressReport> DesktopDialogs::showProgress(QWidget* parent, const QString& text) {
    return std::make_unique<DesktopProgress>(parent, text);
}

bool DesktopDialogs::confirm(QWidget* parent, const QString& text) {
    const KeyboardReturns back(parent);
    return QMessageBox::question(parent, Title(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

DialogProvider::Answer DesktopDialogs::ask(QWidget* parent, const QString& text) {
    const KeyboardReturns back(parent);
    const auto answer = QMessageBox::question(parent, Title(), text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                              QMessageBox::Yes);
    if (answer == QMessageBox::Yes) return Answer::Yes;
    // Whatever is neither Yes nor No counts as Cancel, so a closed box never passes for a
    // decision.
    return answer == QMessageBox::No ? Answer::No : Answer::Cancel;
}

void DesktopDialogs::inform(QWidget* parent, const QString& text) {
    const KeyboardReturns back(parent);
    QMessageBox::information(parent, Title(), text, QMessageBox::Ok);
}

int DesktopDialogs::choose(QWidget* parent, const QString& text, const QStringList& buttons) {
    const KeyboardReturns back(parent);
    QMessageBox box(QMessageBox::Question, Title(), text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> shown;
    // The buttons share one role, so the answer is told by the button's position in `shown`, which
    // matches that in `buttons`.
    for (const QString& label : buttons) shown << box.addButton(label, QMessageBox::AcceptRole);
    if (!shown.isEmpty()) box.setDefaultButton(qobject_cast<QPushButton*>(shown.first()));
    // Closing the box (Escape, the title bar) is the last button.
    if (!shown.isEmpty()) box.setEscapeButton(shown.last());
    box.exec();
    const auto index = static_cast<int>(shown.indexOf(box.clickedButton()));
    // A clicked button that is not in the list counts as the last one. With no labels at all the
    // result is -1, so callers indexing `buttons` need at least one.
    return index < 0 ? static_cast<int>(shown.size()) - 1 : index;
}

void DesktopDialogs::reportError(QWidget* parent, const QString& message, const QString& detail) {
    const KeyboardReturns back(parent);
    QMessageBox box(QMessageBox::Critical, Title(), message, QMessageBox::Ok, parent);
    // Shown, not folded away behind a "Show Details" button: the file is
    // part of what went wrong.
    box.setInformativeText(detail);
    box.exec();
}

bool DesktopDialogs::runModal(QDialog& dialog) {
    // The dialog belongs to the caller and still exists when this guard ends, but exec has hidden
    // it by then.
    const KeyboardReturns back(dialog.parentWidget());
    return dialog.exec() == QDialog::Accepted;
}

// Runs one blocking dialog call and then `closed`, passing the result through; `return show()`
// also covers calls that return void. The return type is deduced, so this definition has to stand
// above its uses.
template <typename Show>
auto ClosingNotifier::Notifying(Show&& show) {
    // Also when the dialog's own code fails: it has closed all the same.
    struct AfterClosing {
        // An empty function is allowed and skipped. The callback runs inside a destructor, so it
        // must not throw: that would end the program.
        const std::function<void()>& closed;
        ~AfterClosing() {
            if (closed) closed();
        }
    } after{closed};
    return show();
}

QString ClosingNotifier::openFileName(QWidget* parent, const QString& start) {
    return Notifying([&] { return inner.openFileName(parent, start); });
}

QString ClosingNotifier::saveFileName(QWidget* parent, const QString& start) {
    return Notifying([&] { return inner.saveFileName(parent, start); });
}

QString ClosingNotifier::openRunFileName(QWidget* parent, const QString& start) {
    return Notifying([&] { return inner.openRunFileName(parent, start); });
}

QString ClosingNotifier::openSweepFolder(QWidget* parent, const QString& start) {
    return Notifying([&] { return inner.openSweepFolder(parent, start); });
}

QString ClosingNotifier::savePictureName(QWidget* parent, const QString& start) {
    return Notifying([&] { return inner.savePictureName(parent, start); });
}

QString ClosingNotifier::saveMovieName(QWidget* parent, const QString& start) {
    return Notifying([&] { return inner.saveMovieName(parent, start); });
}

namespace {

// The progress of another provider, telling when it has closed.
class NotifyingProgress final : public ProgressReport {
public:
    // Holds its own copy of the callback, since the report can outlive the call that made it and
    // even the notifier.
    NotifyingProgress(std::unique_ptr<ProgressReport> inner, std::function<void()> closed)
        : inner(std::move(inner)), closed(std::move(closed)) {}
    ~NotifyingProgress() override {
        // The dialog must be gone before the callback runs; left to the member's own destruction,
        // it would close only after this body, and `closed` would be called too early.
        inner.reset();
        if (closed) closed();
    }
    NotifyingProgress(const NotifyingProgress&) = delete;
    NotifyingProgress& operator=(const NotifyingProgress&) = delete;
    bool Advance(long long done, long long total) override { return inner->Advance(done, total); }

private:
    std::unique_ptr<ProgressReport> inner;
    std::function<void()> closed;
};

} // namespace

// Notifying does not fit here: it would call `closed` as soon as the progress is shown, not when
// it goes away.
std::unique_ptr<ProgressReport> ClosingNotifier::showProgress(QWidget* parent, const QString& text) {
    return std::make_unique<NotifyingProgress>(inner.showProgress(parent, text), closed);
}

DialogProvider::Answer ClosingNotifier::ask(QWidget* parent, const QString& text) {
    return Notifying([&] { return inner.ask(parent, text); });
}

bool ClosingNotifier::confirm(QWidget* parent, const QString& text) {
    return Notifying([&] { return inner.confirm(parent, text); });
}

void ClosingNotifier::inform(QWidget* parent, const QString& text) {
    Notifying([&] { inner.inform(parent, text); });
}

void ClosingNotifier::reportError(QWidget* parent, const QString& message, const QString& detail) {
    Notifying([&] { inner.reportError(parent, message, detail); });
}

bool ClosingNotifier::runModal(QDialog& dialog) {
    return Notifying([&] { return inner.runModal(dialog); });
}

// The result is fixed before `closed` runs, so nothing the callback does can change the answer
// returned.
int ClosingNotifier::choose(QWidget* parent, const QString& text, const QStringList& buttons) {
    return Notifying([&] { return inner.choose(parent, text, buttons); });
}
