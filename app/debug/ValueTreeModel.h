#pragma once
// The variables (or the watches) of a pause as a tree: columns name, type, value. An
// array or an object shows an expander; its children come from the debugger a page at a
// time, asked for by the expression that reaches it when the row is first opened (Qt's
// fetchMore), and a "…ещё" row behind a page that is not the last asks for the next.
// Rows are plain items, not widgets: a page of 100,000 elements costs one row each.

#include "debugger/DebugTypes.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace zelto {

class ValueTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { NameColumn, TypeColumn, ValueColumn, ColumnCount };
    enum class RowKind { Value, Group, More, Failed };
    enum Role {
        ExpressionRole = Qt::UserRole + 1, // QString: the PHP expression of a value's row
        RowKindRole,                       // int: a RowKind
    };

    // nameCaption heads the first column ("Имя" for variables, "Выражение" for watches).
    explicit ValueTreeModel(const QString &nameCaption, QObject *parent = nullptr);
    ~ValueTreeModel() override;

    // Replaces all rows: values at the top, then, when folded is not empty, one group
    // row titled groupTitle holding folded (its rows are there at once). Pages asked
    // for before are forgotten: their answers are no longer taken.
    void setValues(const QVector<debugger::DebugValue> &values, const QVector<debugger::DebugValue> &folded = {},
                   const QString &groupTitle = {});
    // Replaces all rows by one per result, named by its expression. A failed one shows
    // why as the value (ValueWords' failureText: the exception's message when it threw),
    // in red, and has no children.
    void setWatchResults(const QVector<debugger::WatchResult> &results);
    void clear() { setValues({}); }

    // Whether a scalar's value cell (int, float, bool, string, null) of a row with an
    // expression can be edited; off unless set. An edit is not taken into the row: it
    // emits valueEdited, and the row shows the new value once the values come again.
    void setValuesEditable(bool editable) { valuesEditable_ = editable; }

    // Takes page `page` (from 0) of the children of the row whose expression is
    // `expression`, after childrenWanted asked for it: appended behind the pages before,
    // with a "…ещё" row behind them when `more`. False, and nothing changes, when no row
    // waits for that page (an answer to rows that were replaced since).
    bool showChildren(const QString &expression, int page, const QVector<debugger::DebugValue> &children, bool more);
    // For a "…ещё" row: asks for the next page (once until it comes). Other rows: nothing.
    void requestMore(const QModelIndex &index);
    RowKind rowKind(const QModelIndex &index) const;
    // A key that names the row across pauses: its expression, or the group's title.
    QString rowKey(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    // An array's or object's row not yet opened: opening it asks for its first page.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The row reached by expression was opened (page 0) or its "…ещё" row clicked:
    // answer with showChildren(expression, page, ...).
    void childrenWanted(const QString &expression, int page);
    // The user typed `typed` into the value cell of the row reached by `expression`,
    // whose value is of `type`.
    void valueEdited(const QString &expression, const QString &typed, const QString &type);

private:
    struct Node;
    static std::unique_ptr<Node> valueNode(const debugger::DebugValue &value, RowKind kind);
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    void ask(Node *node);
    void replaceRows(std::vector<std::unique_ptr<Node>> rows);

    QString nameCaption_;
    std::unique_ptr<Node> root_;
    QHash<QString, Node *> waiting_; // rows whose next page was asked for, by expression
    bool valuesEditable_ = false;
};

} // namespace zelto
