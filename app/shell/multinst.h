// Single instance: the first copy of Kestro listens on a local socket; a later copy connects, asks
// the first to come forward and ends.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kestro {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // The text that names the instance; the user id is added so that users do not meet.
    static constexpr const char* kInstanceName = "I am the best FTN Message Editor";

    // `name` overrides the socket name (tests run beside a real copy).
    explicit TSingleInstance(const QString& name = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this is the only copy; it then listens for later copies. False when another
    // copy runs: that copy has been asked to come forward and this one should end. A socket that
    // cannot be opened leaves the program running without the feature.
    bool Start();
    // Stops listening (program end).
    void Stop();

    QString Name() const { return name_; }

signals:
    // A later copy asked this one to come to the front.
    void ActivateRequested();

private:
    void OnNewConnection();

    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace kestro
