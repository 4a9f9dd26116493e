#include "ui/dialog_provider.h"

#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

// Message boxes carry the program's title.
QString Title() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Orbelin") : name;
}

QString StructureFileName(QWidget* parent, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // The open dialog takes a name that does not exist (the read reports it);
    // the save dialog replaces a file without asking.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QStringLiteral("Taons files (*.orbl)"));
    dialog.setDefaultSuffix(QStringLiteral("orbl"));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QString DesktopDialogs::openFileName(QWidget* parent) { return StructureFileName(parent, QFileDialog::AcceptOpen); }

QString DesktopDialogs::saveFileName(QWidget* parent) { return StructureFileName(parent, QFileDialog::AcceptSave); }

QString DesktopDialogs::savePictureName(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Export Picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

bool DesktopDialogs::confirm(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, Title(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

void DesktopDialogs::inform(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, Title(), text, QMessageBox::Ok);
}

void DesktopDialogs::reportError(QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, Title(), message, QMessageBox::Ok);
}

bool DesktopDialogs::runModal(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

template <typename Show>
auto ClosingNotifier::Notifying(Show&& show) {
    // Also when the dialog's own code fails: it has closed all the same.
    struct AfterClosing {
        const std::function<void()>& closed;
        ~AfterClosing() {
            if (closed) closed();
        }
    } after{closed};
    return show();
}

QString ClosingNotifier::openFileName(QWidget* parent) {
    return Notifying([&] { return inner.openFileName(parent); });
}

QString ClosingNotifier::saveFileName(QWidget* parent) {
    return Notifying([&] { return inner.saveFileName(parent); });
}

QString ClosingNotifier::savePictureName(QWidget* parent) {
    return Notifying([&] { return inner.savePictureName(parent); });
}

bool ClosingNotifier::confirm(QWidget* parent, const QString& text) {
    return Notifying([&] { return inner.confirm(parent, text); });
}

void ClosingNotifier::inform(QWidget* parent, const QString& text) {
    Notifying([&] { inner.inform(parent, text); });
}

void ClosingNotifier::reportError(QWidget* parent, const QString& message) {
    Notifying([&] { inner.reportError(parent, message); });
}

bool ClosingNotifier::runModal(QDialog& dialog) {
    return Notifying([&] { return inner.runModal(dialog); });
}
