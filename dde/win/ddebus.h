// The service for other programs on the D-Bus session bus.
//
// The program owns the name "org.tarnelmail.TarnelMail" and serves one object per topic under
// "/org/tarnelmail/TarnelMail" (see TDdeTopicObject); the root object answers WildConnect with the
// topics a client may connect to. Only the user's own session bus is used, so other users cannot
// reach the service. A conversation ends when its client leaves the bus.
//
// Start fails, leaving nothing registered, when there is no session bus or another program (a
// second copy) owns the name; the program then runs without the service, and Problem() says why
// in one line.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QDBusServiceWatcher;

namespace tarnel {

class DDEsrv;

inline constexpr const char* kDdeBusName = "org.tarnelmail.TarnelMail";
inline constexpr const char* kDdeBusPath = "/org/tarnelmail/TarnelMail";

class TDdeBus final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tarnelmail.TarnelMail")

  public:
    TDdeBus(DDEsrv& server, QObject* parent = nullptr);
    ~TDdeBus() override;

    bool Start(const QDBusConnection& bus = QDBusConnection::sessionBus());
    const QString& Problem() const { return problem_; }

  public Q_SLOTS:
    // The topics offered to a wildcard connect: `service` and `topic` may each be empty (none).
    QStringList WildConnect(const QString& service, const QString& topic);

  private:
    void Stop();
    void Watch(const QString& client);

    DDEsrv& server_;
    std::unique_ptr<QDBusConnection> bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool registered_ = false;
    QString problem_;
};

}  // namespace tarnel
