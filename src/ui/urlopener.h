#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Shows a web page of an outside platform in the system's browser. Only
// http and https addresses leave the program: an address that arrives from
// the server could otherwise start any handler the desktop knows (file:,
// custom schemes).
class UrlOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // False when the address was refused or the desktop could not open it.
    Q_INVOKABLE static bool open(const QString& address);
};
