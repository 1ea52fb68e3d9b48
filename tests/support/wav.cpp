/*
 * Builds 16-bit PCM WAV bytes in memory: a 44-byte header, then sine samples with the same value
 * on each channel. sineWav does the work, and writeSineWav opens the target before calling it, so
 * a path that cannot be opened costs no synthesis.
 */
#include "support/wav.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

void appendLe32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void appendLe16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

QByteArray sineWav(double seconds, int sampleRate, int channels, double frequency) {
    const auto frames = static_cast<quint32>(std::llround(seconds * sampleRate));
    // Two bytes per sample: one mono second at 44100 Hz gives 88200 data bytes. The RIFF size is
    // then 88236, because it leaves out the first 8 bytes of the 44-byte header.
    const quint32 dataBytes = frames * static_cast<quint32>(channels) * 2;
    QByteArray out;
    out.reserve(44 + static_cast<qsizetype>(dataBytes));
    out.append("RIFF");
    appendLe32(out, 36 + dataBytes);
    out.append("WAVE");
    out.append("fmt ");
    appendLe32(out, 16);
    appendLe16(out, 1); // PCM
    appendLe16(out, static_cast<quint16>(channels));
    appendLe32(out, static_cast<quint32>(sampleRate));
    appendLe32(out, static_cast<quint32>(sampleRate * channels * 2));
    appendLe16(out, static_cast<quint16>(channels * 2));
    appendLe16(out, 16);
    out.append("data");
    appendLe32(out, dataBytes);
    for (quint32 i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // A peak of 8000 stays well inside the qint16 limit of 32767, so the cast loses nothing.
        const auto sample = static_cast<qint16>(
            std::lround(8000.0 * std::sin(2 * std::numbers::pi * frequency * t)));
        for (int c = 0; c < channels; ++c)
            appendLe16(out, static_cast<quint16>(sample));
    }
    return out;
}

bool writeSineWav(const QString& path, double seconds, int sampleRate, int channels,
                  double frequency) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = sineWav(seconds, sampleRate, channels, frequency);
    // A short write counts as failure.
    return file.write(bytes) == bytes.size();
}
