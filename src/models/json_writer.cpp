/*
 * Writes a Json tree as compact UTF-8 text, with no spaces or line breaks between tokens. dump()
 * starts an empty buffer and dumpTo() appends to it, calling itself for array elements and object
 * members, so the whole tree goes into one QByteArray. String values and object keys go through
 * the same escaping. A number that is not finite throws midway, which leaves the text written so
 * far in the caller's buffer.
 */
#include "models/json.h"
#include "models/json_packed.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Copies unescaped stretches in one append instead of byte by byte: `run` marks where the pending
// stretch begins. For a"b the quote flushes a, then \" is written, and b goes out after the loop.
void writeString(QByteArray& out, const QString& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = s.toUtf8();
    out.append('"');
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    const char* run = p;
    for (; p != end; ++p) {
        // Where char is signed, the bytes of non-ASCII characters are negative and would compare
        // below 0x20; as unsigned they pass through unescaped.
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
        // Large enough for either form, at most 20 characters for a 64-bit integer and 24 for a
        // shortest double, so `ec` is not checked.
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
        // Packed arrays are written element by element through at() and return here; toArray()
        // below serves the other arrays.
        if (const auto* p = std::get_if<std::shared_ptr<const Packed>>(&m_value)) {
            for (std::size_t i = 0; i < (*p)->values.size(); ++i) {
                if (i > 0)
                    out.append(',');
                (*p)->at(i).dumpTo(out);
            }
            out.append(']');
            return;
        }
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
