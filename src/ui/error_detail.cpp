/*
 * Words a file failure for the error report; any action other than Saving reads as opening.
 */
#include "ui/error_detail.h"

#include "ui/locale_numbers.h"

QString FileErrorDetail(const IoError& error) {
    if (error.fileName.empty()) return {};
    return FileNameFromBytes(error.fileName) + u'\n' +
           (error.action == IoError::Action::Saving ? QStringLiteral("while saving") : QStringLiteral("while opening"));
}
