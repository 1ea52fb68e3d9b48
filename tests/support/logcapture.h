/*
 * Swaps Qt's process-wide message handler for one that stores each text and does not pass it on,
 * then puts the previous handler back on destruction.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

// Captures every log line while alive, whatever its category or level.
class LogCapture {
public:
    LogCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    [[nodiscard]] static const QStringList& lines() { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        s_lines.append(text);
    }
    // Static because the handler is a plain function without an object; the lines stay readable
    // until the next capture clears them.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};
