#pragma once

#include "models/records.h"

#include <QList>

// A library track whose every field varies with i, optional fields included
// (absent for every third track), so round trips cover both forms.
Track sampleTrack(int i);
QList<Track> sampleLibrary(int count);
