#pragma once
#include <functional>
#include <memory>
#include <utility>

#include <QString>
#include <QStringList>

class QWidget;

// How far long work has come, shown while it goes on, with Cancel; it goes
// away when destroyed.
class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    // `done` of `total` is done; lets the program answer the user. False
    // once the user has cancelled.
    virtual bool Advance(long long done, long long total) = 0;
};

// Every modal dialog the program opens goes through this interface, so tests
// can script the answers without a person.
class DialogProvider {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~DialogProvider() = default;
    // File dialogs filtered to "Taons files (*.orbl)"; a name typed without
    // extension gets ".orbl". An empty result means the user cancelled.
    // `start` is the folder to show, or a file in it to suggest. The save
    // dialog asks before it replaces an existing file.
    virtual QString openFileName(QWidget* parent, const QString& start) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& start) = 0;
    // Open dialog titled "Open Run", filtered to "Orbelin runs (*.orbr)",
    // with all files as the second filter.
    virtual QString openRunFileName(QWidget* parent, const QString& start) = 0;
    // Folder dialog titled "Open Sweep", for a sweep's out folder.
    virtual QString openSweepFolder(QWidget* parent, const QString& start) = 0;
    // Save dialog for a picture, filtered to PNG files; a name typed without
    // extension gets ".png". Asks before replacing a file. Empty when cancelled.
    virtual QString savePictureName(QWidget* parent, const QString& start) = 0;
    // Save dialog for a movie, titled "Export Movie", filtered to MP4 (the
    // first), WebM, animated GIF and lossless MKV files; a name typed without
    // extension gets the filter's (".mp4" at first). Asks before replacing a
    // file. Empty when cancelled.
    virtual QString saveMovieName(QWidget* parent, const QString& start) = 0;
    // Shows `text` and how far the work has come, with Cancel, until the
    // report is destroyed. Nothing else of the program takes input meanwhile.
    virtual std::unique_ptr<ProgressReport> showProgress(QWidget* parent, const QString& text) = 0;
    // Yes/No question; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // Yes/No/Cancel question, Yes the default; closing the box is Cancel.
    virtual Answer ask(QWidget* parent, const QString& text) = 0;
    // Information message with a single OK button.
    virtual void inform(QWidget* parent, const QString& text) = 0;
    // A question answered by one of `buttons` (the first the default): the
    // index of the one pressed; closing the box answers the last one.
    virtual int choose(QWidget* parent, const QString& text, const QStringList& buttons) = 0;
    // The one error report: a message box titled "Orbelin" whose main text is
    // `message`; `detail` (which file, while doing what), when not empty,
    // shows below it.
    virtual void reportError(QWidget* parent, const QString& message, const QString& detail) = 0;
    // Shows a dialog modally; true when it closed with OK (QDialog::Accepted).
    virtual bool runModal(class QDialog& dialog) = 0;
};

// The real dialogs of the desktop. Once one has closed, the window it was
// shown over has the keyboard again.
class DesktopDialogs : public DialogProvider {
public:
    QString openFileName(QWidget* parent, const QString& start) override;
    QString saveFileName(QWidget* parent, const QString& start) override;
    QString openRunFileName(QWidget* parent, const QString& start) override;
    QString openSweepFolder(QWidget* parent, const QString& start) override;
    QString savePictureName(QWidget* parent, const QString& start) override;
    QString saveMovieName(QWidget* parent, const QString& start) override;
    std::unique_ptr<ProgressReport> showProgress(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    Answer ask(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
    int choose(QWidget* parent, const QString& text, const QStringList& buttons) override;
    void reportError(QWidget* parent, const QString& message, const QString& detail) override;
    bool runModal(QDialog& dialog) override;
};

// The base of providers that pass dialogs on to another one and change only
// some of them: every method is passed on here, so a method added to the
// interface is either passed on by this class or makes every such provider
// fail to compile; none falls back to another dialog.
class ForwardingDialogs : public DialogProvider {
public:
    explicit ForwardingDialogs(DialogProvider& inner) : inner(inner) {}
    QString openFileName(QWidget* parent, const QString& start) override { return inner.openFileName(parent, start); }
    QString saveFileName(QWidget* parent, const QString& start) override { return inner.saveFileName(parent, start); }
    QString openRunFileName(QWidget* parent, const QString& start) override {
        return inner.openRunFileName(parent, start);
    }
    QString openSweepFolder(QWidget* parent, const QString& start) override {
        return inner.openSweepFolder(parent, start);
    }
    QString savePictureName(QWidget* parent, const QString& start) override {
        return inner.savePictureName(parent, start);
    }
    QString saveMovieName(QWidget* parent, const QString& start) override {
        return inner.saveMovieName(parent, start);
    }
    std::unique_ptr<ProgressReport> showProgress(QWidget* parent, const QString& text) override {
        return inner.showProgress(parent, text);
    }
    bool confirm(QWidget* parent, const QString& text) override { return inner.confirm(parent, text); }
    Answer ask(QWidget* parent, const QString& text) override { return inner.ask(parent, text); }
    void inform(QWidget* parent, const QString& text) override { inner.inform(parent, text); }
    int choose(QWidget* parent, const QString& text, const QStringList& buttons) override {
        return inner.choose(parent, text, buttons);
    }
    void reportError(QWidget* parent, const QString& message, const QString& detail) override {
        inner.reportError(parent, message, detail);
    }
    bool runModal(QDialog& dialog) override { return inner.runModal(dialog); }

protected:
    DialogProvider& inner;
};

// Passes every dialog on to another provider and calls `closed` each time one
// of them has closed. A window that owns such dialogs learns this way that it
// has been uncovered, also where the desktop does not tell it. It wraps every
// method, so it implements the interface itself.
class ClosingNotifier : public DialogProvider {
public:
    ClosingNotifier(DialogProvider& inner, std::function<void()> closed)
        : inner(inner), closed(std::move(closed)) {}
    QString openFileName(QWidget* parent, const QString& start) override;
    QString saveFileName(QWidget* parent, const QString& start) override;
    QString openRunFileName(QWidget* parent, const QString& start) override;
    QString openSweepFolder(QWidget* parent, const QString& start) override;
    QString savePictureName(QWidget* parent, const QString& start) override;
    QString saveMovieName(QWidget* parent, const QString& start) override;
    // The progress closes when its report is destroyed.
    std::unique_ptr<ProgressReport> showProgress(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    Answer ask(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
    int choose(QWidget* parent, const QString& text, const QStringList& buttons) override;
    void reportError(QWidget* parent, const QString& message, const QString& detail) override;
    bool runModal(QDialog& dialog) override;

private:
    template <typename Show>
    auto Notifying(Show&& show);

    DialogProvider& inner;
    std::function<void()> closed;
};
