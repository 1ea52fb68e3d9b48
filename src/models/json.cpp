#include "models/json.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

const Json kNull;
const QString kEmptyString;
const JsonArray kEmptyArray;
const JsonObject kEmptyObject;

// Deep enough for any document of ours; shallow enough that hostile input
// cannot exhaust the stack.
constexpr int kMaxDepth = 256;

} // namespace

const char* jsonTypeName(Json::Type type) {
    switch (type) {
    case Json::Type::Null:
        return "null";
    case Json::Type::Bool:
        return "a bool";
    case Json::Type::Number:
        return "a number";
    case Json::Type::String:
        return "a string";
    case Json::Type::Array:
        return "an array";
    case Json::Type::Object:
        return "an object";
    }
    return "unknown";
}

// ---------------------------------------------------------------- JsonObject

JsonObject::JsonObject(std::initializer_list<Member> members) {
    m_members.reserve(members.size());
    for (const auto& m : members)
        insert(m.first, m.second);
}

void JsonObject::insert(const QString& key, Json value) {
    for (auto& m : m_members) {
        if (m.first == key) {
            m.second = std::move(value);
            return;
        }
    }
    m_members.emplace_back(key, std::move(value));
}

void JsonObject::append(QString key, Json value) {
    m_members.emplace_back(std::move(key), std::move(value));
}

const Json* JsonObject::find(QStringView key) const {
    for (const auto& m : m_members) {
        if (m.first == key)
            return &m.second;
    }
    return nullptr;
}

const Json& JsonObject::operator[](QStringView key) const {
    const Json* v = find(key);
    return v ? *v : kNull;
}

// ---------------------------------------------------------------------- Json

Json::Json(double d) {
    Number n{d, 0, false};
    m_value = n;
}

bool Json::isInteger() const {
    const auto* n = std::get_if<Number>(&m_value);
    return n && n->integer;
}

bool Json::toBool() const {
    const auto* b = std::get_if<bool>(&m_value);
    return b && *b;
}

double Json::toDouble() const {
    const auto* n = std::get_if<Number>(&m_value);
    return n ? n->d : 0.0;
}

