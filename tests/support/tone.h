#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

// A sine tone as 16-bit mono samples, and what the engine's pcm output
// (TAVUNE_AUDIO_OUTPUT=pcm with TAVUNE_AUDIO_FILE) made of it.
struct Tone {
    int sampleRate = 44100;
    double frequency = 441.0;
    double amplitude = 0.5; // of full scale
    qint64 firstSample = 0; // where in the tone the samples start: the phase goes on
    qint64 samples = 44100;

    [[nodiscard]] QVector<qint16> render() const;
};

// Writes the tone as a FLAC file (uncompressed frames) with these Vorbis
// comments, e.g. {"REPLAYGAIN_TRACK_GAIN", "-3.00 dB"}. Returns false when
// the file cannot be written.
bool writeToneFlac(const QString& path, const Tone& tone,
                   const QList<QPair<QString, QString>>& tags = {});

// The bare 16-bit samples of a pcm output file.
QVector<qint16> readPcm(const QString& path);

// Root mean square of samples [from, to), in decibels of full scale.
double levelDb(const QVector<qint16>& pcm, qsizetype from, qsizetype to);

// Where `expected` first appears in `pcm` at or after `from`, sample for
// sample (within a rounding step), looking no further than `within` samples.
std::optional<qsizetype> findRun(const QVector<qint16>& pcm, const QVector<qint16>& expected,
                                 qsizetype from, qsizetype within);
