// The drag gesture of the FerrowBox list and the class registration of libFerrow.
#include <QListWidget>
#include <QMouseEvent>
#include <QtTest>

#include "draglist/ferrow.h"

namespace {

// Drives a list widget with hand-made mouse events and records what it tells its parent, then
// checks that a window class belongs to the instance that registered it. One list and one
// recording parent, built in initTestCase, serve the gesture tests; init clears the notes and the
// selection between them. The list's notifications are collected by flushing the parent's posted
// events, so a test calls sendPostedEvents before it counts notes.
class Recorder : public QWidget {
  public:
    struct Note {
        int message;
        uint16_t code;
        QPoint point;
        uint32_t lParam;
    };
    std::vector<Note> notes;

  protected:
    bool event(QEvent* e) override {
        // The event type is compared before the static_cast, which has no check of its own. The
        // fields are copied into a Note because Qt deletes a posted event once it is delivered.
        if (e->type() == ferrow::TListNotifyEvent::EventType()) {
            auto* n = static_cast<ferrow::TListNotifyEvent*>(e);
            notes.push_back({n->Message(), n->Code(), n->Point(), n->LParam()});
            return true;
        }
        return QWidget::event(e);
    }
};

void Mouse(QListWidget* list, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QWidget* vp = list->viewport();
    // Qt reports a move with no causing button; the held buttons travel in `buttons`. A release
    // therefore passes NoButton there.
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), vp->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// Only the addresses serve as instance handles, so the equal values do not matter.
const char kInstanceA = 0;
const char kInstanceB = 0;

}  // namespace

class FerrowTest : public QObject {
    Q_OBJECT

    Recorder parent;
    QListWidget* list = nullptr;

    QPoint LineCentre(int row) { return list->visualItemRect(list->item(row)).center(); }

  private slots:
    void initTestCase() {
        QVERIFY(_RegisterList(&kInstanceA) != 0);
        parent.resize(300, 300);
        list = ferrow::CreateListWindow("FerrowBox", &kInstanceA, &parent);
        QVERIFY(list);
        list->setGeometry(0, 0, 300, 300);
        for (int i = 0; i < 6; ++i)
            list->addItem(QStringLiteral("letter %1").arg(i));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
    }

    void init() {
        parent.notes.clear();
        // This leaves the current row as it was, so each gesture test presses a line other than
        // the one left current before it.
        list->clearSelection();
    }

    void clickWithoutMovementSelectsAndNotifiesNothing() {
        Mouse(list, QEvent::MouseButtonPress, LineCentre(2), Qt::LeftButton);
        Mouse(list, QEvent::MouseButtonRelease, LineCentre(2), Qt::NoButton);
        QCoreApplication::sendPostedEvents(&parent);
        QCOMPARE(parent.notes.size(), size_t(0));
        QCOMPARE(list->currentRow(), 2);
    }

    void onePixelStartsDragAndSelectionStaysOnPressedLine() {
        QPoint press = LineCentre(1);
        Mouse(list, QEvent::MouseButtonPress, press, Qt::LeftButton);
        Mouse(list, QEvent::MouseMove, press + QPoint(1, 0), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(&parent);
        QCOMPARE(parent.notes.size(), size_t(1));
        QCOMPARE(parent.notes[0].message, ferrow::kDragStartNotify);
        QCOMPARE(parent.notes[0].code, uint16_t(101));
        QCOMPARE(parent.notes[0].point, press + QPoint(1, 0));

        // The second move adds no note: after the release there are two in all, one start and one
        // drop.
        Mouse(list, QEvent::MouseMove, LineCentre(4), Qt::LeftButton);
        QPoint release = LineCentre(5);
        Mouse(list, QEvent::MouseButtonRelease, release, Qt::NoButton);
        QCoreApplication::sendPostedEvents(&parent);
        QCOMPARE(parent.notes.size(), size_t(2));
        QCOMPARE(parent.notes[1].message, ferrow::kDropNotify);
        QCOMPARE(parent.notes[1].code, uint16_t(101));
        QCOMPARE(parent.notes[1].point, release);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems()[0], list->item(1));
    }

    void releaseOutsideGivesListCoordinates() {
        QPoint press = LineCentre(0);
        Mouse(list, QEvent::MouseButtonPress, press, Qt::LeftButton);
        Mouse(list, QEvent::MouseMove, QPoint(-5, 10), Qt::LeftButton);
        Mouse(list, QEvent::MouseButtonRelease, QPoint(-10, 420), Qt::NoButton);
        QCoreApplication::sendPostedEvents(&parent);
        QCOMPARE(parent.notes.size(), size_t(2));
        QCOMPARE(parent.notes[1].message, ferrow::kDropNotify);
        QCOMPARE(parent.notes[1].point, QPoint(-10, 420));
        // x sits in the low 16 bits as two's complement and y in the high 16: -10 becomes 0xFFF6
        // and 420 is 0x01A4, giving 0x01A4FFF6.
        QCOMPARE(parent.notes[1].lParam, uint32_t(0xFFF6) | (uint32_t(420) << 16));
        // A later plain click is a click again.
        parent.notes.clear();
        Mouse(list, QEvent::MouseButtonPress, LineCentre(3), Qt::LeftButton);
        Mouse(list, QEvent::MouseButtonRelease, LineCentre(3), Qt::NoButton);
        QCoreApplication::sendPostedEvents(&parent);
        QCOMPARE(parent.notes.size(), size_t(0));
        QCOMPARE(list->currentRow(), 3);
    }

    void eachInstanceHasItsOwnClass() {
        // Relies on the registration made in initTestCase, which is still in force here.
        QCOMPARE(_RegisterList(&kInstanceA), 0);  // already registered for this instance
        QCOMPARE(ferrow::CreateListWindow("FerrowBox", &kInstanceB, nullptr), nullptr);
        QVERIFY(_RegisterList(&kInstanceB) != 0);
        std::unique_ptr<QListWidget> b(ferrow::CreateListWindow("FerrowBox", &kInstanceB, nullptr));
        QVERIFY(b);
        QCOMPARE(ferrow::CreateListWindow("LISTBOX", &kInstanceB, nullptr), nullptr);
        // Window `b` still exists at this point, and unregistering succeeds all the same.
        QVERIFY(_UnregisterList(&kInstanceB) != 0);
        QCOMPARE(_UnregisterList(&kInstanceB), 0);
        QCOMPARE(ferrow::CreateListWindow("FerrowBox", &kInstanceB, nullptr), nullptr);
        // Unregistering B leaves A's class usable.
        std::unique_ptr<QListWidget> a(ferrow::CreateListWindow("FerrowBox", &kInstanceA, nullptr));
        QVERIFY(a);
        QCOMPARE(WEP(FERROW_WEP_SYSTEM_EXIT), 1);
    }
};

QTEST_MAIN(FerrowTest)
#include "ferrow_test.moc"
