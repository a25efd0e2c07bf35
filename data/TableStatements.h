#pragma once
// The statements through which a record source writes one table: every name
// is quoted as an identifier and every value is a bound "?", never spliced in.
#include <QByteArray>
#include <QString>
#include <vector>

// A name quoted as an SQL identifier ("a""b" for a"b).
QByteArray QuotedName(const QString& name);

class TableStatements {
 public:
  TableStatements() = default;
  TableStatements(const QString& table, const QString& key) : table_(table), key_(key) {}

  const QString& Table() const { return table_; }
  const QString& Key() const { return key_; }

  // INSERT of the named columns, their values bound in that order (DEFAULT
  // VALUES without columns), giving back the new row's key as its one row.
  QByteArray Insert(const std::vector<QString>& columns) const;
  // What a guarded write requires of its row at the moment it writes: the
  // column holds a value, bound after the key; or, with empty, the column is
  // empty (NULL or the empty text), nothing bound.
  struct Required {
    QString column;
    bool empty = false;
  };

  // UPDATE of the named columns by key: their values, then the key.
  QByteArray Update(const std::vector<QString>& columns,
                    const std::vector<Required>& required = {}) const;
  // DELETE by key.
  QByteArray Delete(const std::vector<Required>& required = {}) const;
  // The named columns of the row with the key.
  QByteArray SelectByKey(const std::vector<QString>& columns) const;

 private:
  QString table_, key_;
};
