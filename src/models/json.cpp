/*
 * Reads JSON values by type: an accessor asks the variant for the alternative it wants and falls
 * back on a neutral constant when another is held. A packed array answers as an array, unpacked on
 * demand. Values are not changed in place; with() copies an object's member list and wraps the
 * copy, and isSameAs() compares shared arrays and objects by pointer, so a copy is recognised
 * without walking its contents.
 */
#include "models/json.h"
#include "models/json_packed.h"

#include <cmath>
#include <limits>

namespace {

// Accessors return references, so their neutral results must outlive the call.
const Json kNull;
const QString kEmptyString;
const JsonArray kEmptyArray;
const JsonObject kEmptyObject;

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
    // Through insert(), a key listed twice keeps its first place and last value: a:1, b:2, a:3
    // gives a:3, b:2.
    m_members.reserve(members.size());
    for (const auto& m : members)
        insert(m.first, m.second);
}

void JsonObject::insert(const QString& key, Json value) {
    // From the end: a member replaced is most often one added lately (the
    // playing track's listening event among years of them).
    for (auto m = m_members.rbegin(); m != m_members.rend(); ++m) {
        if (m->first == key) {
            m->second = std::move(value);
            return;
        }
    }
    // Growing the list can move the members, so pointers from find() do not outlast this.
    m_members.emplace_back(key, std::move(value));
}

// A key appended twice stays twice: find() then gives the first, while insert() replaces the last.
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
    // Not an integer even when whole: 3.0 keeps `integer` false, and toInt64() gets its 3 by
    // truncation.
    Number n{d, 0, false};
    m_value = n;
}

bool Json::isInteger() const {
    const auto* n = std::get_if<Number>(&m_value);
    return n && n->integer;
}

// Compares the alternatives, not type(): a packed array and an ordinary one of equal numbers are
// not the same, so false does not prove different contents.
bool Json::isSameAs(const Json& other) const {
    if (m_value.index() != other.m_value.index())
        return false;
    switch (type()) {
    case Type::Null:
        return true;
    case Type::Bool:
        return std::get<bool>(m_value) == std::get<bool>(other.m_value);
    // 1 and 1.0 differ. Integers compare by `i`, since 9007199254740992 and 9007199254740993 have
    // the same double.
    case Type::Number: {
        const Number& a = std::get<Number>(m_value);
        const Number& b = std::get<Number>(other.m_value);
        return a.integer == b.integer && (a.integer ? a.i == b.i : a.d == b.d);
    }
    case Type::String:
        return std::get<QString>(m_value) == std::get<QString>(other.m_value);
    case Type::Array:
        if (m_value.index() == kPackedIndex)
            return std::get<std::shared_ptr<const Packed>>(m_value) ==
                   std::get<std::shared_ptr<const Packed>>(other.m_value);
        return std::get<std::shared_ptr<const JsonArray>>(m_value) ==
               std::get<std::shared_ptr<const JsonArray>>(other.m_value);
    case Type::Object:
        return std::get<std::shared_ptr<const JsonObject>>(m_value) ==
               std::get<std::shared_ptr<const JsonObject>>(other.m_value);
    }
    return false;
}

bool JsonObject::isSameAs(const JsonObject& other) const {
    if (m_members.size() != other.m_members.size())
        return false;
    for (std::size_t i = 0; i < m_members.size(); ++i)
        if (m_members[i].first != other.m_members[i].first ||
            !m_members[i].second.isSameAs(other.m_members[i].second))
            return false;
    return true;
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
    // Not taken from `d`, which is rounded for large integers.
    if (n->integer)
        return n->i;
    // -2.7 gives -2. NaN has to be caught before the range tests, which it would pass, leaving a
    // cast with undefined behaviour.
    const double t = std::trunc(n->d);
    if (std::isnan(t))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (t >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    // Strict, because -2^63 itself fits.
    if (t < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(t);
}

const QString& Json::toString() const {
    const auto* s = std::get_if<QString>(&m_value);
    return s ? *s : kEmptyString;
}

const JsonArray& Json::toArray() const {
    if (const auto* a = std::get_if<std::shared_ptr<const JsonArray>>(&m_value))
        return **a;
    if (const auto* p = std::get_if<std::shared_ptr<const Packed>>(&m_value))
        return (*p)->array();
    return kEmptyArray;
}

// The pointer is borrowed from the shared array. Short arrays are read unpacked, so a caller needs
// toArray() for a null result.
const std::vector<double>* Json::packedNumbers() const {
    const auto* p = std::get_if<std::shared_ptr<const Packed>>(&m_value);
    return p ? &(*p)->values : nullptr;
}

const JsonObject& Json::toObject() const {
    const auto* o = std::get_if<std::shared_ptr<const JsonObject>>(&m_value);
    return o ? **o : kEmptyObject;
}

// Copies the whole member list, though nested arrays and objects stay shared.
Json Json::with(const QString& key, Json value) const {
    JsonObject object = toObject();
    object.insert(key, std::move(value));
    return Json(std::move(object));
}

// A chain of lookups through missing members ends in null; a member written as null looks the same
// as an absent one.
const Json& Json::operator[](QStringView key) const {
    const auto* o = std::get_if<std::shared_ptr<const JsonObject>>(&m_value);
    if (!o)
        return kNull;
    const Json* v = (*o)->find(key);
    return v ? *v : kNull;
}
