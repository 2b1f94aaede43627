/*
 * Lets one copy of the program run per socket name, over a local socket. Start first acts as a
 * client: if another copy answers, it sends that copy one line and reports false. Otherwise it
 * becomes the server, and OnNewConnection turns each matching line from a later copy into
 * ActivateRequested.
 */
#include "multinst.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

namespace kestro {

TSingleInstance::TSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name)
{
    // A given name is used as it stands; only the default gets the user id, so user 1000 listens
    // on a name ending in " 1000".
    if (name_.isEmpty())
        name_ = QString::fromLatin1(kInstanceName) + QStringLiteral(" %1").arg(::getuid());
}

TSingleInstance::~TSingleInstance()
{
    Stop();
}

bool TSingleInstance::Start()
{
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(500)) {
            probe.write(kInstanceName);
            probe.write("\n");
            probe.flush();
            // The caller may end the process right after false, so the line has to leave the
            // socket before Start returns.
            probe.waitForBytesWritten(1000);
            probe.disconnectFromServer();
            return false;
        }
    }
    // Nobody answered: a socket file left by a copy that crashed would block listening.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    // After a failed listen server_ goes back to null, which Stop relies on, and Start still
    // returns true.
    if (!server_->listen(name_)) {
        delete server_;
        server_ = nullptr;
    }
    return true;
}

void TSingleInstance::Stop()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

void TSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray line = socket->readLine().trimmed();
            if (line == kInstanceName) emit ActivateRequested();
        });
        // The line may have arrived before readyRead was connected, and no further signal would
        // then announce it.
        if (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            if (line == kInstanceName) emit ActivateRequested();
        }
    }
}

}  // namespace kestro
