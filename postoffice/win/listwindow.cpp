/*
 * Builds and runs a fixed-size window with a sorted list and three buttons, leaving the meaning of
 * the buttons to the derived class. Clicks and double clicks end in the virtual entry commands,
 * which in turn use SelectedLine, AddLine and RemoveLine to keep the list in step with their data.
 * Lines are known by their text alone. Write and Read must agree on the record's length, though
 * the sizes in it do not shape the window.
 */
#include "postoffice/win/listwindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/win/guiresources.h"
#include "app/win/idbutton.h"
#include "platform/messagebox.h"

namespace tarnel {
namespace {

constexpr int kButtonHeight = 30;
constexpr int kNarrowButton = 55;
constexpr int kWideButton = 75;

QPushButton* MakeButton(QWidget* parent, const char* text, int id, int width) {
    QPushButton* b = IdButton(parent, QString::fromLatin1(text), id);
    b->setMinimumSize(width, kButtonHeight);
    return b;
}

// Four 16-bit words, 8 bytes a rectangle. The step through int16_t keeps negative coordinates in
// two's complement: -1 is written as 0xFFFF.
void WriteRect(TPStreamOut& os, const QRect& r) {
    for (int v : {r.x(), r.y(), r.width(), r.height()})
        os.WriteWord(uint16_t(int16_t(v)));
}

}  // namespace

TListWindow::TListWindow(const QString& title, const QString& icon) {
    EnsureGuiResources();
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/images/%1.png").arg(icon)));
    // CustomizeWindowHint switches off the default title bar parts, so just those named here
    // appear.
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    auto* content = new QWidget(this);
    list_ = new QListWidget(content);
    list_->setObjectName(QStringLiteral("id%1").arg(kListId));
    list_->setSortingEnabled(true);
    new_ = MakeButton(content, "&New", kNewId, kNarrowButton);
    edit_ = MakeButton(content, "&Edit", kEditId, kNarrowButton);
    delete_ = MakeButton(content, "&Delete", kDeleteId, kWideButton);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addWidget(new_);
    buttons->addStretch(1);
    buttons->addWidget(edit_);
    buttons->addStretch(1);
    buttons->addWidget(delete_);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 8);
    layout->setSpacing(8);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    setWidget(content);
    setFocusProxy(list_);
    resize(kWidth, kHeight);
    setFixedSize(kWidth, kHeight);

    // The commands are pure virtual and must not run during construction; the lambdas reach the
    // derived versions at the time of the click.
    connect(new_, &QPushButton::clicked, this, [this] { NewEntry(); });
    connect(edit_, &QPushButton::clicked, this, [this] { EditEntry(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteEntry(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { EditEntry(); });
}

QPushButton* TListWindow::Button(int id) const {
    switch (id) {
        case kNewId:
            return new_;
        case kEditId:
            return edit_;
        case kDeleteId:
            return delete_;
        default:
            return nullptr;
    }
}

QString TListWindow::SelectedLine() const {
    QListWidgetItem* item = list_->currentItem();
    // An item can be current without being selected, for instance after the selection was cleared,
    // so both are checked.
    return item && item->isSelected() ? item->text() : QString();
}

void TListWindow::AddLine(const QString& text, bool select) {
    auto* item = new QListWidgetItem(text);
    list_->addItem(item);
    // Sorting decides where the item lands, so it is selected by its pointer and not by a row
    // number.
    if (select) list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
}

bool TListWindow::RemoveLine(const QString& text) {
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->text() == text) {
            // takeItem gives up ownership, so the item is deleted here; returning at once avoids
            // going on with shifted row numbers.
            delete list_->takeItem(i);
            return true;
        }
    return false;
}

void TListWindow::SetupWindow() {
    bool restored = Restored();
    TGrayWindow::SetupWindow();
    // An icon keeps the icon's size; the window gets its fixed size back when it is restored.
    if (restored && !isMinimized()) setFixedSize(kWidth, kHeight);
}

void TListWindow::Activated(bool active) {
    if (active) list_->setFocus();
}

void TListWindow::closeEvent(QCloseEvent* e) {
    // These windows live as long as the frame: Close only iconises them.
    e->ignore();
    showMinimized();
}

void TListWindow::focusInEvent(QFocusEvent* e) {
    TGrayWindow::focusInEvent(e);
    list_->setFocus();
}

void TListWindow::Write(TPStreamOut& os) const {
    TGrayWindow::Write(os);
    os.WriteFormatByte();
    WriteRect(os, QRect(0, 0, kWidth, kHeight));
    // Follows the order of the ids (202, 203, 204), not the order on screen. Changing it changes
    // the record's layout.
    for (QPushButton* b : {new_, delete_, edit_})
        WriteRect(os, b->geometry());
}

// Mirrors Write: the base class part, the version byte, then 4 rectangles of 4 words. The words
// must be consumed although unused, or whatever follows in the stream would be read from the wrong
// place.
void TListWindow::Read(TPStreamIn& is) {
    TGrayWindow::Read(is);
    if (!is.Good()) return;
    if (!ReadFormat(is)) return;
    // The rectangles are fixed by the window itself; they are read past.
    for (int i = 0; i < 16; ++i)
        is.ReadWord();
}

}  // namespace tarnel
