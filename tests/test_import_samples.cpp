// The import's Jet reader on files that Access itself wrote (Jackcess's test
// data, tests/fixtures/jet-samples): from every table of each it reads exactly
// the rows and texts that mdb-export reads, rows that grew and were moved to
// another page and deleted rows among them; and the autonumber field is the
// last value given.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <string>

#include "tests/support/JetFixture.h"
#include "tools/JetReader.h"

namespace {

QString Sample(const char* name) {
  return QStringLiteral(DV_JET_SAMPLES "/") + QString::fromUtf8(name);
}

QStringList UserTables(const QString& path) {
  QProcess tables;
  tables.start(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path});
  tables.waitForFinished(60000);
  return QString::fromUtf8(tables.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(JetSamples, ReaderReadsEveryRowThatMdbExportReads) {
  const JetFixture::KeepEnvironment keep;
  // What the README of the samples says each holds, and the autonumber field
  // (the last key given) where the table has one.
  struct Case {
    const char* file;
    const char* table;
    int rows;
    long long autonumber;
  };
  const Case cases[] = {
      {"V1997_overflowTestV1997.mdb", "Table1", 7, 0},
      {"V2000_overflowTestV2000.mdb", "Table1", 7, 0},
      {"V2003_overflowTestV2003.mdb", "Table1", 7, 0},
      {"V1997_delTestV1997.mdb", "Table", 2, 0},
      {"V2000_delTestV2000.mdb", "Table", 2, 0},
      {"V2003_delTestV2003.mdb", "Table", 2, 0},
      // The README's 9 counts lines: the last row's text holds a line end.
      {"V2003_testUnicodeCompV2003.mdb", "Table", 8, 8},
  };
  ASSERT_EQ(QDir(QStringLiteral(DV_JET_SAMPLES)).entryList({QStringLiteral("*.mdb")}).size(),
            int(std::size(cases)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = Sample(c.file);
    Jet::File file;
    std::string error;
    // Jet 3 texts in Windows Western, as mdb-export is told below.
    ASSERT_TRUE(file.Open(path.toStdString(), "CP1252", &error)) << error;
    QStringList names;
    for (const std::string& name : file.TableNames()) names << QString::fromStdString(name);
    ASSERT_EQ(names, UserTables(path));
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString());
      const JetFixture::Export expected =
          JetFixture::MdbExport(path, name, QStringLiteral("CP1252"));
      ASSERT_TRUE(expected.ok);
      const bool named = name == QLatin1String(c.table);
      if (named) {
        EXPECT_EQ(expected.rows.size(), c.rows);
      }

      const std::unique_ptr<Jet::Table> table = file.OpenTable(name.toStdString(), &error);
      ASSERT_TRUE(table) << error;
      QStringList columns;
      for (const Jet::Column& column : table->Columns())
        columns << QString::fromStdString(column.name);
      EXPECT_EQ(columns, expected.columns);
      QList<QStringList> rows;
      while (table->Next()) {
        QStringList row;
        for (int i = 0; i < int(table->Columns().size()); ++i)
          row << (table->Value(i) ? QString::fromUtf8(table->Value(i), table->Size(i)) : QString());
        rows << row;
      }
      EXPECT_EQ(rows, expected.rows);
      // What the pages hold and the definition counts agree with what was read.
      EXPECT_EQ(table->LiveRows(), rows.size());
      EXPECT_EQ(table->DeclaredRows(), rows.size());
      EXPECT_TRUE(table->StrayPages().empty());
      if (named) {
        EXPECT_EQ(table->Autonumber(), c.autonumber);
      }
    }
  }
}

}  // namespace
