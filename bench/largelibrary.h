#pragma once

#include "controller/appcontroller.h"

// The large library the benchmarks run on, the same for a given seed:
// 5,000 tracks (500 liked), 200 playlists, 50,000 listening events and
// 2,000 embeddings of 512 values.
void fillLargeLibrary(AppController& c, quint32 seed = 42);

// Writes the controller's library into its open store, as the player keeps it.
QCoro::Task<> saveLibrary(AppController& c);
