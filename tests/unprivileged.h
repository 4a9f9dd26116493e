#pragma once
// Permission cases mean nothing to root, who may read and write anything.
// When the tests run as root (as they do in CI), such a case runs again in a
// child copy of the test program as the user "nobody", and the child's
// verdict is the case's verdict.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

// Runs the current test function and data row again as nobody.
inline void RerunAsNobody() {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) QSKIP("running as root, and setpriv is missing to drop to nobody");
    QString selector = QString::fromLatin1(QTest::currentTestFunction());
    const char* row = QTest::currentDataTag();
    if (row != nullptr && *row != '\0') selector += QLatin1Char(':') + QString::fromLatin1(row);
    // nobody may not reach the build folder (a checkout under /root): the
    // program, which links the project statically, runs from a copy.
    QTemporaryDir copyFolder(QStringLiteral("/tmp/orbelin-as-nobody-XXXXXX"));
    QVERIFY(copyFolder.isValid());
    const QString program = copyFolder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(copyFolder.path(), everyone) && QFile::setPermissions(program, everyone));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(QStringLiteral("/"));
    child.start(setpriv, {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                          QStringLiteral("--clear-groups"), program, selector});
    QVERIFY2(child.waitForFinished(120000), "the copy run as nobody did not finish");
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A copy that skipped the case, or could not select it, tested nothing.
    const QByteArray passed = QByteArray("::") + QTest::currentTestFunction() + "(" + (row ? row : "") + ")";
    bool ran = false;
    for (const QByteArray& line : output.split('\n'))
        ran = ran || (line.startsWith("PASS   : ") && line.endsWith(passed));
    QVERIFY2(ran, output.constData());
}

// In a test function: as root, hand the case over to nobody and return.
#define RUN_AS_NOBODY_WHEN_ROOT()                                                                            \
    do {                                                                                                     \
        if (::geteuid() == 0) {                                                                              \
            RerunAsNobody();                                                                                 \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
