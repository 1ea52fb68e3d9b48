#pragma once

#include "models/history.h"
#include "models/json.h"
#include "models/records.h"

#include <QList>
#include <QSet>
#include <QString>

namespace insights {

// The local ranking of suggestions over a library, its listening history,
// the tracks' embeddings (by track id), the hidden track ids and the
// discovery share (0..1). A plain function of its arguments, so it may run
// on a worker thread over copies. Throws RecordError on a damaged value.
QList<Suggestion> rankLocally(const QList<Track>& tracks, const ListeningHistory& events,
                              const JsonObject& embeddings, const QSet<QString>& hidden,
                              double discovery);

} // namespace insights
