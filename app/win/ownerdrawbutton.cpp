/*
 * Paints a picture button from cached images and keeps it in a desktop record. The table
 * constructor and Read() both finish in LoadPictures(), which needs command_ and the names set
 * first: it takes the object name from one and the size from the other. Painting turns the
 * button's state into an index and gets the image through Picture(), which fills the cache.
 */
#include "app/win/ownerdrawbutton.h"

#include <QPainter>

#include "app/win/guiresources.h"

namespace tarnel {
namespace {

// Indexes into names_, pictures_ and loaded_; Write() and Read() follow the same order, so
// renumbering changes the record.
constexpr int kNormal = 0;
constexpr int kPressed = 1;
constexpr int kGrayed = 2;

}  // namespace

TOwnerDrawButton::TOwnerDrawButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

TOwnerDrawButton::TOwnerDrawButton(QWidget* parent, int command, const std::string& base)
    : TOwnerDrawButton(parent) {
    command_ = command;
    SetNames(base);
    LoadPictures();
}

void TOwnerDrawButton::SetNames(const std::string& base) {
    names_[kNormal] = base;
    names_[kPressed] = base + "I";
    names_[kGrayed] = base + "G";
}

void TOwnerDrawButton::LoadPictures() {
    for (int i = 0; i < 3; ++i) {
        pictures_[i] = QPixmap();
        loaded_[i] = false;
    }
    setObjectName(QStringLiteral("id%1").arg(command_));
    setToolTip(QString());
    // sizeHint() reads the normal picture at once, so the flags must be cleared before this.
    resize(sizeHint());
    update();
}

const QPixmap& TOwnerDrawButton::Picture(int which) const {
    // The flag, not a null pixmap, marks a finished read, so a missing picture is not looked up at
    // every paint.
    if (!loaded_[which]) {
        EnsureGuiResources();
        pictures_[which] = LoadPicture(QString::fromStdString(names_[which]), devicePixelRatioF());
        loaded_[which] = true;
    }
    return pictures_[which];
}

QSize TOwnerDrawButton::sizeHint() const {
    const QPixmap& p = Picture(kNormal);
    QSize size = p.deviceIndependentSize().toSize();
    return p.isNull() ? QSize(40, 40) : QSize(size.width() + 2, size.height() + 2);
}

void TOwnerDrawButton::Enable(bool on) {
    if (isVisible() || testAttribute(Qt::WA_WState_Created)) {
        setEnabled(on);
        // Drops an older request, which showEvent() would otherwise apply over this one.
        pending_.reset();
    } else {
        pending_ = on;
    }
}

void TOwnerDrawButton::showEvent(QShowEvent* e) {
    if (pending_) {
        setEnabled(*pending_);
        pending_.reset();
    }
    QAbstractButton::showEvent(e);
}

int TOwnerDrawButton::ShownPicture() const {
    if (!isEnabled()) return kGrayed;
    if (isDown()) return kPressed;
    return kNormal;
}

void TOwnerDrawButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QPixmap& picture = Picture(ShownPicture());
    if (!picture.isNull()) p.drawPixmap(QRect(1, 1, width() - 2, height() - 2), picture);
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void TOwnerDrawButton::Write(TPStreamOut& os) const {
    os.WriteWord(uint16_t(command_));
    os.WriteWord(uint16_t(x()));
    os.WriteWord(uint16_t(y()));
    for (const std::string& n : names_)
        os.WriteShortString(n);
}

void TOwnerDrawButton::Read(TPStreamIn& is) {
    command_ = is.ReadWord();
    // Through int16_t a negative position survives: -5 is stored as 65531 and comes back as -5.
    int px = int16_t(is.ReadWord());
    int py = int16_t(is.ReadWord());
    for (std::string& n : names_)
        n = is.ReadShortString();
    LoadPictures();
    move(px, py);
    pending_.reset();
}

}  // namespace tarnel
