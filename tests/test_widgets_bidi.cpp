// Left-to-right values inside Persian sentences read whole: a path in the
// box that says the database cannot be reached keeps its leading "/".
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGlyphRun>
#include <QTemporaryDir>
#include <QTextLayout>
#include <algorithm>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "widgets/DataBoxes.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

// One right-to-left line laid out in the boxes' font.
struct Line {
  explicit Line(const QString& text) : layout(text, Look::Tahoma(8.25)) {
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
  }
  // Left edge of the glyph of the character at index.
  qreal LeftOf(int index) const {
    qreal left = 1e9;
    for (const QGlyphRun& run : layout.glyphRuns(index, 1))
      for (const QPointF& at : run.positions()) left = std::min(left, at.x());
    return left;
  }
  QTextLayout layout;
};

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
  const int start = int(text.indexOf(shown));
  ASSERT_GT(start, 0) << text.toStdString();

  const Line line(text);
  // The path reads left to right from its leading "/" (two letters drawn as
  // one ligature, "fi" in a random folder name, share a place) ...
  for (int i = start; i + 1 < start + shown.size(); ++i)
    EXPECT_LE(line.LeftOf(i), line.LeftOf(i + 1))
        << "at " << i - start << " of " << shown.toStdString();
  EXPECT_LT(line.LeftOf(start), line.LeftOf(start + int(shown.size()) - 1));
  // ... and stands after the sentence, to its left.
  EXPECT_LT(line.LeftOf(start + int(shown.size()) - 1), line.LeftOf(0));
}

}  // namespace
