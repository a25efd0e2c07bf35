#include "widgets/DataBoxes.h"

#include <QFileInfo>

#include "data/Database.h"
#include "data/DatabaseConf.h"
#include "data/FileSystem.h"
#include "data/JetHeader.h"
#include "data/RecordSource.h"
#include "widgets/MessageBox.h"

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
    QString text = QStringLiteral(" بانک اطلاعاتي برنامه در دسترس نيست ") +
                   LeftToRight(QFileInfo(path).absoluteFilePath());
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
