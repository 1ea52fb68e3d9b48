/*
 * Checks the Json value through its public calls: text goes in through Json::parse, is read back
 * through the accessors and comes out of dump(), which must return compact input byte for byte. Qt
 * Test runs the private slots as tests; a slot whose name ends in _data first fills a table, and
 * its partner then runs once per row, fetching the columns by name. Text that cannot be parsed and
 * numbers that cannot be written must both end in a JsonError. The tests share no state, so one
 * can run alone.
 */
#include "models/json.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows are already in the form dump() writes, without spaces, so a difference of one byte
    // fails.
    void roundTripsCompactText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("bools") << QByteArray("[true,false]");
        // The last two numbers are the limits of a signed 64-bit integer; a detour through double
        // would change the first of them.
        QTest::newRow("integers") << QByteArray("[0,-7,9223372036854775807,-9223372036854775808]");
        // 200.0 must not come back as 200, because the point is what marks it as a double when the
        // text is read again.
        QTest::newRow("doubles keep their point") << QByteArray("[200.0,0.1,-2.5,1e+300]");
        QTest::newRow("member order") << QByteArray(R"({"z":1,"a":2,"m":{"y":null,"b":[]}})");
        QTest::newRow("escapes") << QByteArray("[\"a\\\"b\\\\c\\n\\t\\r\\u0001\",\"/\"]");
        QTest::newRow("unicode") << QByteArray("[\"Привет 🎵\"]");
        QTest::newRow("empty containers") << QByteArray("[{},[],\"\"]");
    }
    void roundTripsCompactText() {
        QFETCH(QByteArray, text);
        QCOMPARE(Json::parse(text).dump(), text);
    }

    // Long arrays of numbers are held packed; they must read, compare and
    // write exactly as ordinary arrays do, whatever else they hold.
    void longNumberArraysReadAsAnyArray_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("packed");
        // Joins n items with commas, starting with the even one: list(3, "1.5", "2") gives
        // 1.5,2,1.5.
        const auto list = [](int n, const QByteArray& even, const QByteArray& odd) {
            QByteArray out;
            for (int i = 0; i < n; ++i)
                out += (i ? "," : "") + (i % 2 ? odd : even);
            return out;
        };
        QTest::newRow("doubles") << "[" + list(512, "0.125", "-2.5e-07") + "]" << true;
        QTest::newRow("integers among doubles") << "[" + list(20, "-3", "0.25") + "]" << true;
        QTest::newRow("fifteen stay plain") << "[" + list(15, "1.5", "2") + "]" << false;
        // 9007199254740993 is 2^53 + 1, which a double would turn into 9007199254740992, so this
        // one item keeps the whole array plain.
        QTest::newRow("an integer beyond 2^53")
            << "[" + list(20, "1.5", "2") + ",9007199254740993]" << false;
        // The string comes after twenty numbers that could have been packed, so those must still
        // read correctly once it turns up.
        QTest::newRow("a string at the end") << "[" + list(20, "1.5", "2") + ",\"x\"]" << false;
        // The flag describes the outermost value only; here that is an array holding another
        // array, and in the next row an object.
        QTest::newRow("an array inside")
            << "[" + list(20, "2.0", "3") + ",[" + list(16, "7", "8") + "]]" << false;
        QTest::newRow("inside objects") << "{\"a\":[" + list(16, "0.5", "1") + "],\"b\":{\"c\":[" +
                                               list(17, "-0.5", "1") + "]}}"
                                        << false;
    }
    void longNumberArraysReadAsAnyArray() {
        QFETCH(QByteArray, text);
        QFETCH(bool, packed);
        const Json v = Json::parse(text);
        QCOMPARE(v.dump(), text);
        QCOMPARE(v.packedNumbers() != nullptr, packed);
        if (v.isArray()) {
            const JsonArray& items = v.toArray();
            QByteArray rebuilt = "[";
            for (std::size_t i = 0; i < items.size(); ++i)
                rebuilt += (i ? "," : "") + items[i].dump();
            QCOMPARE(rebuilt + "]", text);
            // Testing packed in the condition keeps the loop from dereferencing packedNumbers()
            // where it is null.
            for (std::size_t i = 0; packed && i < items.size(); ++i) {
                QCOMPARE(items[i].toDouble(), v.packedNumbers()->at(i));
                // An item must remember how it was written: "-3" is an integer, while "2.5e-07"
                // and "0.125" are not.
                QCOMPARE(items[i].isInteger(),
                         !items[i].dump().contains('.') && !items[i].dump().contains('e'));
            }
        }
        // isSameAs tells identity, not equality: a second parse of the same text is equal in
        // content but not the same value.
        QVERIFY(v.isSameAs(v));
        QVERIFY(!v.isSameAs(Json::parse(text)));
    }

    void readsEscapesAndSpacing() {
        const Json v = Json::parse(" { \"k\" : [ 1 , \"\\u00e9\\ud83c\\udfb5\\/\" ] }\n");
        QCOMPARE(v[u"k"].toArray().at(1).toString(), QStringLiteral("é🎵/"));
        QCOMPARE(v[u"k"].toArray().at(0).toInt64(), 1);
    }

    void keepsIntegersBeyondDoublePrecision() {
        const Json v = Json::parse("9007199254740993");
        QVERIFY(v.isInteger());
        QCOMPARE(v.toInt64(), 9007199254740993LL);
        // Too large for 64 bits: read as a double instead of failing.
        const Json big = Json::parse("18446744073709551616");
        // 18446744073709551616 is 2^64. It stays a number, and toInt64() stops at the largest
        // qint64 instead of wrapping.
        QVERIFY(big.isNumber() && !big.isInteger());
        QCOMPARE(big.toInt64(), std::numeric_limits<qint64>::max());
    }

    void truncatesTowardZero() {
        QCOMPARE(Json::parse("12.7").toInt64(), 12);
        // Rounding down would give -13 here.
        QCOMPARE(Json::parse("-12.7").toInt64(), -12);
        QCOMPARE(Json::parse("1e30").toInt64(), std::numeric_limits<qint64>::max());
    }

    void repeatedNamesKeepFirstPlaceAndLastValue() {
        QCOMPARE(Json::parse(R"({"a":1,"b":2,"a":3})").dump(), QByteArray(R"({"a":3,"b":2})"));
        QByteArray many = "{";
        // Forty members share twenty names, so each name comes twice: k0 is written with 0 and
        // then with 20, and 20 must win.
        for (int i = 0; i < 40; ++i)
            many += "\"k" + QByteArray::number(i % 20) + "\":" + QByteArray::number(i) + ",";
        // Drops the comma after the last member, since a trailing comma is rejected by the parser.
        many.chop(1);
        many += "}";
        const Json v = Json::parse(many);
        QCOMPARE(v.toObject().size(), std::size_t(20));
        QCOMPARE(v[u"k0"].toInt64(), 20);
    }

    // Names are shared between records up to a limit; past it, and in the
    // outermost object, every name still reads as written.
    void manyDistinctNamesReadAsWritten() {
        QByteArray text = "{";
        // Each outer name and each n name occurs once, while "same" recurs in all 1500 records, so
        // the text mixes unique and repeated names.
        for (int i = 0; i < 1500; ++i)
            text += "\"id" + QByteArray::number(i) + "\":[{\"n" + QByteArray::number(i) +
                    "\":" + QByteArray::number(i) + ",\"same\":" + QByteArray::number(-i) + "}],";
        text.chop(1);
        text += "}";
        const Json v = Json::parse(text);
        QCOMPARE(v.toObject().size(), std::size_t(1500));
        // Takes both ends and two neighbours in the middle, so names met early and late are both
        // looked up.
        for (int i : {0, 1023, 1024, 1499}) {
            const Json& record = v[QStringLiteral("id%1").arg(i)].toArray().at(0);
            QCOMPARE(record[QStringLiteral("n%1").arg(i)].toInt64(), i);
            QCOMPARE(record[u"same"].toInt64(), -i);
        }
        QCOMPARE(v.dump(), text);
    }

    void withMakesANewObject() {
        const Json before = Json::parse(R"({"a":1,"b":2})");
        QCOMPARE(before.with("c", 3).dump(), QByteArray(R"({"a":1,"b":2,"c":3})"));
        QCOMPARE(before.with("a", 9).dump(), QByteArray(R"({"a":9,"b":2})")); // keeps its place
        QCOMPARE(before.dump(), QByteArray(R"({"a":1,"b":2})"));
        // A value that is not an object counts as an empty one, so the 5 is dropped.
        QCOMPARE(Json(5).with("a", 1).dump(), QByteArray(R"({"a":1})"));
        QVERIFY(!before.with("c", 3).isSameAs(before));
    }

    void rejectsWhatIsNotJson_data() {
        QTest::addColumn<QByteArray>("text");
        // Covers cut-off text, trailing commas, number forms JSON forbids, raw control characters,
        // unknown escapes, text after the value and a number too large for a double. Each text
        // also serves as its row's name.
        for (const char* bad : {"",
                                " ",
                                "{",
                                "[1,]",
                                "{\"a\":1,}",
                                "{'a':1}",
                                "NaN",
                                "Infinity",
                                "-",
                                "01",
                                "1.",
                                ".5",
                                "1e",
                                "tru",
                                "nul",
                                "\"abc",
                                "\"a\tb\"",
                                "\"\\x\"",
                                "\"\\u12\"",
                                "[1] 2",
                                "{\"a\" 1}",
                                "1e999",
                                "SQLite format 3"})
            QTest::newRow(bad) << QByteArray(bad);
        // Ten thousand open brackets must end in a JsonError too, not in a stack used up by
        // recursion.
        QTest::newRow("deep nesting") << QByteArray(10000, '[');
    }
    void rejectsWhatIsNotJson() {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(JsonError, Json::parse(text));
    }

    void refusesToWriteNonFiniteNumbers_data() {
        // JSON has no spelling for these three values, so dump() has to throw rather than write
        // text that parse() would refuse.
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << std::nan("");
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }
    void refusesToWriteNonFiniteNumbers() {
        QFETCH(double, value);
        // The bad number sits in an array inside an object, after a good one, so the error must
        // come up through both levels.
        const Json nested(JsonObject{{QStringLiteral("a"), JsonArray{Json(1), Json(value)}}});
        QVERIFY_THROWS_EXCEPTION(JsonError, (void)nested.dump());
    }

    void accessorsOfOtherTypesAreNeutral() {
        // Asking for the wrong type does not throw: it gives zero, false, an empty text or array,
        // or a null member.
        const Json s("text");
        QCOMPARE(s.toDouble(), 0.0);
        QVERIFY(s.toArray().empty());
        QVERIFY(s[u"x"].isNull());
        QVERIFY(!Json(1).toBool());
        QVERIFY(Json(1).toString().isEmpty());
    }
};

// Runs the tests without a GUI application. The .moc include below is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
