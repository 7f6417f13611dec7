// The service for other programs on the session bus: what an address-book request costs on top
// of the bus itself. Run it under a session bus of its own:
//
//     dbus-run-session -- build/bench/bench_dde
//
// A child process serves a data directory whose address book holds N persons; this process, a
// separate bus client, opens a conversation on "AddressBook", selects one person and then, 1,000
// times in turn, requests its "ID" and pings the server's connection
// (org.freedesktop.DBus.Peer.Ping). Figures (medians of the round trips):
//
//   1. request / ping with 10 persons                                         target <= 1.5
//   2. (request / ping with the fullest book) / figure 1                      target <= 1.1
//
// The address book holds at most 256 persons (its ids), so the fullest book is 256 persons.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dde/ddesrv.h"
#include "dde/deskddehost.h"
#include "dde/win/ddebus.h"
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

constexpr int kRounds = 1000;

int Serve(int persons, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegisterPostOfficeStreamables();
    RegisterLetterStreamables();
    test::TTempDir dir;
    TSilentMessageBox box;
    TPasswordVault vault(dir.File("key"));
    TIdxCollTInfoServ postOffice;
    TIdxCollTPerson book;
    postOffice.Add(std::make_unique<TInfoServ>("Alpha"));
    for (int i = 0; i < persons; ++i)
        book.Add(std::make_unique<TPerson>("Person " + std::to_string(i),
                                           "p" + std::to_string(i) + "@alpha", postOffice.At(0)));
    TMailRefs refs(&postOffice, &book, &vault);
    TDesk desk(dir.Path(), refs, &box, SystemClock());
    desk.Open();
    TProfile profile(dir.File("tarnelmail.ini"));
    TDeskDdeHost host(desk, book, postOffice, vault, profile, dir.File("addrbook.dat"),
                      dir.File("postoffc.dat"), &box);
    DDEsrv server(host);
    TDdeBus bus(server);
    if (!bus.Start()) {
        std::fprintf(stderr, "bench_dde: %s\n", bus.Problem().toLocal8Bit().constData());
        return 1;
    }
    return app.exec();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The request / ping ratio against a server with `persons` persons.
// The server is this program again ("bench_dde serve N"), started afresh: a forked copy of a
// process whose bus connection runs its own thread would inherit that connection's state.
double Measure(const char* self, int persons) {
    pid_t child = fork();
    if (child == 0) {
        std::string n = std::to_string(persons);
        execl(self, self, "serve", n.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    const QString name = QString::fromLatin1(kDdeBusName);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                        QStringLiteral("bench%1").arg(persons));
    while (!bus.interface()->isServiceRegistered(name).value())
        QThread::msleep(20);
    const QString book = QString::fromLatin1(kDdeBusPath) + QStringLiteral("/AddressBook");
    const QString topic = QStringLiteral("org.tarnelmail.TarnelMail.Topic");
    auto call = [&](const QString& path, const QString& iface, const QString& method,
                    const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(name, path, iface, method);
        m.setArguments(args);
        auto start = std::chrono::steady_clock::now();
        QDBusMessage r = bus.call(m);
        auto end = std::chrono::steady_clock::now();
        if (r.type() != QDBusMessage::ReplyMessage) {
            std::fprintf(stderr, "bench_dde: %s failed: %s\n", qPrintable(method),
                         qPrintable(r.errorMessage()));
            std::exit(1);
        }
        return std::chrono::duration<double, std::micro>(end - start).count();
    };
    call(book, topic, QStringLiteral("Connect"), {});
    call(book, topic, QStringLiteral("Poke"),
         {QStringLiteral("Select"), QStringLiteral("Person %1").arg(persons - 1)});
    std::vector<double> requests, pings;
    for (int i = 0; i < kRounds; ++i) {
        requests.push_back(call(book, topic, QStringLiteral("Request"), {QStringLiteral("ID")}));
        pings.push_back(
            call(book, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"), {}));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    while (bus.interface()->isServiceRegistered(name).value())
        QThread::msleep(20);
    double ratio = Median(requests) / Median(pings);
    std::printf("%4d persons: request median %.1f us, ping median %.1f us, ratio %.3f\n", persons,
                Median(requests), Median(pings), ratio);
    return ratio;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "serve") return Serve(std::atoi(argv[2]), argc, argv);
    QCoreApplication app(argc, argv);
    double small = Measure("/proc/self/exe", 10);
    double full = Measure("/proc/self/exe", int(kIdxCollIds));
    std::printf("1. request / ping, 10 persons: %.3f (target <= 1.5)\n", small);
    std::printf("2. ratio with %zu persons / ratio with 10: %.3f (target <= 1.1)\n", kIdxCollIds,
                full / small);
    return 0;
}
