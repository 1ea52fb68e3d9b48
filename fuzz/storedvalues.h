#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The seven cache keys in the order the controller loads them.
inline const QStringList& cacheKeys() {
    static const QStringList keys{QStringLiteral("tracks"),     QStringLiteral("mixes"),
                                  QStringLiteral("stats"),      QStringLiteral("events"),
                                  QStringLiteral("embeddings"), QStringLiteral("hidden"),
                                  QStringLiteral("discovery")};
    return keys;
}

// An input as the stored text of each cache key: line i holds the value of
// key i, an empty line an absent key. Compact JSON has no line breaks, so a
// value as the store writes it is one line.
inline std::array<std::optional<QByteArray>, 7> storedValues(const QByteArray& input) {
    std::array<std::optional<QByteArray>, 7> values;
    const QList<QByteArray> lines = input.split('\n');
    for (qsizetype i = 0; i < qsizetype(values.size()) && i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            values[std::size_t(i)] = lines[i];
    return values;
}
