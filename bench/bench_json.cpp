// Our JSON reader and writer against nlohmann's ordered_json and simdjson on
// the large library's stored text, and the listening history's time and id
// readers against Qt's, all candidates in the same rounds (the order turned
// each round). Times are medians with min–max over the rounds. Each round of
// a JSON candidate runs in a process of its own (a fork), so that each starts
// from the same heap; its memory is the growth of the resident peak above
// what it started with.
//
//   TAVUNE_AUDIO_OUTPUT=null bench_json [rounds] [json|history]
//
// simdjson reads into a document of its own, read-only and tied to its
// buffers; the player's code reads, builds and writes Json, so its row that
// counts is the one that turns the document into Json. It has no writer.
#include "audio/mpvplayer.h"
#include "audio/tavuneaudio.h"
#include "controller/appcontroller.h"
#include "largelibrary.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QTemporaryDir>
#include <QUuid>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The keys the player stores its library under, in the order it writes them.
const char* const kDocuments[] = {"tracks", "mixes", "events", "embeddings", "stats"};

struct Document {
    QString key;
    QByteArray text; // with simdjson's padding allocated behind its end
};

// The stored text of the large library, read back from a store it was saved in.
std::vector<Document> storedLibrary() {
    QTemporaryDir dir;
    MpvPlayer player;
    TavuneAudio audio(&player);
    Platform platform{nullptr,    std::make_shared<Preferences>(dir.filePath("p.ini")),
                      dir.path(), dir.path(),
                      {},         {}};
    AppController c(&audio, platform);
    c.ticker.stop();
    c.store = LocalStore::open(dir.path());
    fillLargeLibrary(c);
    await(saveLibrary(c));
    std::vector<Document> out;
    for (const char* key : kDocuments) {
        const auto copy = [](QByteArrayView text) {
            QByteArray padded;
            padded.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
            padded.append(text);
            return padded;
        };
        std::optional<QByteArray> text =
            await(c.store->readParsedAside(QString::fromLatin1(key), copy));
        out.push_back({QString::fromLatin1(key), text.value_or(QByteArray())});
    }
    await(c.store->close());
    return out;
}

// --------------------------------------------------------------- candidates

// What a candidate read, held until it is written or dropped.
using Tree = std::shared_ptr<void>;

struct Candidate {
    const char* name;
    std::function<Tree(const Document&)> read;
    // Null for a candidate that cannot write what it read.
    std::function<QByteArray(const Tree&)> write;
    // A writer only: it reads with our reader.
    bool readsWithOurs = false;
};

// simdjson's document as the player's code would need it: Json, the names
// shared as our reader shares them. (Arrays of numbers stay unpacked: Json
// packs only what its own reader reads.)
class FromSimdjson {
public:
    Json convert(simdjson::dom::element e) {
        using simdjson::dom::element_type;
        switch (e.type()) {
        case element_type::ARRAY: {
            const simdjson::dom::array items = e.get_array();
            JsonArray out;
            out.reserve(items.size());
            for (simdjson::dom::element item : items)
                out.push_back(convert(item));
            return Json(std::move(out));
        }
        case element_type::OBJECT: {
            const simdjson::dom::object members = e.get_object();
            JsonObject out;
            out.reserve(members.size());
            for (const simdjson::dom::key_value_pair m : members)
                out.append(name(m.key), convert(m.value));
            return Json(std::move(out));
        }
        case element_type::INT64:
            return Json(qint64(e.get_int64()));
        case element_type::UINT64:
            return Json(double(e.get_uint64().value()));
        case element_type::DOUBLE:
            return Json(e.get_double().value());
        case element_type::STRING: {
            const std::string_view s = e.get_string();
            return Json(QString::fromUtf8(s.data(), qsizetype(s.size())));
        }
        case element_type::BOOL:
            return Json(e.get_bool().value());
        case element_type::NULL_VALUE:
            return Json();
        }
        return Json();
    }

private:
    QString name(std::string_view key) {
        const QByteArray bytes = QByteArray::fromRawData(key.data(), qsizetype(key.size()));
        const auto it = m_names.constFind(bytes);
        if (it != m_names.cend())
            return *it;
        QString made = QString::fromUtf8(bytes);
        if (m_names.size() < 1024)
            m_names.insert(QByteArray(bytes), made);
        return made;
    }

