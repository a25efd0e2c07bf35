#include "widgets/DataBoxes.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/Database.h"
#include "data/DatabaseConf.h"
#include "data/FileSystem.h"
#include "data/JetHeader.h"
#include "data/RecordSource.h"
#include "widgets/MessageBox.h"

namespace {

// The file a path names, its links followed: the program folder's db.mdb of
// the package is a link into /var/lib/dorvanta. Each link is read by itself,
// which needs no right on the folder it points into.
QString RealFile(const QString& path) {
  QString file = QFileInfo(path).absoluteFilePath();
  for (int hop = 0; hop < 16; ++hop) {
    const QFileInfo link(file);
    if (!link.isSymLink()) break;
    file = QDir::cleanPath(link.symLinkTarget());
  }
  return file;
}

// The file is there (or its folder is shut to this account) but the account
// has no right to open it for writing.
bool LacksRights(const QString& file) {
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

}  // namespace

bool ReadWatch::Check(bool ok, const RecordSource& source) {
  if (ok) {
    warned_ = false;
    return true;
  }
  if (!warned_) {
    warned_ = true;
    // A server: where it is (host, database; never a password).
    if (const QString conninfo = Connection::ConnInfoFromConnectionText(source.ConnectionString());
        !conninfo.isEmpty()) {
      ShowBox(BoxKind::Error,
              QStringLiteral(" بانک اطلاعاتي برنامه در دسترس نيست ") +
                  LeftToRight(DatabaseConf::Parse(conninfo).where),
              QStringLiteral("Warning !"));
      return false;
    }
    const QString path = Connection::PathFromConnectionText(source.ConnectionString());
    const QString file = RealFile(path);
    QString text = QStringLiteral(" بانک اطلاعاتي برنامه در دسترس نيست ") + LeftToRight(file);
    // An account outside the database's group (the package's folder and file
    // are the group dorvanta's alone).
    if (LacksRights(file))
      text += QStringLiteral(
          "\n براي کار با بانک اطلاعاتي، حساب کاربري شما بايد عضو گروه \u2066dorvanta\u2069 باشد؛ "
          "پس از افزودن به گروه، يک بار از سيستم خارج و دوباره وارد شويد ");
    // The program refuses a database on a network share (Connection::Open).
    if (!FileSystem::NetworkFileSystem(path).isEmpty())
      text += QStringLiteral(
          "\n بانک اطلاعاتي روي پوشه اشتراکي شبکه است و برنامه آن را فقط از ديسک همين رايانه باز "
          "مي کند ");
    // The earlier program's own file, left where the new one belongs: how to
    // bring it over (the program never converts a file itself).
    if (JetHeader::OfFile(path) != JetHeader::Kind::None)
      text += QStringLiteral(
          "\n اين فايل، بانک اطلاعاتي برنامه قبلي است. براي آوردن اطلاعات آن، نام فايل را به "
          "\u2066db-old.mdb\u2069 تغيير دهيد و در همين پوشه بنويسيد: \n"
          "\u2066dorvanta-db import db-old.mdb db.mdb\u2069 ");
    ShowBox(BoxKind::Error, text, QStringLiteral("Warning !"));
  }
  return false;
}

bool DeleteAfterYes(RecordSource& source, const QString& title, const QString& field,
                    const QString& value) {
  if (ShowBox(BoxKind::Question, QStringLiteral(" آيا مطمئن به حذف اين گزينه از ليست هستيد ؟ "),
              title) != BoxAnswer::Yes)
    return false;
  if (field.isEmpty() ? source.Delete() : source.DeleteIf(field, value)) return true;
  if (source.LastFailure() != DbFailure::Changed) ShowWriteFailed();
  return false;
}

void ShowWriteFailed() {
  // The server is out of reach: it says so, and where it is.
  if (const QString server = Connection::UnreachableServer(); !server.isEmpty()) {
    ShowBox(BoxKind::Error,
            QStringLiteral(" بانک اطلاعاتي برنامه در دسترس نيست ") +
                LeftToRight(DatabaseConf::Parse(server).where),
            QStringLiteral("Warning !"));
    return;
  }
  ShowBox(BoxKind::Error, QStringLiteral(" ثبت اطلاعات در بانک اطلاعاتي انجام نشد "),
          QStringLiteral("Warning !"));
}
