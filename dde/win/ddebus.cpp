/*
 * Puts the exchange server on a D-Bus connection: Start claims the name, sets up a watcher for
 * leaving clients and registers the root and topic objects; Stop takes this back. When a topic
 * object reports a new conversation, Watch follows that client's bus name. Once the name
 * disappears, the server is told that the client is gone. `bus_` is set only between a Start that
 * got the name and Stop, and so tells whether there is anything to undo.
 */
#include "dde/win/ddebus.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

#include "dde/ddesrv.h"
#include "dde/win/ddetopicobject.h"

namespace tarnel {

TDdeBus::TDdeBus(DDEsrv& server, QObject* parent) : QObject(parent), server_(server) {}

TDdeBus::~TDdeBus() {
    Stop();
}

bool TDdeBus::Start(const QDBusConnection& bus) {
    if (!bus.isConnected()) {
        problem_ = QStringLiteral("there is no session bus (%1)").arg(bus.lastError().message());
        return false;
    }
    bus_ = std::make_unique<QDBusConnection>(bus);
    QDBusConnectionInterface* names = bus_->interface();
    auto reply = names->registerService(QString::fromLatin1(kDdeBusName),
                                        QDBusConnectionInterface::DontQueueService,
                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        problem_ = reply.isValid() ? QStringLiteral("the name %1 is taken by another program")
                                         .arg(QString::fromLatin1(kDdeBusName))
                                   : reply.error().message();
        // Nothing was registered, so dropping the connection is enough and a later Stop returns at
        // once.
        bus_.reset();
        return false;
    }
    registered_ = true;
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(*bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& c) {
        // The watch has done its work once the client has left, so the list of watched names does
        // not grow with every past client.
        watcher_->removeWatchedService(c);
        server_.ClientGone(c.toStdString());
    });
    const QString root = QString::fromLatin1(kDdeBusPath);
    bool ok = bus_->registerObject(root, this, QDBusConnection::ExportAllSlots);
    for (DdeTopic t : DdeTopics()) {
        auto* topic = new TDdeTopicObject(server_, t, this);
        connect(topic, &TDdeTopicObject::Connected, this, &TDdeBus::Watch);
        // After the first failure `ok` skips the remaining registrations; the check below then
        // undoes those already made.
        ok = ok && bus_->registerObject(
                       root + QLatin1Char('/') + TDdeTopicObject::PathOf(t), topic,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    }
    if (!ok) {
        problem_ = QStringLiteral("the service's objects could not be registered");
        Stop();
        return false;
    }
    return true;
}

void TDdeBus::Stop() {
    if (!bus_) return;
    // UnregisterTree removes the topic objects below the root path along with the root itself.
    bus_->unregisterObject(QString::fromLatin1(kDdeBusPath), QDBusConnection::UnregisterTree);
    if (registered_) bus_->interface()->unregisterService(QString::fromLatin1(kDdeBusName));
    registered_ = false;
    bus_.reset();
}

void TDdeBus::Watch(const QString& client) {
    // Watch first, ask afterwards. In the other order a client leaving between the two steps would
    // go unnoticed and its conversation would keep the topic occupied.
    if (!watcher_->watchedServices().contains(client)) watcher_->addWatchedService(client);
    // A client that left before its Connect was answered is gone already.
    if (!bus_->interface()->isServiceRegistered(client).value())
        server_.ClientGone(client.toStdString());
}

QStringList TDdeBus::WildConnect(const QString& service, const QString& topic) {
    // Named strings, because the optional views passed below point into them during the call.
    std::string s = service.toUtf8().toStdString(), t = topic.toUtf8().toStdString();
    QStringList out;
    for (const auto& [svc, name] :
         server_.WildConnect(service.isEmpty() ? std::nullopt : std::optional<std::string_view>(s),
                             topic.isEmpty() ? std::nullopt : std::optional<std::string_view>(t)))
        out << QString::fromStdString(name);
    return out;
}

}  // namespace tarnel
