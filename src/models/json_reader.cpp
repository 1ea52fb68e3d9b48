/*
 * Turns UTF-8 text into Json values in one pass by recursive descent. A single cursor moves
 * through the text: each parse function finds it on the first character of its construct and
 * leaves it just past the last. Members and array elements gather on stacks shared by all nesting
 * levels, and a level takes off what it pushed before it returns. Malformed text throws JsonError
 * from wherever the cursor stands, leaving the stacks as they are, so a parser serves for one text
 * and is then dropped.
 */
#include "models/json.h"
#include "models/json_packed.h"

#include <QHash>
#include <QSet>

#include <charconv>
#include <cstring>
#include <iterator>

namespace {

// Deep enough for any document of ours; shallow enough that hostile input
// cannot exhaust the stack.
constexpr int kMaxDepth = 256;
// Once the table of names is full, names already in it are still shared and new ones get a string
// of their own.
constexpr qsizetype kSharedKeys = 1024;

} // namespace

// Borrows the text: the cursor, its bounds and the keys of `m_keys` point into it, so it must
// outlive the parser.
class JsonParser {
public:
    explicit JsonParser(QByteArrayView text)
        : m_p(text.data())
        , m_begin(text.data())
        , m_end(text.data() + text.size()) {}

    Json parseDocument() {
        skipSpace();
        Json v = parseValue(0);
        skipSpace();
        // One value is the whole document: "1 2" fails here at offset 2.
        if (m_p != m_end)
            fail("unexpected text after the value");
        return v;
    }

    // The outermost object's members one by one, each handed over as soon as
    // it is read; false, with nothing handed over, for a document of another
    // kind.
    bool parseMembers(const Json::MemberSink& member) {
        skipSpace();
        if (m_p == m_end || *m_p != '{') {
            // The value is read and dropped so that bad or empty text throws, and false is left to
            // mean valid JSON of another kind.
            parseDocument();
            return false;
        }
        // Depth 1 is what parseValue(0) would give this object, so the nesting limit falls at the
        // same place as in parseDocument(). The members bypass `m_members` and
        // dropDuplicateKeys().
        readMembers(1, member);
        skipSpace();
        if (m_p != m_end)
            fail("unexpected text after the value");
        return true;
    }

private:
    // The offset counts bytes and is the cursor's place, which can lie beyond the start of the
    // faulty token: an unterminated string is reported at the end of the text.
    [[noreturn]] void fail(const char* what) const {
        throw JsonError(QStringLiteral("invalid JSON at offset %1: %2")
                            .arg(m_p - m_begin)
                            .arg(QLatin1String(what))
                            .toStdString());
    }

