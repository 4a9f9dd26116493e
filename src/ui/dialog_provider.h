#pragma once
#include <functional>
#include <utility>

#include <QString>

class QWidget;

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
    // Open dialog titled "Open Run", filtered to "Orbelin runs (*.orbr)".
    // Test providers answer it as openFileName.
    virtual QString openRunFileName(QWidget* parent, const QString& start) { return openFileName(parent, start); }
    // Save dialog for a picture, filtered to PNG files; a name typed without
    // extension gets ".png". Asks before replacing a file. Empty when cancelled.
    virtual QString savePictureName(QWidget* parent, const QString& start) = 0;
    // Yes/No question; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // Yes/No/Cancel question, Yes the default; closing the box is Cancel.
    virtual Answer ask(QWidget* parent, const QString& text) = 0;
    // Information message with a single OK button.
    virtual void inform(QWidget* parent, const QString& text) = 0;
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
    QString savePictureName(QWidget* parent, const QString& start) override;
    bool confirm(QWidget* parent, const QString& text) override;
    Answer ask(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
    void reportError(QWidget* parent, const QString& message, const QString& detail) override;
    bool runModal(QDialog& dialog) override;
};

// Passes every dialog on to another provider and calls `closed` each time one
// of them has closed. A window that owns such dialogs learns this way that it
// has been uncovered, also where the desktop does not tell it.
class ClosingNotifier : public DialogProvider {
public:
    ClosingNotifier(DialogProvider& inner, std::function<void()> closed)
        : inner(inner), closed(std::move(closed)) {}
    QString openFileName(QWidget* parent, const QString& start) override;
    QString saveFileName(QWidget* parent, const QString& start) override;
    QString openRunFileName(QWidget* parent, const QString& start) override;
    QString savePictureName(QWidget* parent, const QString& start) override;
    bool confirm(QWidget* parent, const QString& text) override;
    Answer ask(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
    void reportError(QWidget* parent, const QString& message, const QString& detail) override;
    bool runModal(QDialog& dialog) override;

private:
    template <typename Show>
    auto Notifying(Show&& show);

    DialogProvider& inner;
    std::function<void()> closed;
};
