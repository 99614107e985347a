/*
 * Keeps the message list's rows in one vector and presents them to a view as a flat three-column
 * table. Clear, Append and RemoveRow each wrap their change of the vector in Qt's begin/end
 * notifications, so an attached view always matches the vector. data() turns a row's narrow texts
 * into QStrings only when a cell is asked for. It also returns the row's MessageId pointer as an
 * integer under DataRole, while Data(row) returns the same pointer directly.
 */
#include "app/TMessageListModel.h"

namespace {

QString ColumnText(const TMessageListModel::Row& row, int column) {
  switch (column) {
    case TMessageListModel::NicknameColumn: return QString::fromStdString(row.caption);
    case TMessageListModel::TitleColumn: return QString::fromStdString(row.title);
    case TMessageListModel::DateTimeColumn: return QString::fromStdString(row.dateTime);
    default: return {};
  }
}

}  // namespace

int TMessageListModel::rowCount(const QModelIndex& parent) const {
  // Only the invisible root has rows, so asking under any valid parent gives 0; this keeps the
  // table flat.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TMessageListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TMessageListModel::data(const QModelIndex& index, int role) const {
  // An index left over from before a removal can point past the end; it yields an empty value
  // instead of reading outside the vector.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = m_rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole: return ColumnText(row, index.column());
    case Qt::TextAlignmentRole:
      return index.column() == DateTimeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                              : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // Pointers don't fit a QVariant directly, so the address travels as a quintptr and the caller
    // casts it back.
    case DataRole: return QVariant::fromValue(reinterpret_cast<quintptr>(row.data));
    default: return {};
  }
}

QVariant TMessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
      case NicknameColumn: return QStringLiteral("人");
      case TitleColumn: return QStringLiteral("件名");
      case DateTimeColumn: return QStringLiteral("日時");
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole && section == DateTimeColumn)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags TMessageListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                         : Qt::NoItemFlags;
}

void TMessageListModel::Clear() {
  beginResetModel();
  m_rows.clear();
  // After a large box is cleared, the vector's storage is released and not kept for the next fill.
  m_rows.shrink_to_fit();
  endResetModel();
}

void TMessageListModel::Append(std::vector<Row>&& rows) {
  if (rows.empty()) return;
  // With 3 rows present and 2 appended, first is 3 and the view is told of rows 3 to 4.
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  // When the list is empty, the whole vector is taken over and its strings are not moved one by
  // one.
  if (m_rows.empty()) {
    m_rows = std::move(rows);
  } else {
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  endInsertRows();
}

void TMessageListModel::RemoveRow(int row) {
  // An out-of-range row is ignored without any notification to the view.
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows(QModelIndex(), row, row);
  m_rows.erase(m_rows.begin() + row);
  endRemoveRows();
}

MessageId* TMessageListModel::Data(int row) const {
  // Gives nullptr for a row outside the list, so callers can pass SelectedRow() results without
  // checking.
  return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)].data : nullptr;
}
