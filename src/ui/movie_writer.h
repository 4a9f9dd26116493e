#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryFile>
#include <memory>

// The movie formats, by the file name's extension.
enum class MovieFormat { Mp4, WebM, Gif, Mkv };

// The format a movie file's name asks for: .mp4 (H.264), .webm (VP9), .gif
// or .mkv (FFV1, lossless). Throws OrbelinError for any other extension.
MovieFormat MovieFormatOf(const QString& fileName);
// The name the movie is written under: ".mp4" is added to a name without an
// extension.
QString MovieFileName(const QString& chosen);
// The ffmpeg program on PATH. Throws OrbelinError saying which Debian
// package to install when there is none.
QString FfmpegProgram();

// Writes a movie by handing its frames to the ffmpeg program through a pipe.
// The movie goes to a hidden file beside `fileName` and takes that name only
// at Finish(), so a failed or abandoned movie leaves no file behind (and
// any earlier file of that name as it was).
class MovieWriter {
public:
    // Starts ffmpeg; every frame is size's pixels, shown `fps` times a
    // second. Throws OrbelinError.
    MovieWriter(const QString& fileName, QSize size, double fps);
    // Stops ffmpeg and removes the unfinished movie unless Finish() ended it.
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // The next frame, converted to RGB32 of the movie's size if need be.
    void Add(const QImage& frame);
    // Waits for ffmpeg to end the file and gives it its name.
    void Finish();

    int frames() const { return frames_; }

private:
    [[noreturn]] void Fail(const QString& reason);
    void Stop();       // ends ffmpeg at once
    void WriteAll(const char* bytes, qint64 size);

    QString fileName_;
    QSize size_;
    int pid_ = -1;     // ffmpeg, while it runs
    int pipe_ = -1;    // its standard input
    std::unique_ptr<QTemporaryFile> part_;
    QTemporaryFile messages_; // its standard error, for the reason of a failure
    int frames_ = 0;
    bool finished_ = false;
};
