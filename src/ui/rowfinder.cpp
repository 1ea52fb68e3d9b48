/*
 * Resolves a role name to its number, then scans column 0 of the top-level rows for the first
 * match.
 */
#include "rowfinder.h"

#include <QAbstractItemModel>

int RowFinder::find(QAbstractItemModel* model, const QString& role, const QVariant& value) {
    if (!model)
        return -1;
    const QByteArray name = role.toUtf8();
    const QHash<int, QByteArray> names = model->roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() != name)
            continue;
        const int rows = model->rowCount();
        for (int row = 0; row < rows; ++row)
            if (model->data(model->index(row, 0), it.key()) == value)
                return row;
        // The role exists but no row matched, so the remaining roles are skipped.
        return -1;
    }
    return -1;
}
