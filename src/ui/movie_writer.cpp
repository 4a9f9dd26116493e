#include "ui/movie_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "model/errors.h"

namespace {

// Frames wait in the pipe up to this many bytes; a movie of any length needs
// no more memory than that.
constexpr qint64 PipeBacklog = 8 << 20;

QString Extension(const QString& fileName) { return QFileInfo(fileName).suffix().toLower(); }

// ffmpeg's arguments for the output, after the raw frames coming in.
QStringList OutputArguments(MovieFormat format) {
    switch (format) {
    case MovieFormat::Mp4:
        // yuv420p and faststart: what browsers and phones play at once.
        return {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
                "-movflags", "+faststart", "-f", "mp4"};
    case MovieFormat::WebM:
        return {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "good", "-cpu-used", "5",
                "-row-mt", "1", "-pix_fmt", "yuv420p", "-f", "webm"};
    case MovieFormat::Gif:
        // One palette made for the whole movie: the particles' few colours
        // come out exact.
        return {"-filter_complex", "[0:v]split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none",
                "-f", "gif"};
    case MovieFormat::Mkv:
        return {"-c:v", "ffv1", "-pix_fmt", "bgr0", "-f", "matroska"};
    }
    return {};
}

} // namespace

MovieFormat MovieFormatOf(const QString& fileName) {
    const QString extension = Extension(fileName);
    if (extension == QLatin1String("mp4")) return MovieFormat::Mp4;
    if (extension == QLatin1String("webm")) return MovieFormat::WebM;
    if (extension == QLatin1String("gif")) return MovieFormat::Gif;
    if (extension == QLatin1String("mkv")) return MovieFormat::Mkv;
    throw OrbelinError(QStringLiteral("A movie is written as .mp4, .webm, .gif or .mkv, not as '.%1'.")
                           .arg(extension)
                           .toStdString());
}

QString MovieFileName(const QString& chosen) {
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".mp4") : chosen;
}

QString FfmpegProgram() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        throw OrbelinError("Movies are made by the ffmpeg program, which is not installed: "
                           "install the package ffmpeg (sudo apt install ffmpeg).");
    return program;
}

MovieWriter::MovieWriter(const QString& fileName, QSize size, double fps) : fileName_(fileName), size_(size) {
    const MovieFormat format = MovieFormatOf(fileName);
    if ((format == MovieFormat::Mp4 || format == MovieFormat::WebM) && (size.width() % 2 || size.height() % 2))
        throw OrbelinError(QStringLiteral("An MP4 or WebM movie needs an even width and height, not %1x%2.")
                               .arg(size.width())
                               .arg(size.height())
                               .toStdString());
    const QString program = FfmpegProgram();
    const QFileInfo target(fileName);
    part_ = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                             QStringLiteral(".XXXXXX.part"));
    if (!part_->open())
        throw OrbelinError(QStringLiteral("The movie could not be saved to %1: %2")
                               .arg(fileName, part_->errorString())
                               .toStdString());
    part_->close();

    QStringList arguments{"-hide_banner", "-nostats", "-loglevel", "error", "-y",
                          "-f", "rawvideo", "-pix_fmt", "bgra",
                          "-video_size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                          "-framerate", QString::number(fps, 'g', 17), "-i", "-"};
    arguments << OutputArguments(format) << part_->fileName();
    ffmpeg_.setProgram(program);
    ffmpeg_.setArguments(arguments);
    ffmpeg_.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg_.start();
    if (!ffmpeg_.waitForStarted()) Fail(ffmpeg_.errorString());
}

MovieWriter::~MovieWriter() {
    if (ffmpeg_.state() != QProcess::NotRunning) {
        ffmpeg_.kill();
        ffmpeg_.waitForFinished();
    }
    // The temporary file removes itself unless it became the movie.
}

void MovieWriter::Fail(const QString& reason) {
    if (ffmpeg_.state() != QProcess::NotRunning) {
        ffmpeg_.kill();
        ffmpeg_.waitForFinished();
    }
    QString detail = QString::fromLocal8Bit(ffmpeg_.readAllStandardError()).trimmed();
    if (const qsizetype line = detail.lastIndexOf(QLatin1Char('\n')); line >= 0) detail = detail.mid(line + 1);
    throw OrbelinError(QStringLiteral("The movie could not be saved to %1: %2")
                           .arg(fileName_, detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + QStringLiteral(")"))
                           .toStdString());
}

void MovieWriter::Add(const QImage& frame) {
    if (finished_) return;
    const QImage pixels = frame.size() == size_ && frame.format() == QImage::Format_RGB32
                              ? frame
                              : frame.convertToFormat(QImage::Format_RGB32).scaled(size_);
    // RGB32 is B, G, R, 255 in memory on this machine: ffmpeg's bgra.
    const qint64 rowBytes = qint64{size_.width()} * 4;
    for (int y = 0; y < size_.height(); ++y)
        if (ffmpeg_.write(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes) != rowBytes)
            Fail(QStringLiteral("ffmpeg stopped taking frames"));
    ++frames_;
    while (ffmpeg_.bytesToWrite() > PipeBacklog)
        if (!ffmpeg_.waitForBytesWritten(-1)) Fail(QStringLiteral("ffmpeg stopped taking frames"));
}

void MovieWriter::Finish() {
    while (ffmpeg_.bytesToWrite() > 0)
        if (!ffmpeg_.waitForBytesWritten(-1)) Fail(QStringLiteral("ffmpeg stopped taking frames"));
    ffmpeg_.closeWriteChannel();
    if (!ffmpeg_.waitForFinished(-1)) Fail(ffmpeg_.errorString());
    if (ffmpeg_.exitStatus() != QProcess::NormalExit || ffmpeg_.exitCode() != 0)
        Fail(QStringLiteral("ffmpeg ended with status %1").arg(ffmpeg_.exitCode()));
    // A movie is an ordinary file of the user's, not a private one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(part_->fileName()).constData(), 0666 & ~mask);
    if (::rename(QFile::encodeName(part_->fileName()).constData(), QFile::encodeName(fileName_).constData()) != 0)
        Fail(QString::fromLocal8Bit(std::strerror(errno)));
    part_->setAutoRemove(false);
    finished_ = true;
}
