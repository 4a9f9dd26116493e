/*
 * A movie is made by a child ffmpeg process. The constructor checks the name and size, opens a
 * temporary file beside the target and starts ffmpeg, which reads raw frames from a pipe and
 * writes to that file. Add() sends each frame down the pipe; Finish(), called once after the last,
 * closes it, waits for ffmpeg and renames the file to its final name. Failures once the pipe is
 * being set up go through Fail(), which stops the child and throws with ffmpeg's last message.
 */
#include "ui/movie_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "model/errors.h"

namespace {

// Lower case, so that "RUN.MP4" is taken like "run.mp4".
QString Extension(const QString& fileName) { return QFileInfo(fileName).suffix().toLower(); }

// ffmpeg's arguments for the output, after the raw frames coming in.
QStringList OutputArguments(MovieFormat format) {
    // Each case names its container with -f, because the temporary file ends in .part and ffmpeg
    // could not tell the format from that.
    switch (format) {
    case MovieFormat::Mp4:
        // yuv420p and faststart: what browsers and phones play at once.
        return {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
                "-movflags", "+faststart", "-f", "mp4"};
    case MovieFormat::WebM:
        // For VP9 a bit rate of 0 leaves the quality to -crf alone.
        return {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "good", "-cpu-used", "5",
                "-row-mt", "1", "-pix_fmt", "yuv420p", "-f", "webm"};
    case MovieFormat::Gif:
        // One palette made for the whole movie: the particles' few colours
        // come out exact.
        return {"-filter_complex", "[0:v]split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none",
                "-f", "gif"};
    case MovieFormat::Mkv:
        // bgr0 has the byte order of the incoming frames, so no colour conversion spoils the
        // lossless codec.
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
    // "run" becomes "run.mp4", but "run.2" already has the extension "2" and stays as it is, for
    // MovieFormatOf to refuse.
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
    // yuv420p stores colour at half the width and height, so an odd side has no whole number of
    // colour samples. The GIF and MKV arguments do not ask for it.
    if ((format == MovieFormat::Mp4 || format == MovieFormat::WebM) && (size.width() % 2 || size.height() % 2))
        throw OrbelinError(QStringLiteral("An MP4 or WebM movie needs an even width and height, not %1x%2.")
                               .arg(size.width())
                               .arg(size.height())
                               .toStdString());
    const QString program = FfmpegProgram();
    const QFileInfo target(fileName);
    // The file lies in the target's own directory because rename() cannot move a file to another
    // file system. QTemporaryFile replaces the XXXXXX to make the name unique.
    part_ = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                             QStringLiteral(".XXXXXX.part"));
    if (!part_->open() || !messages_.open())
        throw OrbelinError(QStringLiteral("The movie could not be saved to %1: %2")
                               .arg(fileName, part_->isOpen() ? messages_.errorString() : part_->errorString())
                               .toStdString());
    // Closing keeps the file and its name. ffmpeg opens it again by that name, and needs -y
    // because the file already exists.
    part_->close();

    // Raw video has no header, so the pixel format, size and rate must be told and must match what
    // Add() sends. 17 digits carry the double `fps` over exactly.
    QStringList arguments{"-hide_banner", "-nostats", "-loglevel", "error", "-y",
                          "-f", "rawvideo", "-pix_fmt", "bgra",
                          "-video_size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                          "-framerate", QString::number(fps, 'g', 17), "-i", "-"};
    arguments << OutputArguments(format) << part_->fileName();
    // argv only points into the bytes that `words` owns, so `words` is completed first and must
    // stay untouched until posix_spawn returns. The list has to end in a null pointer.
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments) words.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // A pipe ffmpeg might close early gives a write error, not the end of
    // the program.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    // O_CLOEXEC keeps the pipe's write end out of ffmpeg: if the child held a copy, its input
    // would never end and Finish() would wait forever. The copy made on its standard input below
    // does not carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) Fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Whole frames go through in one write where the system allows it.
    (void)::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages_.handle(), STDERR_FILENO);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    // Stored before the error check, so that Fail() closes it; pid_ is still -1 then, and nothing
    // is killed.
    pipe_ = ends[1];
    // posix_spawn returns its error code instead of setting errno. The destructor does not run for
    // a constructor that throws, so the Stop() inside Fail() is what closes the pipe.
    if (error != 0) Fail(QString::fromLocal8Bit(std::strerror(error)));
    pid_ = pid;
}

