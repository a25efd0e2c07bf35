// The import of damaged copies of a small agency file: bytes changed in its
// header, catalog, table definitions, page maps and data pages, two pages
// swapped, the file cut. Each import ends either in a clear error with nothing
// created, or in a database holding every row, with its texts, that mdb-export
// (mdbtools' own reader) reads of the same damaged file: never in success
// with a row left behind. The copies are the same at every run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ImportRun.h"
#include "tests/support/JetFixture.h"
#include "tools/Import.h"

namespace {

using JetFixture::kPage;

// The program's tables, key first.
struct Shape {
  const char* name;
  QStringList columns;
};
const Shape kShapes[] = {
    {"Moshtarak", {"ID", "Name", "Tel", "Address"}},
    {"Driver", {"ID", "Name", "HomeTel", "Mobile", "Address", "Car", "Date", "Vaziyat"}},
    {"Service", {"ServiceID", "MoshtarakCode", "DriverName", "ServiceDate", "GetTime", "BackTime"}},
};

struct Damage {
  std::string what;
  QByteArray file;
};

// The damaged copies of file, drawn from a generator of a fixed seed.
std::vector<Damage> Damages(const QByteArray& file) {
  std::mt19937 random(22);
  const auto below = [&](size_t n) { return n ? size_t(random() % n) : 0; };
  const int pages = int(file.size() / kPage);
  const auto byte = [&](int page, int at) -> uchar { return uchar(file[page * kPage + at]); };
  QList<int> definitions, catalog, maps, data;
  for (int page = 1; page < pages; ++page) {
    const quint32 owner = qFromLittleEndian<quint32>(file.constData() + page * kPage + 4);
    if (byte(page, 0) == 0x02)
      definitions << page;
    else if (byte(page, 0) == 0x01 && owner == 2)
      catalog << page;
    else if (byte(page, 0) == 0x01 && owner == 0)
      maps << page;
    else if (byte(page, 0) == 0x01)
      data << page;
  }
  // A byte of one of these pages changed: one bit flipped, or another value.
  // Within a page, where it matters: the head of a data page and its table of
  // row offsets (with their flags), or the end of the page where the rows lie;
  // the first span bytes of a definition (stored from its head) or a header.
  std::vector<Damage> out;
  const auto change = [&](const char* region, const QList<int>& among, int count, int span) {
    for (int i = 0; i < count; ++i) {
      const int page = among[qsizetype(below(size_t(among.size())))];
      const bool head = span > 0 || below(2) == 0;
      const int rows = qFromLittleEndian<quint16>(file.constData() + page * kPage + 12);
      const int at =
          head ? int(below(size_t(span > 0 ? span : 14 + 2 * rows))) : kPage - 1 - int(below(1024));
      const uchar was = byte(page, at);
      const uchar now = below(2) ? uchar(was ^ (1u << below(8))) : uchar(was ^ (1 + below(255)));
      Damage damage{std::string(region) + ": page " + std::to_string(page) + " byte " +
                        std::to_string(at) + " " + std::to_string(was) + " -> " +
                        std::to_string(now),
                    file};
      damage.file[page * kPage + at] = char(now);
      out.push_back(damage);
    }
  };
  change("header", {0}, 30, 0x98);
  change("catalog definition", {2}, 25, 400);
  change("catalog rows", catalog, 25, 0);
  change("table definition", definitions.mid(1), 50, 500);
  change("page map", maps, 20, 0);
  change("data page", data, 100, 0);
  for (int i = 0; i < 30; ++i) {
    const int a = 1 + int(below(size_t(pages - 1))), b = 1 + int(below(size_t(pages - 1)));
    Damage damage{"pages " + std::to_string(a) + " and " + std::to_string(b) + " swapped", file};
    damage.file.replace(a * kPage, kPage, file.mid(b * kPage, kPage));
    damage.file.replace(b * kPage, kPage, file.mid(a * kPage, kPage));
    out.push_back(damage);
  }
  for (int i = 0; i < 20; ++i) {
    const qsizetype size =
        i % 2 ? qsizetype(below(size_t(file.size()))) : qsizetype(below(size_t(pages))) * kPage;
    out.push_back({"cut to " + std::to_string(size) + " bytes", file.left(size)});
  }
  return out;
}

// The rows of a table of the new database by key, each value as text (NULL
// as the empty text, as mdb-export prints it).
std::map<QString, QStringList> Stored(const QString& path, const Shape& shape) {
  std::map<QString, QStringList> rows;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  const QString sql =
      QStringLiteral("SELECT \"%1\" FROM \"%2\"")
          .arg(shape.columns.join(QStringLiteral("\",\"")), QString::fromUtf8(shape.name));
  sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    QStringList row;
    for (int c = 0; c < int(shape.columns.size()); ++c)
      row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                               sqlite3_column_bytes(st, c));
    rows[row[0]] = row;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// What is wrong with an import that succeeded, given what mdb-export read of
// the same damaged file (a table a shape): the rows it reads that the new
// database at target lacks or holds otherwise. Empty when nothing is.
std::string Missing(const QList<JetFixture::Export>& exports, const QString& target) {
  std::string missing;
  for (const Shape& shape : kShapes) {
    const JetFixture::Export& exported = exports[&shape - kShapes];
    // mdb-export's columns by the program's names (letter case aside).
    std::vector<qsizetype> at;
    for (const QString& column : shape.columns) {
      qsizetype found = -1;
      for (qsizetype c = 0; c < exported.columns.size() && found < 0; ++c)
        if (exported.columns[c].compare(column, Qt::CaseInsensitive) == 0) found = c;
      at.push_back(found);
    }
    const std::map<QString, QStringList> stored = Stored(target, shape);
    for (const QStringList& row : exported.rows) {
      QStringList wanted;
      for (qsizetype c : at) wanted << (c >= 0 && c < row.size() ? row[c] : QStringLiteral("?"));
      const auto found = stored.find(wanted[0]);
      if (found == stored.end() || found->second != wanted)
        missing +=
            std::string(shape.name) + " row " + wanted.join('|').toStdString() +
            (found == stored.end() ? " not imported"
                                   : " imported as " + found->second.join('|').toStdString()) +
            "; ";
    }
  }
  return missing;
}

TEST(ImportDamage, EndsInAClearErrorOrWithEveryRowMdbExportReads) {
  const JetFixture::KeepEnvironment keep;
  // In memory where the machine has it: each import that succeeds syncs its
  // file to the disk, which a disk makes slow.
  const QString memory = QStringLiteral("/dev/shm");
  QTemporaryDir dir(QFileInfo(memory).isWritable()
                        ? memory + QStringLiteral("/test_import_damage-XXXXXX")
                        : QDir::tempPath() + QStringLiteral("/test_import_damage-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString whole = dir.filePath(QStringLiteral("whole.mdb"));
  const QString error = JetFixture::Write(whole, JetFixture::Agency());
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  QFile original(whole);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const std::vector<Damage> damages = Damages(original.readAll());
  original.close();
  ASSERT_GE(damages.size(), 300u);

  // Each copy imported in a folder of its own, where nothing but the copy
  // may be left when the import fails.
  struct Made {
    const Damage* damage;
    QString legacy, target, said;
  };
  std::vector<Made> made;
  FILE* quiet = std::fopen("/dev/null", "w");
  int refused = 0;
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    const QString folder = dir.filePath(QString::number(&damage - damages.data()));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString legacy = folder + QStringLiteral("/old.mdb");
    const QString target = folder + QStringLiteral("/db.mdb");
    QFile file(legacy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damage.file);
    file.close();

    const ImportRun run = RunImport(legacy, target, quiet);
    const int status = run.status;
    const QString& said = run.err;

    if (status == 1) {
      ++refused;
      // The error is the last line (warnings may come first); it names the file.
      const QStringList lines = said.split('\n', Qt::SkipEmptyParts);
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_TRUE(lines.last().startsWith(QStringLiteral("dorvanta-db: %1: ").arg(legacy)))
          << said.toStdString();
      const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
      EXPECT_EQ(left, QStringList{QStringLiteral("old.mdb")}) << left.join(' ').toStdString();
    } else {
      ASSERT_EQ(status, 0) << said.toStdString();
      made.push_back({&damage, legacy, target, said});
    }
  }
  std::fclose(quiet);

  // What mdb-export reads of each copy that was imported, a few copies at a time.
  QStringList tables;
  for (const Shape& shape : kShapes) tables << QString::fromUtf8(shape.name);
  constexpr size_t kTogether = 16;
  for (size_t first = 0; first < made.size(); first += kTogether) {
    QStringList paths;
    for (size_t i = first; i < std::min(made.size(), first + kTogether); ++i)
      paths << made[i].legacy;
    const QList<JetFixture::Export> exports = JetFixture::MdbExport(paths, tables);
    for (size_t i = first; i < std::min(made.size(), first + kTogether); ++i) {
      SCOPED_TRACE(made[i].damage->what);
      const qsizetype at = qsizetype(i - first) * tables.size();
      EXPECT_EQ(Missing(exports.mid(at, tables.size()), made[i].target), "")
          << made[i].said.toStdString();
    }
  }
  std::printf("%zu damaged copies: %d refused with nothing created, %zu imported whole\n",
              damages.size(), refused, made.size());
}

}  // namespace
