#include "app/debug/ValueTreeModel.h"

#include "app/debug/ValueWords.h"

#include <QBrush>
#include <QColor>

namespace zelto {

using debugger::DebugValue;

struct ValueTreeModel::Node {
    Node *parent = nullptr;
    int row = 0; // rows are only added or taken at the end: the number stays right
    RowKind kind = RowKind::Value;
    DebugValue value; // a group's title is its name
    std::vector<std::unique_ptr<Node>> children;
    int pagesShown = 0;
    bool waiting = false;

    bool expandable() const { return kind == RowKind::Group || (kind == RowKind::Value && value.hasChildren()); }
    Node *add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = static_cast<int>(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
};

std::unique_ptr<ValueTreeModel::Node> ValueTreeModel::valueNode(const DebugValue &value, RowKind kind)
{
    auto node = std::make_unique<ValueTreeModel::Node>();
    node->kind = kind;
    node->value = value;
    return node;
}

ValueTreeModel::ValueTreeModel(const QString &nameCaption, QObject *parent)
    : QAbstractItemModel(parent), nameCaption_(nameCaption), root_(std::make_unique<Node>())
{
}

ValueTreeModel::~ValueTreeModel() = default;

void ValueTreeModel::replaceRows(std::vector<std::unique_ptr<Node>> rows)
{
    beginResetModel();
    waiting_.clear();
    root_ = std::make_unique<Node>();
    for (auto &row : rows)
        root_->add(std::move(row));
    endResetModel();
}

void ValueTreeModel::setValues(const QVector<DebugValue> &values, const QVector<DebugValue> &folded,
                               const QString &groupTitle)
{
    std::vector<std::unique_ptr<Node>> rows;
    for (const DebugValue &value : values)
        rows.push_back(valueNode(value, RowKind::Value));
    if (!folded.isEmpty()) {
        auto group = std::make_unique<Node>();
        group->kind = RowKind::Group;
        group->value.name = groupTitle;
        for (const DebugValue &value : folded)
            group->add(valueNode(value, RowKind::Value));
        rows.push_back(std::move(group));
    }
    replaceRows(std::move(rows));
}

void ValueTreeModel::setWatchResults(const QVector<debugger::WatchResult> &results)
{
    std::vector<std::unique_ptr<Node>> rows;
    for (const debugger::WatchResult &result : results) {
        DebugValue value = result.value;
        value.name = result.expression;
        if (value.expression.isEmpty())
            value.expression = result.expression;
        if (result.failed) {
            value.type.clear();
            value.className.clear();
            value.childCount = 0;
            value.text = failureText(result);
        }
        rows.push_back(valueNode(value, result.failed ? RowKind::Failed : RowKind::Value));
    }
    replaceRows(std::move(rows));
}

ValueTreeModel::Node *ValueTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : root_.get();
}

QModelIndex ValueTreeModel::indexOf(Node *node) const
{
    return node == root_.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

void ValueTreeModel::ask(Node *node)
{
    if (node->waiting || node->value.expression.isEmpty())
        return;
    node->waiting = true;
    waiting_.insert(node->value.expression, node);
    emit childrenWanted(node->value.expression, node->pagesShown);
}

bool ValueTreeModel::showChildren(const QString &expression, int page, const QVector<DebugValue> &children, bool more)
{
    Node *node = waiting_.value(expression);
    if (!node || page != node->pagesShown)
        return false;
    waiting_.remove(expression);
    node->waiting = false;
    const QModelIndex parentIndex = indexOf(node);
    if (!node->children.empty() && node->children.back()->kind == RowKind::More) {
        const int last = static_cast<int>(node->children.size()) - 1;
        beginRemoveRows(parentIndex, last, last);
        node->children.pop_back();
        endRemoveRows();
    }
    const int added = static_cast<int>(children.size()) + (more ? 1 : 0);
    if (added > 0) {
        const int first = static_cast<int>(node->children.size());
        beginInsertRows(parentIndex, first, first + added - 1);
        node->children.reserve(node->children.size() + static_cast<std::size_t>(added));
        for (const DebugValue &child : children)
            node->add(valueNode(child, RowKind::Value));
        if (more)
            node->add(valueNode(DebugValue{}, RowKind::More));
        endInsertRows();
    }
    ++node->pagesShown;
    return true;
}

void ValueTreeModel::requestMore(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    if (index.isValid() && node->kind == RowKind::More)
        ask(node->parent);
}

ValueTreeModel::RowKind ValueTreeModel::rowKind(const QModelIndex &index) const
{
    return nodeOf(index)->kind;
}

QString ValueTreeModel::rowKey(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!index.isValid() || node->kind == RowKind::More)
        return {};
    return node->kind == RowKind::Group ? QStringLiteral("group:") + node->value.name : node->value.expression;
}

QModelIndex ValueTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (row < 0 || column < 0 || column >= ColumnCount || row >= static_cast<int>(node->children.size()))
        return {};
    return createIndex(row, column, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex ValueTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int ValueTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int ValueTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool ValueTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !root_->children.empty();
    if (parent.column() != 0)
        return false;
    const Node *node = nodeOf(parent);
    return !node->children.empty() || node->expandable();
}

bool ValueTreeModel::canFetchMore(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return false;
    const Node *node = nodeOf(parent);
    return node->kind == RowKind::Value && node->value.hasChildren() && node->pagesShown == 0 && !node->waiting &&
           !node->value.expression.isEmpty();
}

void ValueTreeModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        ask(nodeOf(parent));
}

QVariant ValueTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *node = nodeOf(index);
    const DebugValue &value = node->value;
    switch (role) {
    case ExpressionRole: return value.expression;
    case RowKindRole: return static_cast<int>(node->kind);
    case Qt::ForegroundRole:
        if (node->kind == RowKind::Failed)
            return QBrush(QColor(0xc0, 0, 0));
        if (node->kind == RowKind::More)
            return QBrush(QColor(0x60, 0x60, 0x60));
        return {};
    case Qt::EditRole:
        // A string is edited as it is shown, in its quotes.
        return index.column() == ValueColumn ? QVariant(value.text) : QVariant();
    case Qt::DisplayRole:
    case Qt::ToolTipRole: break;
    default: return {};
    }
    if (node->kind == RowKind::More)
        return index.column() == NameColumn ? QStringLiteral("…ещё") : QVariant();
    if (node->kind == RowKind::Group)
        return index.column() == NameColumn ? value.name : QVariant();
    switch (index.column()) {
    case NameColumn: return role == Qt::ToolTipRole ? value.expression : value.name;
    case TypeColumn: return typeText(value);
    case ValueColumn: return value.text;
    default: return {};
    }
}

Qt::ItemFlags ValueTreeModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (!valuesEditable_ || !index.isValid() || index.column() != ValueColumn)
        return flags;
    const Node *node = nodeOf(index);
    static const QStringList Scalars{QStringLiteral("int"), QStringLiteral("float"), QStringLiteral("bool"),
                                     QStringLiteral("string"), QStringLiteral("null")};
    if (node->kind == RowKind::Value && !node->value.expression.isEmpty() && Scalars.contains(node->value.type))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ValueTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const DebugValue &shown = nodeOf(index)->value;
    const QString typed = value.toString();
    // The same text again changes nothing: no command for it.
    if (typed != shown.text)
        emit valueEdited(shown.expression, typed, shown.type);
    return false;
}

QVariant ValueTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn: return nameCaption_;
    case TypeColumn: return QStringLiteral("Тип");
    case ValueColumn: return QStringLiteral("Значение");
    default: return {};
    }
}

} // namespace zelto