    QHash<QByteArray, QString> m_names;
};

// Our Json as nlohmann's, for its writer. (Its objects are lists of members:
// appending to the list leaves out the look-up of each name. A packed array
// is unpacked on the way, once.)
nlohmann::ordered_json toNlohmann(const Json& v) {
    switch (v.type()) {
    case Json::Type::Null:
        return nullptr;
    case Json::Type::Bool:
        return v.toBool();
    case Json::Type::Number:
        return v.isInteger() ? nlohmann::ordered_json(v.toInt64())
                             : nlohmann::ordered_json(v.toDouble());
    case Json::Type::String:
        return v.toString().toStdString();
    case Json::Type::Array: {
        auto out = nlohmann::ordered_json::array();
        auto& items = out.get_ref<nlohmann::ordered_json::array_t&>();
        items.reserve(v.toArray().size());
        for (const Json& item : v.toArray())
            items.push_back(toNlohmann(item));
        return out;
    }
    case Json::Type::Object: {
        auto out = nlohmann::ordered_json::object();
        auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();
        members.reserve(v.toObject().size());
        for (const auto& [name, value] : v.toObject())
            members.emplace_back(name.toStdString(), toNlohmann(value));
        return out;
    }
    }
    return nullptr;
}

QByteArray nlohmannText(const nlohmann::ordered_json& v) {
    const std::string s = v.dump();
    return QByteArray(s.data(), qsizetype(s.size()));
}

struct SimdjsonTree {
    simdjson::dom::parser parser;
    simdjson::dom::document document;
    simdjson::dom::element root;
};

simdjson::dom::element simdjsonRead(SimdjsonTree& tree, const Document& d) {
    // The text has its padding allocated: simdjson reads it in place.
    return tree.parser.parse_into_document(tree.document, d.text.constData(),
                                           std::size_t(d.text.size()), false);
}

std::vector<Candidate> jsonCandidates() {
    std::vector<Candidate> out;
    out.push_back(
        {"ours",
         [](const Document& d) -> Tree { return std::make_shared<Json>(Json::parse(d.text)); },
         [](const Tree& t) { return static_cast<const Json*>(t.get())->dump(); }});
    out.push_back({"nlohmann ordered_json",
                   [](const Document& d) -> Tree {
                       return std::make_shared<nlohmann::ordered_json>(
                           nlohmann::ordered_json::parse(d.text.cbegin(), d.text.cend()));
                   },
                   [](const Tree& t) {
                       return nlohmannText(*static_cast<const nlohmann::ordered_json*>(t.get()));
                   }});
    out.push_back(
        {"nlohmann ordered_json writing our Json",
         [](const Document& d) -> Tree { return std::make_shared<Json>(Json::parse(d.text)); },
         [](const Tree& t) { return nlohmannText(toNlohmann(*static_cast<const Json*>(t.get()))); },
         true});
    // Not a fair match (its objects sort their names, so it cannot write the
    // stored text back as it was): nlohmann without the cost of keeping order.
    out.push_back({"nlohmann json (sorted)",
                   [](const Document& d) -> Tree {
                       return std::make_shared<nlohmann::json>(
                           nlohmann::json::parse(d.text.cbegin(), d.text.cend()));
                   },
                   [](const Tree& t) {
                       const std::string s = static_cast<const nlohmann::json*>(t.get())->dump();
                       return QByteArray(s.data(), qsizetype(s.size()));
                   }});
    out.push_back({"simdjson DOM",
                   [](const Document& d) -> Tree {
                       auto tree = std::make_shared<SimdjsonTree>();
                       tree->root = simdjsonRead(*tree, d);
                       return tree;
                   },
                   nullptr});
    out.push_back({"simdjson DOM to Json",
                   [](const Document& d) -> Tree {
                       // The document goes as soon as Json is made, as it would in use.
                       SimdjsonTree tree;
                       return std::make_shared<Json>(FromSimdjson().convert(simdjsonRead(tree, d)));
                   },
                   nullptr});
    return out;
}

