/*
 * Chooses a private folder for a local socket, probes that socket for a running copy, and
 * otherwise listens on it. The constructor settles either path_ or error_, and Start acts on
 * whichever it finds. Once Start has set up server_, the event loop drives the rest:
 * OnNewConnection takes each connection and hands complete lines to OnLine, which emits
 * ActivateRequested when the text matches. Start does not wait for that, so the signal comes only
 * while the event loop runs.
 */
#include "multinst.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>
#include <cstring>

namespace kestro {

namespace {

// Why `folder` cannot hold the socket of user `uid`, empty when it can: it must be a folder
// itself (not a link to one), owned by the user, with mode 0700.
QString FolderFault(const QString& folder, uid_t uid)
{
    struct stat st {};
    // lstat looks at the entry itself. With stat a link would be followed, and the S_ISLNK test
    // below could never be true.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode)) return QStringLiteral("%1 is a symbolic link").arg(folder);
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder").arg(folder);
    if (st.st_uid != uid)
        return QStringLiteral("%1 belongs to user %2, not %3").arg(folder).arg(st.st_uid).arg(uid);
    // The mask keeps the setuid, setgid and sticky bits too, so 01700 is refused as well as 0755.
    // Octal 755 is padded to "0755" for the message.
    if ((st.st_mode & 07777) != 0700)
        return QStringLiteral("%1 has mode %2, not 0700")
            .arg(folder, QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'));
    return QString();
}

}  // namespace

TSingleInstance::TSocketFolder TSingleInstance::SocketFolder(const QString& runtimeDir,
                                                             const QString& tempDir, uid_t uid)
{
    TSocketFolder result;
    // A fault of the runtime folder is not reported; it only leads to the fallback. For user 1000
    // that is "kestro-1000" in tempDir.
    if (!runtimeDir.isEmpty() && FolderFault(runtimeDir, uid).isEmpty()) {
        result.Folder = runtimeDir;
        return result;
    }
    const QString folder = QDir(tempDir).filePath(QStringLiteral("kestro-%1").arg(uid));
    // An existing one is checked like a new one: another user may have made it first.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        result.Error =
            QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    result.Error = FolderFault(folder, uid);
    if (result.Error.isEmpty()) result.Folder = folder;
    return result;
}

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent), uid_(::getuid())
{
    // Exactly one of path_ and error_ is filled here; an empty path_ is how Start knows that the
    // feature is off.
    const TSocketFolder folder =
        SocketFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), uid_);
    if (folder.Folder.isEmpty())
        error_ = folder.Error;
    else
        path_ = QDir(folder.Folder).filePath(QString::fromLatin1(kInstanceName));
}

// The given path is taken as it is: no folder check runs here.
TSingleInstance::TSingleInstance(const QString& socketPath, uid_t uid, QObject* parent)
    : QObject(parent), path_(socketPath), uid_(uid)
{
}

TSingleInstance::~TSingleInstance()
{
    Stop();
}

bool TSingleInstance::Start()
{
    if (path_.isEmpty()) {
        std::fprintf(stderr, "kestro: running without the single-instance check: %s\n",
                     error_.toLocal8Bit().constData());
        return true;
    }
    const QByteArray native = QFile::encodeName(path_);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        // Type and owner are tested before connecting, so the text is sent only to a socket that
        // belongs to uid_.
        if (S_ISSOCK(st.st_mode) && st.st_uid == uid_) {
            QLocalSocket probe;
            probe.connectToServer(path_);
            if (probe.waitForConnected(500)) {
                probe.write(kInstanceName);
                // The receiver reads with canReadLine, which waits for the newline; without it the
                // request would stay in its buffer.
                probe.write("\n");
                probe.flush();
                // This copy is about to end, so the bytes are pushed out here instead of being
                // left to an event loop.
                probe.waitForBytesWritten(1000);
                probe.disconnectFromServer();
                return false;
            }
        }
        // Left by a copy that crashed, or not ours to talk to: it would block listening.
        ::unlink(native.constData());
    }
    server_ = new QLocalServer(this);
    // The access option must be set before listen, since it applies to the socket when it is
    // created.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    if (!server_->listen(path_)) {
        error_ = server_->errorString();
        std::fprintf(stderr, "kestro: running without the single-instance check: %s: %s\n",
                     native.constData(), error_.toLocal8Bit().constData());
        // With server_ null again, Stop has nothing to close, while error_ keeps the reason for
        // Error().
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

void TSingleInstance::OnLine(const QByteArray& line)
{
    // trimmed drops the newline that readLine leaves at the end. Any other text is ignored without
    // an answer.
    if (line.trimmed() == kInstanceName) emit ActivateRequested();
}

void TSingleInstance::OnNewConnection()
{
    // One signal may stand for several waiting connections, so the loop runs until none is
    // pending.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) OnLine(socket->readLine());
        });
        while (socket->canReadLine()) OnLine(socket->readLine());
    }
}

}  // namespace kestro
