/*
 * Builds the SQL text for one table's rows, where QuotedName makes the identifiers, List and
 * Conditions join them into clauses, and each TableStatements method sets those into one
 * statement.
 */
#include "data/TableStatements.h"

QByteArray QuotedName(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return '"' + quoted.toUtf8() + '"';
}

namespace {

QByteArray List(const std::vector<QString>& columns, const char* after) {
  QByteArray list;
  for (const QString& column : columns)
    list += (list.isEmpty() ? "" : ",") + QuotedName(column) + after;
  return list;
}

QByteArray Conditions(const std::vector<TableStatements::Required>& required) {
  QByteArray conditions;
  for (const TableStatements::Required& r : required) {
    const QByteArray name = QuotedName(r.column);
    // The parentheses matter: AND binds tighter than OR, so without them a row with the empty text
    // would match whatever its key.
    conditions +=
        r.empty ? " AND (" + name + " IS NULL OR " + name + "='')" : " AND " + name + "=?";
  }
  return conditions;
}

}  // namespace

QByteArray TableStatements::Insert(const std::vector<QString>& columns) const {
  const QByteArray returning = " RETURNING " + QuotedName(key_);
  if (columns.empty()) return "INSERT INTO " + QuotedName(table_) + " DEFAULT VALUES" + returning;
  QByteArray marks;
  // One mark for each column, so three columns give ?,?,? in the order List names them.
  for (size_t i = 0; i < columns.size(); ++i) marks += i ? ",?" : "?";
  return "INSERT INTO " + QuotedName(table_) + " (" + List(columns, "") + ") VALUES (" + marks +
         ")" + returning;
}

QByteArray TableStatements::Update(const std::vector<QString>& columns,
                                   const std::vector<Required>& required) const {
  // With column Name, key ID and Vaziyat required non-empty, the marks bind the name, the key,
  // then Vaziyat. A row that no longer meets the requirement matches nothing and stays unchanged.
  return "UPDATE " + QuotedName(table_) + " SET " + List(columns, "=?") + " WHERE " +
         QuotedName(key_) + "=?" + Conditions(required);
}

QByteArray TableStatements::Delete(const std::vector<Required>& required) const {
  return "DELETE FROM " + QuotedName(table_) + " WHERE " + QuotedName(key_) + "=?" +
         Conditions(required);
}

QByteArray TableStatements::SelectByKey(const std::vector<QString>& columns) const {
  return "SELECT " + List(columns, "") + " FROM " + QuotedName(table_) + " WHERE " +
         QuotedName(key_) + "=?";
}