// ------------------------------------------------------------- measurement

struct Figures {
    std::vector<double> values;

    void add(double v) { values.push_back(v); }
    [[nodiscard]] double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    [[nodiscard]] QByteArray text(int decimals = 1) const {
        if (values.empty())
            return "—";
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        return QByteArray::number(median(), 'f', decimals) + " (" +
               QByteArray::number(*lo, 'f', decimals) + "–" +
               QByteArray::number(*hi, 'f', decimals) + ")";
    }
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), read without Qt: it
// runs in a forked child.
long statusKb(const char* field) {
    char buffer[8192];
    const int fd = ::open("/proc/self/status", O_RDONLY);
    if (fd < 0)
        return -1;
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    buffer[n] = 0;
    const std::size_t length = std::strlen(field);
    for (const char* line = buffer; line && *line; line = std::strchr(line, '\n')) {
        if (*line == '\n')
            ++line;
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            return std::atol(line + length + 1);
    }
    return -1;
}

// Lets VmHWM start again from the current resident size, after giving back
// what the allocator holds free, and gives that size.
long resetPeak() {
    malloc_trim(0);
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
        ::close(fd);
    }
    return statusKb("VmRSS");
}

// What one round of a candidate gives: times in ms, peaks in kB.
struct Round {
    double readMsOf[std::size(kDocuments)] = {};
    double writeMs = 0;
    long readPeakKb = 0;
    long writePeakKb = 0;
    bool sameText = true;
};

