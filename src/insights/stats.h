#pragma once

#include "models/history.h"
#include "models/json.h"
#include "models/records.h"

#include <QList>

// Figures over the listener's own data: plain functions of their arguments,
// so they may run on a worker thread over copies.
namespace insights {

// The statistics of a listening history over a library, in the shape the
// server's statistics take. Throws RecordError on a damaged event.
JsonObject statsOf(const QList<Track>& tracks, const ListeningHistory& events);

} // namespace insights
