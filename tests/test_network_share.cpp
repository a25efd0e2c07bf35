// A database file on a network filesystem is refused, by the record sources,
// the screens' box and the creation of a new file; the filesystem's type is
// faked through the one probe behind the check.
#include <gtest/gtest.h>
#include <linux/magic.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/Database.h"
#include "data/FileSystem.h"
#include "data/Schema.h"
#include "subscribers/MainForm.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

namespace {

const QString kWhy = QStringLiteral(
    " بانک اطلاعاتي روي پوشه اشتراکي شبکه است و برنامه آن را فقط از ديسک همين رايانه باز مي "
    "کند ");

class NetworkShare : public ::testing::Test {
 protected:
  void TearDown() override {
    FileSystem::SetTypeProbe({});
    delete Loaded<MainForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Every path answers with type, as statfs would on such a mount.
  static void Fake(long long type) {
    FileSystem::SetTypeProbe([type](const QString&) { return std::optional<long long>(type); });
  }
  // The files of the workspace's folder with a digest of each.
  QStringList Files() const {
    QStringList files;
    for (const QFileInfo& info : QDir(ws.Folder()).entryInfoList(QDir::Files, QDir::Name)) {
      QFile file(info.filePath());
      file.open(QIODevice::ReadOnly);
      files << info.fileName() + ' ' +
                   QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }
    return files;
  }

  Workspace ws;
  ScriptedBoxes boxes;
};

TEST_F(NetworkShare, TheTypeDecidesWhetherTheFileIsOpened) {
  struct Case {
    const char* name;
    long long type;
    bool opens;
  } cases[] = {
      {"NFS", NFS_SUPER_MAGIC, false},
      {"SMB", SMB_SUPER_MAGIC, false},
      {"CIFS", CIFS_SUPER_MAGIC, false},
      {"CIFS as a sign-extended word", static_cast<int>(CIFS_SUPER_MAGIC), false},
      {"SMB2", SMB2_SUPER_MAGIC, false},
      {"AFS", AFS_FS_MAGIC, false},
      {"9P", V9FS_MAGIC, false},
      {"ext4", EXT4_SUPER_MAGIC, true},
      {"tmpfs", TMPFS_MAGIC, true},
      {"btrfs", BTRFS_SUPER_MAGIC, true},
  };
  for (const Case& c : cases) {
    Fake(c.type);
    Connection connection;
    EXPECT_EQ(connection.Open(ws.DatabasePath()), c.opens) << c.name;
    EXPECT_EQ(FileSystem::NetworkFileSystem(ws.DatabasePath()).isEmpty(), c.opens) << c.name;
  }
  // Without a fake, the real statfs: the workspace lies on a local disk.
  FileSystem::SetTypeProbe({});
  EXPECT_EQ(FileSystem::NetworkFileSystem(ws.DatabasePath()), QString());
}

TEST_F(NetworkShare, TheProgramSaysWhyAndWritesNothing) {
  ws.Exec(QStringLiteral("INSERT INTO Moshtarak(Name) VALUES ('a')"));
  const QStringList before = Files();
  Fake(NFS_SUPER_MAGIC);
  MainForm& main = ShowActive<MainForm>();
  ASSERT_EQ(boxes.Shown().size(), 1);
  const ShownBox& box = boxes.Shown()[0];
  EXPECT_EQ(box.kind, BoxKind::Error);
  EXPECT_EQ(box.title, kWarning);
  const QStringList lines = box.text.split('\n');
  ASSERT_EQ(lines.size(), 2) << box.text.toStdString();
  EXPECT_TRUE(lines[0].startsWith(kUnreadable)) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QFileInfo(ws.DatabasePath()).absoluteFilePath()));
  EXPECT_EQ(lines[1], kWhy);
  EXPECT_EQ(main.LCount->text(), QStringLiteral("0"));
  // With no list the new-service action does nothing; nothing reached the file.
  Click(main.Button4);
  EXPECT_EQ(Files(), before);
}

TEST_F(NetworkShare, ANewDatabaseIsNotCreatedThere) {
  Fake(SMB2_SUPER_MAGIC);
  const QString path = ws.Folder() + QStringLiteral("/new.mdb");
  QString error;
  EXPECT_FALSE(Schema::CreateDatabase(path, &error));
  EXPECT_TRUE(error.contains(path)) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("network filesystem (SMB/CIFS)")))
      << error.toStdString();
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
