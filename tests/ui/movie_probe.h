#pragma once
// Programs run for a test, and what ffprobe and ffmpeg find in a movie.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <map>

inline QImage Pixels(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

struct Finished {
    int status = -1;
    QByteArray out, err;
};

inline Finished Run(const QString& program, const QStringList& arguments, const QString& path = {}) {
    QProcess process;
    if (!path.isNull()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), path);
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    Finished done;
    if (!process.waitForFinished(120000)) return done;
    done.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    done.out = process.readAllStandardOutput();
    done.err = process.readAllStandardError();
    return done;
}

// What ffprobe says of a movie's video stream and format, by entry name
// (nb_read_frames, width, duration), all in one run of it.
inline std::map<QString, double> Probe(const QString& movie) {
    const Finished probe = Run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                "stream=nb_read_frames,width:format=duration", "-of", "default=noprint_wrappers=1", movie});
    std::map<QString, double> entries;
    if (probe.status != 0) return entries;
    for (const QByteArray& line : probe.out.trimmed().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0) entries[QString::fromUtf8(line.left(equals))] = line.mid(equals + 1).toDouble();
    }
    return entries;
}

// Every frame of a movie, as ffmpeg decodes it, in one run of it.
inline QList<QImage> DecodedFrames(const QString& movie, const QString& folder) {
    const Finished decode = Run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", movie, "-vsync", "0",
                                                           "-start_number", "0", folder + QStringLiteral("/decoded-%d.png")});
    QList<QImage> frames;
    if (decode.status != 0) return frames;
    for (int n = 0;; ++n) {
        const QString png = folder + QStringLiteral("/decoded-%1.png").arg(n);
        if (!QFileInfo::exists(png)) break;
        frames.append(Pixels(QImage(png)));
        QFile::remove(png);
    }
    return frames;
}

// The mean difference of two pictures' channels, 0..255.
inline double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