// One round of a candidate, in a child process so that each starts from the
// same heap: the whole library read and held, as the player holds it, then
// written back document by document.
Round runRound(const Candidate& c, const std::vector<Document>& library,
               const std::vector<QByteArray>& ours) {
    int fds[2];
    if (::pipe(fds) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        Round r;
        long before = resetPeak();
        std::vector<Tree> held;
        for (std::size_t d = 0; d < library.size(); ++d) {
            const Clock::time_point start = Clock::now();
            held.push_back(c.read(library[d]));
            r.readMsOf[d] = millisecondsSince(start);
        }
        r.readPeakKb = statusKb("VmHWM") - before;
        if (c.write) {
            before = resetPeak();
            for (std::size_t d = 0; d < library.size(); ++d) {
                const Clock::time_point start = Clock::now();
                const QByteArray written = c.write(held[d]);
                r.writeMs += millisecondsSince(start);
                if (r.sameText && written != ours[d]) {
                    r.sameText = false;
                    const auto at = std::mismatch(written.begin(), written.end(), ours[d].begin(),
                                                  ours[d].end());
                    const qsizetype from = std::max<qsizetype>(0, at.first - written.begin() - 30);
                    std::fprintf(stderr, "%s writes %s otherwise: %s\n    instead of %s\n", c.name,
                                 qPrintable(library[d].key), written.mid(from, 60).constData(),
                                 ours[d].mid(from, 60).constData());
                }
            }
            r.writePeakKb = statusKb("VmHWM") - before;
        }
        [[maybe_unused]] const ssize_t written = ::write(fds[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(fds[1]);
    Round r;
    const bool got = ::read(fds[0], &r, sizeof r) == sizeof r;
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    if (!got) {
        std::fprintf(stderr, "%s: the round failed\n", c.name);
        std::abort();
    }
    return r;
}

struct JsonResult {
    Figures readMs, writeMs, readPeakMb, writePeakMb;
    std::vector<Figures> readMsOf; // by document
    bool sameText = true;
};

void benchJson(const std::vector<Document>& library, int rounds) {
    const std::vector<Candidate> candidates = jsonCandidates();
    std::vector<JsonResult> results(candidates.size());
    for (JsonResult& r : results)
        r.readMsOf.resize(library.size());
    // What our writer gives, for a check that the others write the same text.
    std::vector<QByteArray> ours;
    for (const Document& d : library)
        ours.push_back(Json::parse(d.text).dump());

    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const std::size_t i = (k + std::size_t(round)) % candidates.size();
            const Candidate& c = candidates[i];
            const Round one = runRound(c, library, ours);
            JsonResult& r = results[i];
            double readMs = 0;
            for (std::size_t d = 0; d < library.size(); ++d) {
                r.readMsOf[d].add(one.readMsOf[d]);
                readMs += one.readMsOf[d];
            }
            r.readMs.add(readMs);
            r.readPeakMb.add(double(one.readPeakKb) / 1024);
            if (c.write) {
                r.writeMs.add(one.writeMs);
                r.writePeakMb.add(double(one.writePeakKb) / 1024);
                r.sameText = r.sameText && one.sameText;
            }
            std::fprintf(stderr, "json round %d: %s read %.0f ms, write %.0f ms\n", round + 1,
                         c.name, readMs, one.writeMs);
        }
    }

    qsizetype bytes = 0;
    for (const Document& d : library)
        bytes += d.text.size();
    std::printf("\nJSON, the large library's stored text: %.1f MB in %zu documents, %d rounds\n"
                "medians (min–max)\n\n",
                double(bytes) / 1e6, library.size(), rounds);
    std::printf("| candidate | read ms | write ms | peak MB reading and holding | peak MB "
                "writing | writes our text |\n|---|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const JsonResult& r = results[i];
        const bool ourRead = candidates[i].readsWithOurs;
        std::printf("| %s | %s | %s | %s | %s | %s |\n", candidates[i].name,
                    ourRead ? "(ours)" : r.readMs.text().constData(), r.writeMs.text().constData(),
                    ourRead ? "(ours)" : r.readPeakMb.text().constData(),
                    r.writePeakMb.text().constData(),
                    candidates[i].write ? (r.sameText ? "yes" : "no") : "—");
    }
    // The machine's speed drifts between rounds; each candidate against ours
    // in the same round holds better.
    const auto against = [](const Figures& theirs, const Figures& ours) {
        Figures ratio;
        for (std::size_t k = 0; k < theirs.values.size() && k < ours.values.size(); ++k)
            ratio.add(theirs.values[k] / ours.values[k]);
        return ratio.text(2);
    };
    std::printf("\ntimes against ours in the same round:\n\n| candidate | read | write |\n"
                "|---|---|---|\n");
    for (std::size_t i = 1; i < candidates.size(); ++i)
        std::printf("| %s | %s | %s |\n", candidates[i].name,
                    candidates[i].readsWithOurs
                        ? "(ours)"
                        : against(results[i].readMs, results[0].readMs).constData(),
                    against(results[i].writeMs, results[0].writeMs).constData());
    std::printf("\nread ms by document:\n\n| candidate |");
    for (const Document& d : library)
        std::printf(" %s (%.1f MB) |", qPrintable(d.key), double(d.text.size()) / 1e6);
    std::printf("\n|---|");
    for (std::size_t d = 0; d < library.size(); ++d)
        std::printf("---|");
    std::printf("\n");
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].readsWithOurs)
            continue;
        std::printf("| %s |", candidates[i].name);
        for (const Figures& f : results[i].readMsOf)
            std::printf(" %s |", f.text(2).constData());
        std::printf("\n");
    }
}

// ------------------------------------------------------ history's readers

struct TextReader {
    const char* name;
    // A number from what one text reads as, summed over the texts so that
    // nothing is left out.
    std::function<qint64(const QString&)> read;
};

