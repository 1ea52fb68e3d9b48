#include "firstrows.h"

FirstRows::FirstRows(QObject* parent)
    : QSortFilterProxyModel(parent) {}

void FirstRows::setSource(QAbstractItemModel* source) {
    if (source == sourceModel())
        return;
    if (QAbstractItemModel* last = sourceModel())
        disconnect(last, nullptr, this, nullptr);
    setSourceModel(source);
    if (source) {
        // Whether a row is taken depends on its number, which rows coming,
        // going or moving above it, or a new order, change: the filter runs
        // again after the proxy has followed the change.
        const auto again = [this] { invalidateRowsFilter(); };
        connect(source, &QAbstractItemModel::rowsInserted, this, again);
        connect(source, &QAbstractItemModel::rowsRemoved, this, again);
        connect(source, &QAbstractItemModel::rowsMoved, this, again);
        connect(source, &QAbstractItemModel::layoutChanged, this, again);
    }
    Q_EMIT sourceChanged();
}

void FirstRows::setLimit(int limit) {
    if (limit == m_limit)
        return;
    m_limit = limit;
    invalidateRowsFilter();
    Q_EMIT limitChanged();
}

bool FirstRows::filterAcceptsRow(int row, const QModelIndex& /*parent*/) const {
    return row < m_limit;
}
