#pragma once

#include <QString>

// Writes a 16-bit PCM WAV file holding a sine tone of the given length.
// Returns false when the file cannot be written.
bool writeSineWav(const QString& path, double seconds, int sampleRate = 44100, int channels = 1,
                  double frequency = 440.0);

// The bytes of such a file, for serving over HTTP.
QByteArray sineWav(double seconds, int sampleRate = 44100, int channels = 1,
                   double frequency = 440.0);
