// Programs that keep a database from an attach: isql-fb with an embedded database open for a
// while, and a "server" that takes connections and never answers them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/Process.h"
#include "support/ReportHost.h"

namespace testsupport {

// isql-fb with the database file open for `seconds`, started by the constructor and ready (the
// file open) once ready() answers true. Destroyed, it waits for the program to end.
class DatabaseHolder {
public:
    ~DatabaseHolder() { program_.wait(); }
    DatabaseHolder(const std::string& database, int seconds)
        : program_("sh -c " + shellQuoted("{ echo \"SELECT 'holder-' || 'ready' FROM RDB\\$DATABASE;\"; sleep " +
                                          std::to_string(seconds) + "; } | isql-fb -q -user SYSDBA " +
                                          shellQuoted(database)),
                   dir_.path() + "holder.log") {}
    bool ready() { return program_.waitForOutput("holder-ready", 30000); }
    std::string output() const { return program_.output(); }
    int wait() { return program_.wait(); }

private:
    TempDir dir_;
    Background program_;
};

// A listening socket on the loopback address that accepts nothing: the kernel completes each
// connection, and the client then waits for an answer that never comes.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error("cannot listen on the loopback address");
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { close(); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    // "127.0.0.1/PORT", as a connection entry names a server.
    std::string address() const { return "127.0.0.1/" + std::to_string(port_); }
    // The connections waiting are reset: their clients fail at once.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