void benchTextReaders(const char* what, const QStringList& texts,
                      const std::vector<TextReader>& readers, int rounds) {
    std::vector<Figures> nsPerText(readers.size());
    std::vector<qint64> sums(readers.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < readers.size(); ++k) {
            const std::size_t i = (k + std::size_t(round)) % readers.size();
            const Clock::time_point start = Clock::now();
            qint64 sum = 0;
            for (const QString& text : texts)
                sum += readers[i].read(text);
            sums[i] = sum;
            nsPerText[i].add(millisecondsSince(start) * 1e6 / double(texts.size()));
        }
    }
    std::printf("\n%s, %lld texts, %d rounds: ns a text and against the first in the same "
                "round, medians (min–max)\n\n",
                what, static_cast<long long>(texts.size()), rounds);
    for (std::size_t i = 0; i < readers.size(); ++i) {
        Figures ratio;
        for (std::size_t k = 0; k < nsPerText[i].values.size(); ++k)
            ratio.add(nsPerText[i].values[k] / nsPerText[0].values[k]);
        std::printf("  %-48s %-24s ×%-20s (sum %lld)\n", readers[i].name,
                    nsPerText[i].text().constData(), ratio.text(2).constData(),
                    static_cast<long long>(sums[i]));
    }
}

// The hand-written reader of the player's ids that QUuid replaced, kept for
// the figures that decided it.
std::optional<ListeningEvent::Uuid> handWrittenUuid(QStringView text) {
    static constexpr std::array<int, 4> kDashes = {8, 13, 18, 23};
    if (text.size() != 36)
        return std::nullopt;
    ListeningEvent::Uuid bytes{};
    std::size_t nibble = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (std::find(kDashes.begin(), kDashes.end(), i) != kDashes.end()) {
            if (c != u'-')
                return std::nullopt;
            continue;
        }
        int value = 0;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (c >= u'a' && c <= u'f')
            value = c - u'a' + 10;
        else
            return std::nullopt;
        bytes[nibble / 2] = uchar(bytes[nibble / 2] | (nibble % 2 ? value : value << 4));
        ++nibble;
    }
    return bytes;
}

void benchHistoryReaders(const Document& events, int rounds) {
    QStringList times;
    QStringList ids;
    const Json history = Json::parse(events.text);
    for (const auto& [id, event] : history.toObject()) {
        ids.append(id);
        times.append(event[u"played_at"].toString());
    }
    benchTextReaders("Times of listening events", times,
                     {{"ours (ListeningEvent::parseTime)",
                       [](const QString& t) { return ListeningEvent::parseTime(t).value_or(0); }},
                      {"QDateTime::fromString(ISODateWithMs)",
                       [](const QString& t) {
                           return QDateTime::fromString(t, Qt::ISODateWithMs).toMSecsSinceEpoch();
                       }}},
                     rounds);
    // The first byte of each, as a check that all read the same.
    benchTextReaders(
        "Ids of listening events", ids,
        {{"hand-written, replaced",
          [](const QString& t) -> qint64 {
              return handWrittenUuid(t).value_or(ListeningEvent::Uuid{})[0];
          }},
         {"ListeningEvent::parseUuid (QUuid and the form)",
          [](const QString& t) -> qint64 {
              return ListeningEvent::parseUuid(t).value_or(ListeningEvent::Uuid{})[0];
          }},
         {"QUuid::fromString alone",
          [](const QString& t) -> qint64 { return QUuid::fromString(t).data1 >> 24; }}},
        rounds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const std::vector<Document> library = storedLibrary();
    if (only.isEmpty() || only == "json")
        benchJson(library, rounds);
    if (!only.isEmpty() && only != "history")
        return 0;
    const auto events = std::find_if(library.begin(), library.end(),
                                     [](const Document& d) { return d.key == u"events"; });
    benchHistoryReaders(*events, rounds * 3);
    return 0;
}
