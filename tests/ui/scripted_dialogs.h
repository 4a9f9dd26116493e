#pragma once
#include <functional>
#include <memory>
#include <utility>

#include <QDialog>
#include <QQueue>
#include <QString>
#include <QStringList>

#include "ui/dialog_provider.h"

// Dialogs for tests: answers are queued beforehand, and everything shown is
// recorded. An empty queue answers "cancel" (empty name, No, Cancel).
class ScriptedDialogs : public DialogProvider {
public:
    QQueue<QString> openNames;  // answers of openFileName
    QQueue<QString> saveNames;  // answers of saveFileName
    QQueue<QString> pictureNames; // answers of savePictureName
    QQueue<QString> runNames;     // answers of openRunFileName
    QQueue<QString> sweepNames;   // answers of openSweepFolder
    QQueue<QString> movieNames;   // answers of saveMovieName
    QQueue<int> choices;          // answers of choose (index of the button)
    QQueue<bool> confirmAnswers;
    QQueue<Answer> askAnswers; // answers of ask (Yes/No/Cancel)
    // Each modal run takes the next handler; it may work on the dialog and
    // returns true for OK. Without one, the dialog is cancelled unseen.
    QQueue<std::function<bool(QDialog&)>> modalRuns;

    QStringList confirmations; // Yes/No questions asked
    QStringList questions;     // Yes/No/Cancel questions asked
    QStringList dialogStarts;  // where each file dialog started
    QStringList informations;  // notices shown
    QStringList choiceQuestions; // questions with their own buttons, asked
    QList<QStringList> choiceButtons; // the buttons of each
    QStringList errors;        // error reports shown
    QStringList errorDetails;  // the detail shown below each of them
    QList<QWidget*> errorParents; // the window each was shown over
    int openRequests = 0;
    int saveRequests = 0;
    int runRequests = 0;
    int modalRequests = 0;
    // Called as an error is shown, to look at the program at that moment.
    std::function<void(const QString&)> onError;
    // Progress shown: its text, and how far it came (done, total) when it
    // closed. `cancelAt` answers Cancel once `done` reaches it (0: never).
    QStringList progressTexts;
    QList<std::pair<long long, long long>> progressReached;
    long long cancelAt = 0;
    // Called at each step of a progress, to look at the program then.
    std::function<void(long long done, long long total)> onProgress;

    QString openFileName(QWidget*, const QString& start) override {
        ++openRequests;
        dialogStarts << start;
        return openNames.isEmpty() ? QString() : openNames.dequeue();
    }
    QString saveFileName(QWidget*, const QString& start) override {
        ++saveRequests;
        dialogStarts << start;
        return saveNames.isEmpty() ? QString() : saveNames.dequeue();
    }
    QString openRunFileName(QWidget*, const QString& start) override {
        ++runRequests;
        dialogStarts << start;
        return runNames.isEmpty() ? QString() : runNames.dequeue();
    }
    QString openSweepFolder(QWidget*, const QString& start) override {
        dialogStarts << start;
        return sweepNames.isEmpty() ? QString() : sweepNames.dequeue();
    }
    QString savePictureName(QWidget*, const QString& start) override {
        dialogStarts << start;
        return pictureNames.isEmpty() ? QString() : pictureNames.dequeue();
    }
    QString saveMovieName(QWidget*, const QString& start) override {
        dialogStarts << start;
        return movieNames.isEmpty() ? QString() : movieNames.dequeue();
    }
    std::unique_ptr<ProgressReport> showProgress(QWidget*, const QString& text) override {
        progressTexts << text;
        progressReached << std::pair<long long, long long>{0, 0};
        struct Scripted final : ProgressReport {
            ScriptedDialogs& dialogs;
            qsizetype index;
            Scripted(ScriptedDialogs& dialogs, qsizetype index) : dialogs(dialogs), index(index) {}
            bool Advance(long long done, long long total) override {
                dialogs.progressReached[index] = {done, total};
                if (dialogs.onProgress) dialogs.onProgress(done, total);
                return dialogs.cancelAt == 0 || done < dialogs.cancelAt;
            }
        };
        return std::make_unique<Scripted>(*this, progressTexts.size() - 1);
    }
    Answer ask(QWidget*, const QString& text) override {
        questions << text;
        return askAnswers.isEmpty() ? Answer::Cancel : askAnswers.dequeue();
    }
    bool confirm(QWidget*, const QString& text) override {
        confirmations << text;
        return confirmAnswers.isEmpty() ? false : confirmAnswers.dequeue();
    }
    void inform(QWidget*, const QString& text) override { informations << text; }
    // Without an answer queued the box is closed: the last button.
    int choose(QWidget*, const QString& text, const QStringList& buttons) override {
        choiceQuestions << text;
        choiceButtons << buttons;
        return choices.isEmpty() ? static_cast<int>(buttons.size()) - 1 : choices.dequeue();
    }
    void reportError(QWidget* parent, const QString& message, const QString& detail) override {
        errors << message;
        errorDetails << detail;
        errorParents << parent;
        if (onError) onError(message);
    }
    bool runModal(QDialog& dialog) override {
        ++modalRequests;
        if (modalRuns.isEmpty()) return false;
        return modalRuns.dequeue()(dialog);
    }
};
