// One topic of the service as a D-Bus object ("/org/tarnelmail/TarnelMail/AddressBook", ...,
// "/org/tarnelmail/TarnelMail/InBox") with the interface "org.tarnelmail.TarnelMail.Topic".
//
// The conversation belongs to the caller's unique bus name: Connect opens it, the other methods
// act in it, Disconnect ends it (so does the caller leaving the bus). A transaction that is not
// processed is answered with the error "org.tarnelmail.TarnelMail.Error.NotProcessed" (a refused
// Connect with "...Error.Refused"), so `gdbus call` and `busctl call` fail visibly.
//
// A command-line tool makes a new bus connection for each call, so its conversation would end
// with every call. Conversation runs a whole conversation in one call instead: connect, the
// transactions in order, disconnect. It answers the texts of the requests, or the error of the
// first transaction that was not processed (those before it have taken effect).
#pragma once

#include <QDBusArgument>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>

#include "dde/ddetopic.h"

namespace tarnel {

class DDEsrv;

// One transaction of a Conversation call: "request", "poke" or "execute", the item, the data.
struct TDdeTransaction {
    QString kind, item, data;
};
QDBusArgument& operator<<(QDBusArgument& a, const TDdeTransaction& t);
const QDBusArgument& operator>>(const QDBusArgument& a, TDdeTransaction& t);

inline constexpr const char* kDdeErrorNotProcessed = "org.tarnelmail.TarnelMail.Error.NotProcessed";
inline constexpr const char* kDdeErrorRefused = "org.tarnelmail.TarnelMail.Error.Refused";

class TDdeTopicObject final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tarnelmail.TarnelMail.Topic")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.tarnelmail.TarnelMail.Topic\">\n"
                "    <annotation name=\"org.freedesktop.DBus.DocString\" value=\"One topic of "
                "the TARNELMAIL service. Connect first; one client per topic at a time.\"/>\n"
                "    <method name=\"Connect\"/>\n"
                "    <method name=\"Disconnect\"/>\n"
                "    <method name=\"Request\">\n"
                "      <annotation name=\"org.freedesktop.DBus.DocString\" value=\"The text "
                "of an item of the held object or setting.\"/>\n"
                "      <arg name=\"item\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Poke\">\n"
                "      <annotation name=\"org.freedesktop.DBus.DocString\" value=\"Sets an "
                "item: New, Select, NewLetter and NewFolder take an object, Insert stores it.\"/>\n"
                "      <arg name=\"item\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"data\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"Conversation\">\n"
                "      <annotation name=\"org.freedesktop.DBus.DocString\" value=\"A whole "
                "conversation in one call: (kind, item, data) with kind request, poke or execute; "
                "answers the requested texts.\"/>\n"
                "      <arg name=\"transactions\" type=\"a(sss)\" direction=\"in\"/>\n"
                "      <arg name=\"texts\" type=\"as\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Execute\">\n"
                "      <annotation name=\"org.freedesktop.DBus.DocString\" value=\"No command "
                "is taken.\"/>\n"
                "      <arg name=\"command\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <property name=\"Name\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Items\" type=\"as\" access=\"read\"/>\n"
                "  </interface>\n")
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QStringList Items READ Items)

  public:
    TDdeTopicObject(DDEsrv& server, DdeTopic topic, QObject* parent);

    // The object's path under the service's root: the topic name without blanks.
    static QString PathOf(DdeTopic topic);
    QString Name() const;
    QStringList Items() const;

  public Q_SLOTS:
    void Connect();
    void Disconnect();
    QString Request(const QString& item);
    void Poke(const QString& item, const QString& data);
    void Execute(const QString& command);
    QStringList Conversation(const QList<tarnel::TDdeTransaction>& transactions);

  Q_SIGNALS:
    // A client opened a conversation (the bus watches it from then on).
    void Connected(const QString& client);

  private:
    std::string Client() const;
    void NotProcessed(const char* what);

    DDEsrv& server_;
    DdeTopic topic_;
};

}  // namespace tarnel

Q_DECLARE_METATYPE(tarnel::TDdeTransaction)
