// Records from any JSON text: the reader, the writer and the records'
// conversions, as server answers and the store's values reach them.

#include "fuzzapp.h"
#include "models/json.h"
#include "models/records.h"

#include <cstddef>
#include <cstdint>

namespace {

void convert(const Json& value) {
    try {
        const Track track = Track::fromJson(value);
        // What the store writes must read back as the same track.
        const QByteArray written = track.toJson().dump();
        FUZZ_CHECK(Track::fromJson(Json::parse(written)).toJson().dump() == written);
    } catch (const RecordError&) {
    }
    try {
        const Mix mix = Mix::fromJson(value);
        const QByteArray written = mix.toJson().dump();
        FUZZ_CHECK(Mix::fromJson(Json::parse(written)).toJson().dump() == written);
    } catch (const RecordError&) {
    }
    try {
        (void)ExternalTrack::fromJson(value);
    } catch (const RecordError&) {
    }
    try {
        (void)Suggestion::fromJson(value);
    } catch (const RecordError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Json value;
    try {
        value = Json::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const JsonError&) {
        return 0;
    }
    // Whatever the reader accepts, the writer writes, and reading that again
    // changes nothing.
    const QByteArray text = value.dump();
    FUZZ_CHECK(Json::parse(text).dump() == text);

    convert(value);
    // Answers carry records in lists.
    for (const Json& item : value.toArray())
        convert(item);
    return 0;
}
