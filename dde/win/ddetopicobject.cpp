/*
 * Translates D-Bus calls on one topic into calls on the exchange server, which is shared by the
 * topic objects. Each call passes the topic's name and the caller's bus name, so the object itself
 * keeps no conversation state. What the server declines becomes a D-Bus error reply. Conversation
 * runs a list of transactions under a client name of its own and closes it before it returns.
 */
#include "dde/win/ddetopicobject.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>

#include "app/win/bigedit.h"
#include "dde/ddesrv.h"

namespace tarnel {

QDBusArgument& operator<<(QDBusArgument& a, const TDdeTransaction& t) {
    a.beginStructure();
    // Three strings in one structure give the signature (sss), as the introspection text declares
    // it. The reading operator must take the fields in the same order.
    a << t.kind << t.item << t.data;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, TDdeTransaction& t) {
    a.beginStructure();
    a >> t.kind >> t.item >> t.data;
    a.endStructure();
    return a;
}

TDdeTopicObject::TDdeTopicObject(DDEsrv& server, DdeTopic topic, QObject* parent)
    : QObject(parent), server_(server), topic_(topic) {
    // A function-local static runs its initializer once, however many topic objects are made. The
    // list type needs its own registration, as it is the argument type of Conversation.
    static const bool registered = (qDBusRegisterMetaType<TDdeTransaction>(),
                                    qDBusRegisterMetaType<QList<TDdeTransaction>>(), true);
    (void)registered;
}

QString TDdeTopicObject::PathOf(DdeTopic topic) {
    // "In Box" becomes "InBox", since a D-Bus object path may not contain blanks.
    return QString::fromLatin1(TopicName(topic).data(), qsizetype(TopicName(topic).size()))
        .remove(QLatin1Char(' '));
}

QString TDdeTopicObject::Name() const {
    return TextFromBytes(TopicName(topic_));
}

QStringList TDdeTopicObject::Items() const {
    QStringList out;
    for (std::string_view item : TopicItems(topic_))
        out << TextFromBytes(item);
    return out;
}

std::string TDdeTopicObject::Client() const {
    // Empty when the slot is called from within the program, where there is no message to take a
    // sender from.
    return calledFromDBus() ? message().service().toStdString() : std::string();
}

void TDdeTopicObject::NotProcessed(const char* what) {
    if (calledFromDBus())
        sendErrorReply(QString::fromLatin1(kDdeErrorNotProcessed), QString::fromLatin1(what));
}

void TDdeTopicObject::Connect() {
    std::string client = Client();
    if (!server_.Connect(kDdeServiceName, TopicName(topic_), client)) {
        if (calledFromDBus())
            sendErrorReply(QString::fromLatin1(kDdeErrorRefused),
                           QStringLiteral("The topic has a conversation already."));
        return;
    }
    // Only after the server has accepted: the bus then starts watching this client, so that its
    // leaving ends the conversation.
    emit Connected(QString::fromStdString(client));
}

void TDdeTopicObject::Disconnect() {
    if (!server_.Disconnect(TopicName(topic_), Client()))
        NotProcessed("There is no conversation of this client on the topic.");
}

QString TDdeTopicObject::Request(const QString& item) {
    auto text = server_.Request(TopicName(topic_), Client(), item.toUtf8().toStdString());
    if (!text) {
        NotProcessed("The request was not processed.");
        // The error reply has been sent by now, so this empty value does not reach a D-Bus caller.
        return {};
    }
    return TextFromBytes(*text);
}

void TDdeTopicObject::Poke(const QString& item, const QString& data) {
    // Kept in a variable because the view handed to Poke points into its buffer.
    QByteArray bytes = data.toUtf8();
    if (!server_.Poke(TopicName(topic_), Client(), item.toUtf8().toStdString(),
                      std::string_view(bytes.constData(), size_t(bytes.size()))))
        NotProcessed("The poke was not processed.");
}

void TDdeTopicObject::Execute(const QString& command) {
    server_.Execute(TopicName(topic_), Client(), command.toUtf8().toStdString());
    // Sent whatever the server returned, so a caller of Execute gets this error in any case.
    NotProcessed("Commands are not taken.");
}

}  // namespace tarnel

namespace tarnel {

QStringList TDdeTopicObject::Conversation(const QList<TDdeTransaction>& transactions) {
    // Its own name, so that the caller's open conversation on another topic is not touched.
    const std::string client = Client() + "/conversation";
    const std::string_view topic = TopicName(topic_);
    if (!server_.Connect(kDdeServiceName, topic, client)) {
        if (calledFromDBus())
            sendErrorReply(QString::fromLatin1(kDdeErrorRefused),
                           QStringLiteral("The topic has a conversation already."));
        return {};
    }
    QStringList texts;
    int n = 0;
    for (const TDdeTransaction& t : transactions) {
        // Counted from 1 for the error text: if the second of three fails, the caller reads
        // "Transaction 2 (poke Name) was not processed." and the third is not tried.
        ++n;
        const std::string item = t.item.toUtf8().toStdString();
        const QByteArray data = t.data.toUtf8();
        // Stays false for an unknown kind, which therefore ends the conversation like a failed
        // transaction.
        bool done = false;
        if (t.kind == QLatin1String("request")) {
            auto text = server_.Request(topic, client, item);
            // Only requests add a text, so the answer can be shorter than the list of
            // transactions: a poke followed by two requests gives two texts.
            if (text) texts << TextFromBytes(*text);
            done = text.has_value();
        } else if (t.kind == QLatin1String("poke")) {
            done = server_.Poke(topic, client, item,
                                std::string_view(data.constData(), size_t(data.size())));
        } else if (t.kind == QLatin1String("execute")) {
            done = server_.Execute(topic, client, data.toStdString());
        }
        if (!done) {
            server_.Disconnect(topic, client);
            if (calledFromDBus())
                sendErrorReply(QString::fromLatin1(kDdeErrorNotProcessed),
                               QStringLiteral("Transaction %1 (%2 %3) was not processed.")
                                   .arg(n)
                                   .arg(t.kind, t.item));
            return {};
        }
    }
    server_.Disconnect(topic, client);
    return texts;
}

}  // namespace tarnel
