// _localStats and _localSuggestions over any events, embeddings, library,
// hidden tracks and discovery balance, in the stored form of storedvalues.h.
// The suggestions must be exactly those of the plain reading of the rules
// (referenceSuggestions), the statistics within their own bounds.

#include "fuzzapp.h"
#include "storedvalues.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/referencesuggestions.h"

#include <cstddef>
#include <cstdint>

namespace {

ControllerHarness* harness = nullptr;

Json parsed(const std::optional<QByteArray>& text) {
    if (!text)
        return {};
    try {
        return Json::parse(*text);
    } catch (const JsonError&) {
        return {};
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzApp(argc, argv);
    harness = new ControllerHarness;
    harness->start();
    // No store: the statistics stay in memory, so inputs do not pile up writes.
    AppController& c = *harness->controller();
    await(c.store->close());
    c.store.reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto values =
        storedValues(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    AppController& c = *harness->controller();
    // (Named: a range-for over a member of a temporary reads freed memory.)
    const Json library = parsed(values[0]);
    const Json hidden = parsed(values[5]);
    c.tracks.clear();
    for (const Json& item : library.toArray()) {
        try {
            c.tracks.append(Track::fromJson(item));
        } catch (const RecordError&) {
        }
    }
    c.events = ListeningHistory();
    if (values[3]) {
        // Read member by member, the history is the document read whole,
        // and writes it back as the document would be written.
        std::optional<Json> whole;
        try {
            whole = Json::parse(*values[3]);
        } catch (const JsonError&) {
        }
        try {
            const std::optional<ListeningHistory> history = ListeningHistory::parse(*values[3]);
            FUZZ_CHECK(whole && history.has_value() == whole->isObject());
            if (history) {
                FUZZ_CHECK(history->toText() == whole->dump());
                FUZZ_CHECK(history->toJson().dump() == whole->dump());
                c.events = *history;
            }
        } catch (const JsonError&) {
            FUZZ_CHECK(!whole);
        }
    }
    c.embeddings = parsed(values[4]).toObject();
    c.hidden.clear();
    for (const Json& id : hidden.toArray())
        c.hidden.insert(id.toString());
    c.discovery = parsed(values[6]).toDouble();

    try {
        c._localStats();
        const qint64 plays = c.stats[u"plays"].toInt64();
        FUZZ_CHECK(plays <= qint64(c.events.size()));
        FUZZ_CHECK(c.stats[u"unique_tracks"].toInt64() <= plays);
        FUZZ_CHECK(c.stats[u"top_artists"].toArray().size() <= 5);
        FUZZ_CHECK(c.stats[u"daily"].toArray().size() <= c.events.size());
    } catch (const RecordError&) {
        // A damaged event: the statistics keep their previous value.
    }

    try {
        c._localSuggestions();
    } catch (const RecordError&) {
        return 0;
    }
    const QList<Suggestion> expected = referenceSuggestions(c);
    FUZZ_CHECK(c.suggestions.size() == expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(c.suggestions[i].track().id() == expected[i].track().id());
        FUZZ_CHECK(c.suggestions[i].reason() == expected[i].reason());
    }
    return 0;
}