MovieWriter::~MovieWriter() {
    Stop();
    // The temporary file removes itself unless it became the movie.
}

// May be called again at no cost, since both members go back to -1; after a successful Finish() it
// does nothing.
void MovieWriter::Stop() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // The killed child must still be waited for, or it stays behind as a zombie. A signal can
        // interrupt the wait, which is then repeated.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    pid_ = -1;
}

void MovieWriter::Fail(const QString& reason) {
    // ffmpeg is ended first, so its messages are complete when they are read.
    Stop();
    QString detail;
    if (messages_.isOpen()) {
        // ffmpeg wrote through a duplicate of this descriptor and shares its file position, so
        // reading has to go back to the start. Only the last line is kept for the message.
        messages_.seek(0);
        detail = QString::fromLocal8Bit(messages_.readAll()).trimmed();
        if (const qsizetype line = detail.lastIndexOf(QLatin1Char('\n')); line >= 0) detail = detail.mid(line + 1);
    }
    throw OrbelinError(QStringLiteral("The movie could not be saved to %1: %2")
                           .arg(fileName_, detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + QStringLiteral(")"))
                           .toStdString());
}

void MovieWriter::WriteAll(const char* bytes, qint64 size) {
    while (size > 0) {
        // A write may take only part of the bytes; the loop goes on from there. If ffmpeg has
        // ended, the error comes back here, because SIGPIPE is ignored.
        const ssize_t written = ::write(pipe_, bytes, static_cast<std::size_t>(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(QStringLiteral("ffmpeg stopped taking frames"));
        }
        bytes += written;
        size -= written;
    }
}

void MovieWriter::Add(const QImage& frame) {
    if (finished_) return;
    // A frame already of the right size and format is sent as it is. Any other is stretched to the
    // movie's size without keeping its proportions, as ffmpeg counts on exactly width x height x 4
    // bytes a frame.
    const QImage pixels = frame.size() == size_ && frame.format() == QImage::Format_RGB32
                              ? frame
                              : frame.convertToFormat(QImage::Format_RGB32).scaled(size_);
    // RGB32 is B, G, R, 255 in memory on this machine: ffmpeg's bgra.
    const qint64 rowBytes = qint64{size_.width()} * 4;
    // Rows may be followed by padding, which ffmpeg would take for pixels. At a width of 640 a row
    // is 2560 bytes; if the image's rows are longer, only those bytes of each are sent.
    if (pixels.bytesPerLine() == rowBytes) {
        WriteAll(reinterpret_cast<const char*>(pixels.constBits()), rowBytes * size_.height());
    } else {
        for (int y = 0; y < size_.height(); ++y)
            WriteAll(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes);
    }
    ++frames_;
}

void MovieWriter::Finish() {
    ::close(pipe_);
    // The closed pipe tells ffmpeg that the frames are over. The number is forgotten so that
    // Stop() cannot close a descriptor that has since reused it.
    pipe_ = -1;
    int status = 0;
    pid_t ended = -1;
    while ((ended = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
    // The child is gone and its number may be given to another process, so it is cleared before
    // any Fail() can lead Stop() to kill it.
    pid_ = -1;
    if (ended < 0) Fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(WIFEXITED(status) ? QStringLiteral("ffmpeg ended with status %1").arg(WEXITSTATUS(status))
                               : QStringLiteral("ffmpeg was ended by signal %1").arg(WTERMSIG(status)));
    // A movie is an ordinary file of the user's, not a private one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(part_->fileName()).constData(), 0666 & ~mask);
    // rename() replaces an earlier movie of that name in one step. If it fails, part_ still
    // removes the temporary file.
    if (::rename(QFile::encodeName(part_->fileName()).constData(), QFile::encodeName(fileName_).constData()) != 0)
        Fail(QString::fromLocal8Bit(std::strerror(errno)));
    part_->setAutoRemove(false);
    // From here on Add() ignores frames, as there is no pipe to take them.
    finished_ = true;
}
