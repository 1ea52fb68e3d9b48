#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The first `limit` rows of a list, for a view that shows only so many: a
// Repeater over the whole list would make a delegate for every row and hide
// the rest. Rows keep the list's roles and row numbers.
class FirstRows : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* source READ sourceModel WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)

public:
    explicit FirstRows(QObject* parent = nullptr);

    void setSource(QAbstractItemModel* source);
    [[nodiscard]] int limit() const { return m_limit; }
    void setLimit(int limit);

Q_SIGNALS:
    void sourceChanged();
    void limitChanged();

protected:
    [[nodiscard]] bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    int m_limit = 0;
};