    void skipSpace() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // The length is tested first so that memcmp stays within the text. For "truex" the word
    // matches, and the caller then refuses the "x".
    void expectWord(const char* word, std::size_t n) {
        if (std::size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            fail("unknown literal");
        m_p += n;
    }

    // `depth` is the number of arrays and objects around the value. A character that starts no
    // other kind goes to parseNumber(), which reports it if it starts no number either.
    Json parseValue(int depth) {
        if (m_p == m_end)
            fail("unexpected end of text");
        switch (*m_p) {
        case '{':
            return parseObject(depth + 1);
        case '[':
            return parseArray(depth + 1);
        case '"':
            return Json(parseString(false));
        case 't':
            expectWord("true", 4);
            return Json(true);
        case 'f':
            expectWord("false", 5);
            return Json(false);
        case 'n':
            expectWord("null", 4);
            return Json();
        default:
            return parseNumber();
        }
    }

    // The members of the object that starts here, each handed to
    // `member(name, value)` as it is read.
    template <typename Member> void readMembers(int depth, Member&& member) {
        ++m_p; // {
        skipSpace();
        // An empty object must be caught before the loop, which wants a name after the brace and
        // after each comma; that is also why {"a":1,} fails.
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return;
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                fail("expected a member name");
            // The names of the outermost object are ids (of events, of
            // embeddings), each met once; records sit below it.
            QString key = parseString(depth > 1);
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                fail("expected ':'");
            ++m_p;
            skipSpace();
            // The value is read in full before `member` runs, so a nested object has pushed its
            // own members and taken them off again by the time this one is added.
            member(std::move(key), parseValue(depth));
            skipSpace();
            if (m_p == m_end)
                fail("unexpected end of text");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}')
                fail("expected ',' or '}'");
            ++m_p;
            return;
        }
    }

    Json parseObject(int depth) {
        // Tested before going deeper: level 256 is read, level 257 fails.
        if (depth > kMaxDepth)
            fail("nesting too deep");
        // Members gather on a stack shared by every level and move into a
        // list of their exact number at the end: one allocation per object,
        // none of them larger than needed.
        const std::size_t base = m_members.size();
        readMembers(depth, [this](QString&& key, Json&& value) {
            m_members.emplace_back(std::move(key), std::move(value));
        });
        JsonObject object;
        // `base` is an index and not an iterator, because nested objects can grow the stack and
        // move its storage.
        object.m_members.assign(std::make_move_iterator(m_members.begin() + std::ptrdiff_t(base)),
                                std::make_move_iterator(m_members.end()));
        // Drops the moved-from members but keeps the stack's capacity for the next object.
        m_members.resize(base);
        dropDuplicateKeys(object);
        return Json(std::move(object));
    }

    // A repeated name keeps its first place and its last value, as a sequence
    // of inserts would.
    static void dropDuplicateKeys(JsonObject& object) {
        auto& members = object.m_members;
        const std::size_t n = members.size();
        bool duplicates = false;
        // Up to 16 names are compared in pairs, at most 120 comparisons and no allocation; more go
        // through a set, as pairs would grow with the square.
        if (n <= 16) {
            for (std::size_t i = 1; i < n && !duplicates; ++i)
                for (std::size_t j = 0; j < i && !duplicates; ++j)
                    duplicates = members[i].first == members[j].first;
        } else {
            QSet<QString> seen;
            seen.reserve(qsizetype(n));
            for (std::size_t i = 0; i < n && !duplicates; ++i) {
                // A set that did not grow already held the name.
                const auto before = seen.size();
                seen.insert(members[i].first);
                duplicates = seen.size() == before;
            }
        }
        if (!duplicates)
            return;
        // Reached only with a repeated name. For a:1, b:2, a:3, `kept` becomes a:1, b:2, and the
        // second "a" then finds index 0 and overwrites its value, giving a:3, b:2.
        std::vector<JsonObject::Member> kept;
        QHash<QString, std::size_t> at;
        for (auto& m : members) {
            const auto it = at.constFind(m.first);
            if (it == at.cend()) {
                // The name is recorded before the next line moves the member away.
                at.insert(m.first, kept.size());
                kept.push_back(std::move(m));
            } else {
                kept[*it].second = std::move(m.second);
            }
        }
        members = std::move(kept);
    }

    Json parseArray(int depth) {
        if (depth > kMaxDepth)
            fail("nesting too deep");
        ++m_p; // [
        skipSpace();
        // Caught here because the loop expects a value: a bracket there reaches parseNumber() and
        // fails, as it does for [1,].
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return Json(JsonArray());
        }
        // Values gather on stacks shared by every level, as members do.
        // Numbers go to the packed stack while nothing else has come; the
        // first value of another kind moves them over as ordinary values.
        const std::size_t base = m_values.size();
        // Nested arrays push above these marks and cut back to them, so this level's entries stay
        // in one run at the top of each stack.
        const std::size_t numbersBase = m_numbers.size();
        bool packing = true;
        bool anyIntegral = false;
        for (;;) {
            skipSpace();
            Json value = parseValue(depth);
            const auto* n = std::get_if<Json::Number>(&value.m_value);
            // An integer beyond 2^53 ends the packing, since a double alone would bring
            // 9007199254740993 back as 9007199254740992. Numbers that are not integers pack at any
            // size.
            if (packing && n &&
                (!n->integer || (n->i >= -kExactInteger && n->i <= kExactInteger))) {
                m_numbers.push_back({n->d, n->integer});
                anyIntegral = anyIntegral || n->integer;
            } else {
                if (packing) {
                    // In [1, 2.5, "x"] the first two wait in `m_numbers`; "x" moves them to
                    // `m_values` in their order and follows them. From then on this array's values
                    // go straight there.
                    packing = false;
                    for (std::size_t i = numbersBase; i < m_numbers.size(); ++i)
                        m_values.push_back(numberAt(i));
                    m_numbers.resize(numbersBase);
                }
                m_values.push_back(std::move(value));
            }
            skipSpace();
            if (m_p == m_end)
                fail("unexpected end of text");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']')
                fail("expected ',' or ']'");
            ++m_p;
            break;
        }
        // Sixteen or more numbers and nothing else: the packed form.
        if (packing && m_numbers.size() - numbersBase >= kPackAtLeast) {
            auto packed = std::make_shared<Json::Packed>();
            packed->values.reserve(m_numbers.size() - numbersBase);
            for (std::size_t i = numbersBase; i < m_numbers.size(); ++i)
                packed->values.push_back(m_numbers[i].value);
            // Left empty when no value was an integer, which Packed::at() reads as false for each.
            if (anyIntegral) {
                packed->integral.reserve(m_numbers.size() - numbersBase);
                for (std::size_t i = numbersBase; i < m_numbers.size(); ++i)
                    packed->integral.push_back(m_numbers[i].integral);
            }
            m_numbers.resize(numbersBase);
            Json out;
            out.m_value = std::shared_ptr<const Json::Packed>(std::move(packed));
            return out;
        }
        // A short array of numbers is still on `m_numbers`; a mixed one is on `m_values`, its
        // numbers having been taken off when packing ended.
        JsonArray array;
        if (packing) {
            array.reserve(m_numbers.size() - numbersBase);
            for (std::size_t i = numbersBase; i < m_numbers.size(); ++i)
                array.push_back(numberAt(i));
            m_numbers.resize(numbersBase);
        } else {
            array.assign(std::make_move_iterator(m_values.begin() + std::ptrdiff_t(base)),
                         std::make_move_iterator(m_values.end()));
            m_values.resize(base);
        }
        return Json(std::move(array));
    }

    // The cast back is exact, because integers reach `m_numbers` only within 2^53 either way.
    Json numberAt(std::size_t i) const {
        const PackedNumber& p = m_numbers[i];
        Json out;
        out.m_value =
            Json::Number{p.value, p.integral ? static_cast<qint64>(p.value) : 0, p.integral};
        return out;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Four hex digits to one UTF-16 unit: 00e9 gives 14 * 16 + 9 = 233. The cursor moves only once
    // all four are good, so an error points at the first digit.
    char16_t parseHex4() {
        if (m_end - m_p < 4)
            fail("short \\u escape");
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_p[i]);
            if (h < 0)
                fail("bad \\u escape");
            v = v * 16 + h;
        }
        m_p += 4;
        return char16_t(v);
    }

    // `shared`: a member name, kept to be shared with the same name in later
    // records.
    QString parseString(bool shared) {
        ++m_p; // opening quote
        const char* start = m_p;
        // The cast matters where char is signed: bytes of 0x80 and above, parts of multi-byte
        // characters, would otherwise look like control characters.
        while (m_p != m_end && *m_p != '"' && *m_p != '\\' &&
               static_cast<unsigned char>(*m_p) >= 0x20)
            ++m_p;
        if (m_p == m_end)
            fail("unterminated string");
        if (*m_p == '"') {
            QByteArrayView raw(start, m_p - start);
            ++m_p;
            if (!shared)
                return QString::fromUtf8(raw);
            // Records repeat the same few names thousands of times; share them.
            auto it = m_keys.constFind(raw);
            if (it != m_keys.cend())
                return *it;
            // The table's key is a view of the text, while the string is a copy whose buffer later
            // uses of the name share. Names with escapes take the slow path and are not shared.
            QString key = QString::fromUtf8(raw);
            // Records have a few dozen names; a document of many distinct
            // ones gains nothing from a table of them.
            if (m_keys.size() < kSharedKeys)
                m_keys.insert(raw, key);
            return key;
        }
        if (static_cast<unsigned char>(*m_p) < 0x20)
            fail("control character in string");

        // Slow path: the string holds escapes.
        QString out = QString::fromUtf8(QByteArrayView(start, m_p - start));
        // Each turn takes either a run of plain bytes or one escape, until the closing quote.
        while (true) {
            if (m_p == m_end)
                fail("unterminated string");
            const char c = *m_p;
            if (c == '"') {
                ++m_p;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                fail("control character in string");
            if (c != '\\') {
                // Runs end at ASCII bytes only, so converting them one at a time never splits a
                // multi-byte UTF-8 character.
                const char* runStart = m_p;
                while (m_p != m_end && *m_p != '"' && *m_p != '\\' &&
                       static_cast<unsigned char>(*m_p) >= 0x20)
                    ++m_p;
                out += QString::fromUtf8(QByteArrayView(runStart, m_p - runStart));
                continue;
            }
            ++m_p;
            if (m_p == m_end)
                fail("unterminated escape");
            // Steps past the letter first, so that parseHex4() starts on its first digit.
            const char e = *m_p++;
            switch (e) {
            case '"':
                out += QLatin1Char('"');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            case '/':
                out += QLatin1Char('/');
                break;
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'u':
                // Lone surrogates are kept as they are, like other JSON readers do.
                out += QChar(parseHex4());
                break;
            default:
                fail("unknown escape");
            }
        }
    }

    // Where the first significant digit of a valid number literal stands
    // relative to the decimal point: positive for magnitudes of 1 and above.
    static long decimalMagnitude(const char* p, const char* end) {
        // The caller needs only the sign of the result: 1e400 gives 1 + 400 = 401, and 0.001e-400
        // gives -2 - 400 = -402.
        if (*p == '-')
            ++p;
        long magnitude = 0;
        if (*p == '0') {
            ++p;
            if (p != end && *p == '.') {
                ++p;
                while (p != end && *p == '0') {
                    --magnitude;
                    ++p;
                }
            }
        } else {
            while (p != end && *p >= '0' && *p <= '9') {
                ++magnitude;
                ++p;
            }
        }
        // Further digits of the fraction do not shift the first significant one.
        while (p != end && *p != 'e' && *p != 'E')
            ++p;
        if (p != end) {
            ++p;
            // parseNumber() has already made sure that a sign or digit follows the "e", so no end
            // test is needed.
            const bool negative = *p == '-';
            if (*p == '+' || *p == '-')
                ++p;
            long exponent = 0;
            for (; p != end && exponent < 1'000'000'000L; ++p)
                exponent = exponent * 10 + (*p - '0');
            magnitude += negative ? -exponent : exponent;
        }
        return magnitude;
    }

    // Walks the literal by JSON's grammar before converting it, because from_chars is looser and
    // would take leading zeros. For "01" the cursor stops after the 0, and the caller refuses the
    // 1.
    Json parseNumber() {
        const char* start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        if (m_p == m_end)
            fail("bad number");
        if (*m_p == '0') {
            ++m_p;
        } else if (*m_p >= '1' && *m_p <= '9') {
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        } else {
            fail("unexpected character");
        }
        bool integral = true;
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            if (m_p == m_end || *m_p < '0' || *m_p > '9')
                fail("bad fraction");
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || *m_p < '0' || *m_p > '9')
                fail("bad exponent");
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        Json out;
        Json::Number n;
        if (integral) {
            // An integer too large for 64 bits, such as 9223372036854775808, fails here and is
            // read below as a double, with `integer` left false.
            auto [ptr, ec] = std::from_chars(start, m_p, n.i);
            if (ec == std::errc() && ptr == m_p) {
                n.integer = true;
                n.d = static_cast<double>(n.i);
                out.m_value = n;
                return out;
            }
        }
        auto [ptr, ec] = std::from_chars(start, m_p, n.d);
        // from_chars gives this same error for too large and too small and leaves `n.d` untouched,
        // so the literal itself must tell which it was: 1e400 fails, 1e-400 becomes 0.
        if (ec == std::errc::result_out_of_range) {
            // Too small reads as zero; too large has no JSON form (no infinity).
            if (decimalMagnitude(start, m_p) > 0)
                fail("number out of range");
            n.d = 0.0;
        } else if (ec != std::errc() || ptr != m_p) {
            fail("bad number");
        }
        out.m_value = n;
        return out;
    }

    // Arrays of fewer numbers stay ordinary arrays.
    static constexpr std::size_t kPackAtLeast = 16;
    // The integers a double holds exactly: up to 2^53.
    static constexpr qint64 kExactInteger = qint64(1) << 53;
    // A number waiting to be packed, with whether it was written as an integer, so that 1 and 1.0
    // stay distinct.
    struct PackedNumber {
        double value;
        bool integral;
    };

    const char* m_p;
    const char* m_begin;
    const char* m_end;
    QHash<QByteArrayView, QString> m_keys;
    // The three stacks hold entries of the arrays and objects still open, innermost on top; each
    // level removes only what lies above its own base.
    std::vector<JsonObject::Member> m_members;
    std::vector<Json> m_values;
    std::vector<PackedNumber> m_numbers;
};

// Strings in the result are copies, so the text may go once this returns.
Json Json::parse(QByteArrayView text) {
    return JsonParser(text).parseDocument();
}

// What `member` receives owns its text as well and may be kept. An exception thrown by `member`
// ends the reading and reaches the caller.
bool Json::parseMembers(QByteArrayView text, const MemberSink& member) {
    return JsonParser(text).parseMembers(member);
}
