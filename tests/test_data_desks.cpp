// Two desks on one database file: this test program is one, desk_child (a
// real process working through the same record sources) is the other.
#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "data/ChangeJournal.h"
#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "tests/support/DataFixture.h"
#include "tests/support/DeskChild.h"
#include "tests/support/FaultVfs.h"

namespace {

TEST_F(DataTest, DeleteOfARowAnotherDeskDeletedFailsAndTheGroupWritesNothing) {
  Exec(QStringLiteral(
      "INSERT INTO Driver (Name, Vaziyat) VALUES ('Hasan', 1);"
      "INSERT INTO Service (MoshtarakCode, DriverName, GetTime) VALUES ('7', 'Hasan', '08:00')"));
  struct Case {
    const char* name;
    bool inGroup;  // with the driver freed in the same group, as the service list does
  } cases[] = {{"alone", false}, {"with the driver freed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(
        QStringLiteral("DELETE FROM Service; UPDATE Driver SET Vaziyat=1;"
                       "INSERT INTO Service (ServiceID, DriverName) VALUES (1, 'Hasan')"));
    RecordSource services(connection_), drivers(connection_);
    Load(services, Queries::Services);
    ASSERT_EQ(services.RecordCount(), 1);
    EXPECT_EQ(DeskChild::Run(path_, {"delete", "service", "1"}), "done");

    const auto remove = [&] {
      if (!c.inGroup) return services.Delete();
      drivers.SetRecordSource(Queries::DriversByName, QStringLiteral("Hasan"));
      return drivers.Refresh() && drivers.RecordCount() == 1 &&
             drivers.SetField(QStringLiteral("Vaziyat"), false) && drivers.Update() &&
             services.Delete();
    };
    EXPECT_FALSE(services.Transaction(remove));
    EXPECT_EQ(services.LastFailure(), DbFailure::WriteFailed);
    EXPECT_EQ(Exec(QStringLiteral("SELECT Vaziyat FROM Driver")), "1");
    EXPECT_EQ(services.RecordCount(), 1);  // shown as it was, until read again
    ASSERT_TRUE(services.Refresh());
    EXPECT_EQ(services.RecordCount(), 0);
  }
}

// What this desk commits alone is known as its own, so that another screen's
// list reads just the rows it changed; a commit of the other desk is not.
TEST_F(DataTest, AGroupCommittedWhileNoOtherDeskWritesIsThisDesksOwn) {
  Connection listConnection;
  RecordSource list(listConnection), editor(connection_);
  Load(list, Queries::Services);
  Load(editor, Queries::Services);
  const uint64_t before = ChangeJournal::Instance().Now();
  ASSERT_TRUE(editor.Transaction([&] {
    return editor.AddNew() &&
           editor.SetField(QStringLiteral("DriverName"), QStringLiteral("here")) && editor.Update();
  }));
  EXPECT_FALSE(listConnection.ChangedElsewhereSince(before));
  EXPECT_FALSE(connection_.ChangedElsewhereSince(before));

  EXPECT_TRUE(DeskChild::Run(path_, {"add", "service", "DriverName=there"}).startsWith("added"));
  EXPECT_TRUE(listConnection.ChangedElsewhereSince(before));
  EXPECT_TRUE(connection_.ChangedElsewhereSince(before));
  ASSERT_TRUE(list.Refresh());
  EXPECT_EQ(list.RecordCount(), 2);
}

// Round after round, a screen of this desk commits a trip while desk_child
// waits for the write lock to commit its own the moment it is free; the list
// of another screen of this desk, read after each round, has every row.
TEST_F(DataTest, ACommitOfAnotherDeskRightBehindOneOfOursIsNeverMissed) {
  struct Case {
    const char* name;
    const char* folder;  // of the database file; empty: the fixture's, on disk
    int rounds;
    // The other desk's commit is let through between this one giving up the
    // write lock and anything after it (the file-system layer holds it there).
    bool inBetween;
    const char* synchronous;  // of the other desk
  } cases[] = {
      {"tmpfs", "/dev/shm", 3000, false, "NORMAL"},
      {"disk", "", 3000, false, "NORMAL"},
      {"disk, the other desk at FULL", "", 1000, false, "FULL"},
      {"the other commit lands inside ours", "", 300, true, "FULL"},
  };
  FaultVfs::Install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QTemporaryDir> folder;
    QString path = path_;
    if (*c.folder) {
      struct statfs fs {};
      if (statfs(c.folder, &fs) != 0 || fs.f_type != 0x01021994 /* TMPFS_MAGIC */) {
        ADD_FAILURE() << c.folder << " is no tmpfs";
        continue;
      }
      folder = std::make_unique<QTemporaryDir>(QString::fromLatin1(c.folder) +
                                               QStringLiteral("/dorvanta-XXXXXX"));
      ASSERT_TRUE(folder->isValid());
      path = folder->filePath(QStringLiteral("db.mdb"));
      QString error;
      ASSERT_TRUE(Schema::CreateDatabase(path, &error)) << error.toStdString();
    } else {
      Fresh();
    }
    const QString text = QStringLiteral("Data Source=%1;Persist Security Info=False").arg(path);
    Connection editorConnection, listConnection;
    RecordSource editor(editorConnection), list(listConnection);
    for (RecordSource* source : {&editor, &list}) {
      source->SetConnectionString(text);
      source->SetRecordSource(Queries::Services);
      ASSERT_TRUE(source->Refresh());
      ASSERT_EQ(source->RecordCount(), 0);
    }
    DeskChild other(path, {"race"}, {QStringLiteral("--synchronous=") + c.synchronous});
    int missed = 0;
    for (int round = 1; round <= c.rounds && missed == 0; ++round) {
      QString raced;
      ASSERT_TRUE(editor.Transaction([&] {
        const bool ok = editor.AddNew() &&
                        editor.SetField(QStringLiteral("DriverName"), QStringLiteral("here")) &&
                        editor.Update();
        other.Send(QStringLiteral("go"));  // it tries, finds the lock held, and tries again
        EXPECT_EQ(other.Answer(), "spinning");
        if (c.inBetween) FaultVfs::OnceAfterWriteUnlock([&] { raced = other.Answer(); });
        return ok;
      }));
      if (!c.inBetween) raced = other.Answer();
      ASSERT_TRUE(raced.startsWith(QLatin1String("raced "))) << raced.toStdString();
      ASSERT_TRUE(list.Refresh());
      if (list.RecordCount() != 2 * round) {
        ++missed;
        ADD_FAILURE() << "round " << round << ": " << list.RecordCount() << " rows of "
                      << 2 * round;
      }
    }
    EXPECT_EQ(other.Finish(), 0);
  }
}

}  // namespace
