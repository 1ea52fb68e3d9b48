#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Text helpers that need Unicode's rules, which QML's JavaScript lacks.
class Graphemes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The first user-perceived character of `text`, in upper case: "ёж"
    // gives "Ё", and a letter with a combining accent stays one letter.
    Q_INVOKABLE static QString initial(const QString& text);
};
