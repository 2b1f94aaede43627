// Single instance: the first copy of Kestro listens on a local socket in a folder of the user's
// own; a later copy connects, asks the first to come forward and ends.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QObject>
#include <QString>

class QLocalServer;

namespace kestro {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // The text that names the socket and that a later copy sends.
    static constexpr const char* kInstanceName = "I am the best FTN Message Editor";

    // The folder for the socket: `runtimeDir` ($XDG_RUNTIME_DIR) when it is a folder of user
    // `uid` with mode 0700, else "kestro-<uid>" in `tempDir`, made with mode 0700 and then
    // checked the same way (a link is no folder). Folder empty and Error set when neither serves:
    // a folder another user made or opened up is not used.
    struct TSocketFolder {
        QString Folder;
        QString Error;
    };
    static TSocketFolder SocketFolder(const QString& runtimeDir, const QString& tempDir, uid_t uid);

    // The socket in SocketFolder of $XDG_RUNTIME_DIR and the temporary folder.
    explicit TSingleInstance(QObject* parent = nullptr);
    // The socket at `socketPath` (tests); `uid` is the user whose socket it must be.
    explicit TSingleInstance(const QString& socketPath, uid_t uid = ::getuid(),
                             QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this is the only copy; it then listens for later copies. False when another
    // copy runs: that copy has been asked to come forward and this one should end. Without a
    // folder for the socket, or a socket that cannot be opened, the program runs without the
    // feature (a warning on standard error says why). A file at the socket path that is not a
    // socket of the user is removed, never connected to.
    bool Start();
    // Stops listening (program end).
    void Stop();

    QString SocketPath() const { return path_; }
    // Why the feature is off, empty when it is not.
    QString Error() const { return error_; }

signals:
    // A later copy asked this one to come to the front.
    void ActivateRequested();

private:
    void OnNewConnection();
    void OnLine(const QByteArray& line);

    QString path_;
    QString error_;
    uid_t uid_;
    QLocalServer* server_ = nullptr;
};

}  // namespace kestro
