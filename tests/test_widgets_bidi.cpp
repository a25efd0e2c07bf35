// Left-to-right values inside Persian sentences read whole: a path in the
// box that says the database cannot be reached keeps its leading "/".
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "tests/support/TestSupport.h"
#include "widgets/DataBoxes.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

TEST(Bidi, ThePathInTheUnreachableDatabaseBoxReadsLeftToRight) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("db.mdb"));  // not there
  Connection connection;
  RecordSource source(connection);
  source.SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                             dir.path() + QStringLiteral("\\db.mdb;Persist Security Info=False"));
  source.SetRecordSource(QStringLiteral("SELECT * FROM Driver"));
  ScriptedBoxes boxes;
  ReadWatch watch;
  EXPECT_FALSE(watch.Check(source.Refresh(), source));
  ASSERT_EQ(boxes.Shown().size(), 1);
  const QString text = boxes.Shown()[0].text;
  const QString shown = QFileInfo(path).absoluteFilePath();
  // The path reads left to right from its leading "/" (two letters drawn as
  // one ligature, "fi" in a random folder name, share a place), and stands
  // after the sentence, to its left.
  EXPECT_TRUE(ReadsLeftToRight(text, shown)) << text.toStdString();
}

}  // namespace