qint64 Json::toInt64() const {
    const auto* n = std::get_if<Number>(&m_value);
    if (!n)
        return 0;
    if (n->integer)
        return n->i;
    const double t = std::trunc(n->d);
    if (std::isnan(t))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (t >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (t < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(t);
}

const QString& Json::toString() const {
    const auto* s = std::get_if<QString>(&m_value);
    return s ? *s : kEmptyString;
}

const JsonArray& Json::toArray() const {
    const auto* a = std::get_if<std::shared_ptr<const JsonArray>>(&m_value);
    return a ? **a : kEmptyArray;
}

const JsonObject& Json::toObject() const {
    const auto* o = std::get_if<std::shared_ptr<const JsonObject>>(&m_value);
    return o ? **o : kEmptyObject;
}

const Json& Json::operator[](QStringView key) const {
    const auto* o = std::get_if<std::shared_ptr<const JsonObject>>(&m_value);
    if (!o)
        return kNull;
    const Json* v = (*o)->find(key);
    return v ? *v : kNull;
}

// -------------------------------------------------------------------- parser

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
        if (m_p != m_end)
            fail("unexpected text after the value");
        return v;
    }

private:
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

    void expectWord(const char* word, std::size_t n) {
        if (std::size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            fail("unknown literal");
        m_p += n;
    }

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

    Json parseObject(int depth) {
        if (depth > kMaxDepth)
            fail("nesting too deep");
        ++m_p; // {
        JsonObject object;
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return Json(std::move(object));
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                fail("expected a member name");
            QString key = parseString(true);
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                fail("expected ':'");
            ++m_p;
            skipSpace();
            object.m_members.emplace_back(std::move(key), parseValue(depth));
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
            break;
        }
        dropDuplicateKeys(object);
        return Json(std::move(object));
    }

    // A repeated name keeps its first place and its last value, as a sequence
    // of inserts would.
    static void dropDuplicateKeys(JsonObject& object) {
        auto& members = object.m_members;
        const std::size_t n = members.size();
        bool duplicates = false;
        if (n <= 16) {
            for (std::size_t i = 1; i < n && !duplicates; ++i)
                for (std::size_t j = 0; j < i && !duplicates; ++j)
                    duplicates = members[i].first == members[j].first;
        } else {
            QSet<QString> seen;
            seen.reserve(qsizetype(n));
            for (std::size_t i = 0; i < n && !duplicates; ++i) {
                const auto before = seen.size();
                seen.insert(members[i].first);
                duplicates = seen.size() == before;
            }
        }
        if (!duplicates)
            return;
        std::vector<JsonObject::Member> kept;
        QHash<QString, std::size_t> at;
        for (auto& m : members) {
            const auto it = at.constFind(m.first);
            if (it == at.cend()) {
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
        JsonArray array;
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return Json(std::move(array));
        }
        for (;;) {
            skipSpace();
            array.push_back(parseValue(depth));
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
        return Json(std::move(array));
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

    QString parseString(bool isKey) {
        ++m_p; // opening quote
        const char* start = m_p;
        while (m_p != m_end && *m_p != '"' && *m_p != '\\' &&
               static_cast<unsigned char>(*m_p) >= 0x20)
            ++m_p;
        if (m_p == m_end)
            fail("unterminated string");
        if (*m_p == '"') {
            QByteArrayView raw(start, m_p - start);
            ++m_p;
            if (!isKey)
                return QString::fromUtf8(raw);
            // Records repeat the same few names thousands of times; share them.
            auto it = m_keys.constFind(raw);
            if (it != m_keys.cend())
                return *it;
            QString key = QString::fromUtf8(raw);
            m_keys.insert(raw, key);
            return key;
        }
        if (static_cast<unsigned char>(*m_p) < 0x20)
            fail("control character in string");

        // Slow path: the string holds escapes.
        QString out = QString::fromUtf8(QByteArrayView(start, m_p - start));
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
        while (p != end && *p != 'e' && *p != 'E')
            ++p;
        if (p != end) {
            ++p;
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
            auto [ptr, ec] = std::from_chars(start, m_p, n.i);
            if (ec == std::errc() && ptr == m_p) {
                n.integer = true;
                n.d = static_cast<double>(n.i);
                out.m_value = n;
                return out;
            }
        }
        auto [ptr, ec] = std::from_chars(start, m_p, n.d);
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

    const char* m_p;
    const char* m_begin;
    const char* m_end;
    QHash<QByteArrayView, QString> m_keys;
};

Json Json::parse(QByteArrayView text) {
    return JsonParser(text).parseDocument();
}

// -------------------------------------------------------------------- writer

namespace {

void writeString(QByteArray& out, const QString& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = s.toUtf8();
    out.append('"');
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    const char* run = p;
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(esc, 6);
        }
        }
    }
    out.append(run, end - run);
    out.append('"');
}

} // namespace

void Json::dumpTo(QByteArray& out) const {
    switch (type()) {
    case Type::Null:
        out.append("null", 4);
        return;
    case Type::Bool:
        if (std::get<bool>(m_value))
            out.append("true", 4);
        else
            out.append("false", 5);
        return;
    case Type::Number: {
        const auto& n = std::get<Number>(m_value);
        char buf[32];
        if (n.integer) {
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n.i);
            out.append(buf, end - buf);
            return;
        }
        if (!std::isfinite(n.d))
            throw JsonError("NaN and infinity cannot be written as JSON");
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n.d);
        out.append(buf, end - buf);
        // Keep floating-point values recognisable as such: 200.0, not 200.
        if (std::find_if(buf, end, [](char c) { return c == '.' || c == 'e'; }) == end)
            out.append(".0", 2);
        return;
    }
    case Type::String:
        writeString(out, std::get<QString>(m_value));
        return;
    case Type::Array: {
        out.append('[');
        bool first = true;
        for (const Json& v : toArray()) {
            if (!first)
                out.append(',');
            first = false;
            v.dumpTo(out);
        }
        out.append(']');
        return;
    }
    case Type::Object: {
        out.append('{');
        bool first = true;
        for (const auto& [key, v] : toObject()) {
            if (!first)
                out.append(',');
            first = false;
            writeString(out, key);
            out.append(':');
            v.dumpTo(out);
        }
        out.append('}');
        return;
    }
    }
}

QByteArray Json::dump() const {
    QByteArray out;
    dumpTo(out);
    return out;
}
