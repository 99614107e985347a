#pragma once
// The rows of the main window's message list: nickname, title and date-time
// text of each message, with the address of its MessageId as the row's data.
// Rows keep their texts as narrow (UTF-8) strings, ready to show, and turn
// them into QStrings only when the view paints them, so filling a box of
// 100,000 messages costs little more than the archive query itself.
#include <QAbstractTableModel>
#include <string>
#include <vector>

struct MessageId;

class TMessageListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Row {
    std::string caption;   // column "人", as shown (character references decoded)
    std::string title;     // column "件名", as shown
    std::string dateTime;  // column "日時"
    MessageId* data = nullptr;
  };

  enum Column { NicknameColumn = 0, TitleColumn = 1, DateTimeColumn = 2, ColumnCount = 3 };
  // The row's MessageId* (as a pointer-sized integer) under this role.
  static constexpr int DataRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Removes every row.
  void Clear();
  // Adds `rows` at the end, in their order.
  void Append(std::vector<Row>&& rows);
  void RemoveRow(int row);
  MessageId* Data(int row) const;

 private:
  std::vector<Row> m_rows;
};
