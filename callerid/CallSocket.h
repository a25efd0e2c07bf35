#pragma once
// `dorvanta --call NUMBER`: a phone system hands an incoming call's number to
// the copy of the program running for this account, through a local socket
// in the user's runtime folder. The socket is the owner's alone (mode 0600 in
// the folder of mode 0700), and each side checks that the other runs under
// the same account (SO_PEERCRED). Qt Core only.
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

namespace CallSocket {

// The socket's path: calls in the user's runtime folder.
QString Path();

// Sends number to the running copy and waits for it to take it. Returns the
// exit status of `dorvanta --call`: 0 taken; 1 (with *error) when no copy
// listens or it did not answer.
int Send(const QString& path, const QString& number, QString* error);

// The running copy's end: listens at path while it lives and gives each
// number received to onNumber (on the thread that made it).
class Server : public QObject {
  Q_OBJECT
 public:
  Server(const QString& path, std::function<void(const QString&)> onNumber,
         QObject* parent = nullptr);
  ~Server() override;
  // False (with the reason) when the socket could not be made.
  bool Listening(QString* error = nullptr) const;

 private:
  void Accept();
  QString path_;
  std::function<void(const QString&)> onNumber_;
  int fd_ = -1;
  QString error_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace CallSocket
