/*
 * One background thread carries bytes both ways between each client and a server connection of its
 * own, and looks for a commit in what the client sends. A test connects to the relay's port, arms
 * a cut, commits, then asks whether the cut has come. A cut closes both sockets of the pair that
 * sent the commit, while the listener and other pairs go on.
 */
#pragma once
// A relay between the program and a test's PostgreSQL server over TCP
// (127.0.0.1), which the test can tell to cut the connection at the next
// COMMIT: before the server has it, or once the server has answered it (the
// answer then never arrives).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

class CommitCutter {
 public:
  enum class Cut { None, BeforeCommit, AfterCommit };
  explicit CommitCutter(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    // The socket was bound with port 0, so the system chose a free port, which has to be read
    // back.
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~CommitCutter() {
    stop_ = true;
    // Run polls the listener until it sees the flag, so the thread must end before the listener is
    // closed.
    thread_.join();
    ::close(listener_);
  }
  int Port() const { return port_; }
  void Arm(Cut cut) { cut_ = cut; }
  // cutted_ stays true after a first cut, so once armed again only cut_ tells that the next cut is
  // still to come.
  bool Cutted() const { return cut_ == Cut::None && cutted_; }

 private:
  struct Pair {
    int client, server;
  };
  void Run() {
    std::vector<Pair> pairs;
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const Pair& p : pairs) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      const size_t polled = pairs.size();  // those with places in fds
      if (fds[0].revents & POLLIN) {
        const int client = ::accept(listener_, nullptr, nullptr);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(serverPort_));
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pairs.push_back({client, server});
      }
      // A pair accepted in this round has no place in fds, so it is carried over unread. Pair i
      // has its client at 1 + 2i and its server at 2 + 2i: pair 1 is at 3 and 4.
      std::vector<Pair> kept(pairs.begin() + std::ptrdiff_t(polled), pairs.end());
      for (size_t i = 0; i < polled; ++i) {
        const Pair p = pairs[i];
        bool open = true;
        char buffer[65536];
        if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
          const ssize_t n = ::read(p.client, buffer, sizeof buffer);
          // The 7 bytes take in the closing zero of the literal, so COMMIT matches only where a
          // zero byte follows, as at the end of a query's text.
          const bool commit =
              n > 0 && cut_ != Cut::None && memmem(buffer, size_t(n), "COMMIT", 7) != nullptr;
          if (n <= 0) {
            open = false;
          } else if (commit && cut_ == Cut::BeforeCommit) {
            open = false;
            Done();
          } else {
            (void)!::write(p.server, buffer, size_t(n));
            if (commit) {  // the server's answer, read and thrown away
              (void)!::read(p.server, buffer, sizeof buffer);
              open = false;
              Done();
            }
          }
        }
        if (open && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t n = ::read(p.server, buffer, sizeof buffer);
          if (n <= 0)
            open = false;
          else
            (void)!::write(p.client, buffer, size_t(n));
        }
        if (open) {
          kept.push_back(p);
        } else {
          ::close(p.client);
          ::close(p.server);
        }
      }
      pairs = kept;
    }
    for (const Pair& p : pairs) ::close(p.client), ::close(p.server);
  }
  // cutted_ is set first, so that whoever sees cut_ back at None also sees the cut recorded.
  void Done() {
    cutted_ = true;
    cut_ = Cut::None;
  }
  int serverPort_, port_ = 0, listener_ = -1;
  std::atomic<Cut> cut_{Cut::None};
  std::atomic<bool> cutted_{false}, stop_{false};
  std::thread thread_;
};
