#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

class Json;

// Raised for text that is not JSON and for values that JSON cannot carry
// (NaN and the infinities).
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using JsonArray = std::vector<Json>;

// A JSON object that keeps its members in insertion order, so records write
// their keys in a fixed, readable order. Lookup is linear: objects that are
// looked up by key are small (a record); large ones (events, embeddings) are
// walked member by member.
class JsonObject {
public:
    using Member = std::pair<QString, Json>;

    JsonObject() = default;
    JsonObject(std::initializer_list<Member> members);

    // Adds or replaces; a replaced member keeps its place.
    void insert(const QString& key, Json value);
    // Adds without looking for an equal key; for builders that know the key is new.
    void append(QString key, Json value);

    [[nodiscard]] const Json* find(QStringView key) const;
    // The same keys in the same order, each with a value that isSameAs.
    [[nodiscard]] bool isSameAs(const JsonObject& other) const;
    [[nodiscard]] bool contains(QStringView key) const { return find(key) != nullptr; }
    // The member, or null when absent.
    [[nodiscard]] const Json& operator[](QStringView key) const;
    // Defined below Json: clang instantiates them where they stand, and a
    // member needs a complete Json.
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const;
    void reserve(std::size_t n);

    [[nodiscard]] auto begin() const { return m_members.begin(); }
    [[nodiscard]] auto end() const { return m_members.end(); }

private:
    friend class JsonParser;
    std::vector<Member> m_members;
};

// An immutable JSON value. Arrays and objects are shared, so copies are cheap
// and a value can be handed to another thread as it is.
class Json {
public:
    enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b)
        : m_value(b) {}
    Json(int i)
        : m_value(Number{static_cast<double>(i), i, true}) {}
    Json(qint64 i)
        : m_value(Number{static_cast<double>(i), i, true}) {}
    Json(double d);
    Json(QString s)
        : m_value(std::move(s)) {}
    Json(const char* s)
        : m_value(QString::fromUtf8(s)) {}
    Json(JsonArray a)
        : m_value(std::make_shared<const JsonArray>(std::move(a))) {}
    Json(JsonObject o)
        : m_value(std::make_shared<const JsonObject>(std::move(o))) {}

    [[nodiscard]] Type type() const {
        const std::size_t index = m_value.index();
        return index == kPackedIndex ? Type::Array : static_cast<Type>(index);
    }
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }
    [[nodiscard]] bool isBool() const { return type() == Type::Bool; }
    [[nodiscard]] bool isNumber() const { return type() == Type::Number; }
    [[nodiscard]] bool isString() const { return type() == Type::String; }
    [[nodiscard]] bool isArray() const { return type() == Type::Array; }
    [[nodiscard]] bool isObject() const { return type() == Type::Object; }
    // A number written without fraction or exponent that fits in 64 bits.
    [[nodiscard]] bool isInteger() const;

    // The accessors return a neutral value (false, 0, empty) for another type.
    [[nodiscard]] bool toBool() const;
    [[nodiscard]] double toDouble() const;
    // Integers as they were written; other numbers truncated toward zero and
    // clamped to the 64-bit range.
    [[nodiscard]] qint64 toInt64() const;
    [[nodiscard]] const QString& toString() const;
    [[nodiscard]] const JsonArray& toArray() const;
    // A long array of numbers alone (an embedding's values, for one) is kept
    // packed, eight bytes a value instead of a whole Json each; it reads as
    // any other array. This gives its values without unpacking them: null
    // for any other value, an array of another kind included.
    [[nodiscard]] const std::vector<double>* packedNumbers() const;
    [[nodiscard]] const JsonObject& toObject() const;

    // True when both are the same shared array or object, or equal scalars:
    // a cheap test that a value has not been replaced since it was copied.
    [[nodiscard]] bool isSameAs(const Json& other) const;

    // Member of an object; null when absent or when this is not an object.
    [[nodiscard]] const Json& operator[](QStringView key) const;
    // A new object: this one's members with `key` added, or replaced in its
    // place. (Of a value that is not an object, the member alone.)
    [[nodiscard]] Json with(const QString& key, Json value) const;

    // Strict RFC 8259 text (UTF-8) to a value.
    static Json parse(QByteArrayView text);
    using MemberSink = std::function<void(QString&& name, Json&& value)>;
    // Reads an object without building it: each member goes to `member` as
    // soon as it is read, in the order written, a repeated name as often as
    // it occurs, so large objects of records become records without a
    // whole tree in memory at once. False, with nothing handed over, when
    // the text is JSON of another kind; JsonError as parse() gives, possibly
    // after some members were handed over.
    static bool parseMembers(QByteArrayView text, const MemberSink& member);
    // Compact JSON text; throws JsonError for NaN or an infinity anywhere.
    [[nodiscard]] QByteArray dump() const;
    void dumpTo(QByteArray& out) const;

private:
    struct Number {
        double d = 0;
        qint64 i = 0;
        bool integer = false;
    };
    struct Packed;
    friend class JsonParser;
    static constexpr std::size_t kPackedIndex = 6;

    std::variant<std::monostate, bool, Number, QString, std::shared_ptr<const JsonArray>,
                 std::shared_ptr<const JsonObject>, std::shared_ptr<const Packed>>
        m_value;
};

inline std::size_t JsonObject::size() const {
    return m_members.size();
}
inline bool JsonObject::empty() const {
    return m_members.empty();
}
inline void JsonObject::reserve(std::size_t n) {
    m_members.reserve(n);
}

[[nodiscard]] const char* jsonTypeName(Json::Type type);
