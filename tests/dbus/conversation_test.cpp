// Conversations on the session bus as a program holds them: one connection's calls form one
// conversation, a second connection is refused the topic until the first leaves the bus, and a
// transaction outside a conversation is answered with the NotProcessed error. Run under
// dbus-run-session; the server and its clients are three connections of this process.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QtTest>
#include <memory>

#include "dde/ddesrv.h"
#include "dde/deskddehost.h"
#include "dde/win/ddebus.h"
#include "dde/win/ddetopicobject.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "postoffice/streamables.h"
#include "store/desk.h"
#include "store/letterstreamables.h"
#include "support/tempdir.h"

using namespace tarnel;

namespace {

// A call from `client` to a topic, answered while this thread's loop serves the server.
QDBusMessage Call(QDBusConnection& client, const QString& topic, const QString& method,
                  const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QString::fromLatin1(kDdeBusName), QString::fromLatin1(kDdeBusPath) + "/" + topic,
        QStringLiteral("org.tarnelmail.TarnelMail.Topic"), method);
    m.setArguments(args);
    return client.call(m, QDBus::BlockWithGui, 5000);
}

bool Ok(const QDBusMessage& m) {
    return m.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

class ConversationTest : public QObject {
    Q_OBJECT

    test::TTempDir dir;
    TSilentMessageBox box;
    TPasswordVault vault{dir.File("key")};
    TIdxCollTInfoServ postOffice;
    TIdxCollTPerson book;
    TMailRefs refs{&postOffice, &book, &vault};
    TDesk desk{dir.Path(), refs, &box, SystemClock()};
    TProfile profile{dir.File("tarnelmail.ini")};
    TDeskDdeHost host{
        desk, book, postOffice, vault, profile, dir.File("addrbook.dat"), dir.File("postoffc.dat"),
        &box};
    DDEsrv server{host};
    TDdeBus bus{server};

  private slots:
    void initTestCase() {
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        QCOMPARE(desk.Open(), TDesk::OpenResult::Opened);
        QVERIFY2(bus.Start(), qPrintable(bus.Problem()));
    }

    void conversationSpansCalls() {
        // The connection closes when its last handle goes: `a` lives in a box that can be emptied.
        auto held = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "a"));
        QDBusConnection& a = *held;
        QDBusConnection b = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "b");
        QVERIFY(Ok(Call(a, "AddressBook", "Connect")));
        QVERIFY(Ok(Call(a, "AddressBook", "Poke", {"New", "Dora"})));
        QVERIFY(Ok(Call(a, "AddressBook", "Poke", {"ID", "dora@example.org"})));
        QDBusMessage refused = Call(b, "AddressBook", "Connect");
        QCOMPARE(refused.errorName(), QString::fromLatin1(kDdeErrorRefused));
        QDBusMessage outside = Call(b, "AddressBook", "Request", {"Name"});
        QCOMPARE(outside.errorName(), QString::fromLatin1(kDdeErrorNotProcessed));
        QVERIFY(Ok(Call(a, "AddressBook", "Poke", {"Insert", ""})));
        QVERIFY(Ok(Call(a, "AddressBook", "Poke", {"Select", "Dora"})));
        QDBusMessage id = Call(a, "AddressBook", "Request", {"ID"});
        QVERIFY(Ok(id));
        QCOMPARE(id.arguments().value(0).toString(), QStringLiteral("dora@example.org"));

        // The first client leaves the bus without a Disconnect: the topic is free again.
        held.reset();
        QDBusConnection::disconnectFromBus("a");
        QTRY_VERIFY_WITH_TIMEOUT(server.ClientOf(DdeTopic::AddressBook).empty(), 5000);
        QVERIFY(Ok(Call(b, "AddressBook", "Connect")));
        QVERIFY(Ok(Call(b, "AddressBook", "Disconnect")));
        QCOMPARE(Call(b, "AddressBook", "Disconnect").errorName(),
                 QString::fromLatin1(kDdeErrorNotProcessed));
        QDBusConnection::disconnectFromBus("b");
        QVERIFY(book.FindByName("Dora") != nullptr);
    }
};

QTEST_GUILESS_MAIN(ConversationTest)
#include "conversation_test.moc"
