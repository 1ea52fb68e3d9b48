#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QAbstractItemModel;

// Finds a row of a list by what one of its roles holds, for a view that
// scrolls to a row it has not made yet (a list makes only the rows on screen).
class RowFinder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The first row whose role named `role` holds `value`; -1 when none does,
    // or the list has no such role.
    Q_INVOKABLE static int find(QAbstractItemModel* model, const QString& role,
                                const QVariant& value);
};
