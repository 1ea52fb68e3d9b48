#pragma once

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include <cstdio>
#include <cstdlib>

// The application object the controller needs for its timers, the store's
// thread and the network; made once, before the first input.
inline void startFuzzApp(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // Every input ends in a failure somewhere; logging each would cost more
    // than running it.
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
}

// A broken promise of the code under test: stops the fuzzer with the input kept.
#define FUZZ_CHECK(condition) FUZZ_CHECK_SEEING(condition, QString())

// The same, naming what the code under test left behind (a message, a state).
#define FUZZ_CHECK_SEEING(condition, seen)                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            if (const QString s = (seen); !s.isEmpty())                                            \
                std::fprintf(stderr, "  seen: %s\n", qUtf8Printable(s));                           \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
