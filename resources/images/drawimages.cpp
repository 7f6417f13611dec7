// Draws the program's pictures: the ribbon buttons (normal, pressed "I" and grayed "G"), the
// window icons and the drag cursor, each also twice as large ("@2x") for screens scaled to 200 %,
// and the program's icon for the desktop menu in the usual sizes. The PNG files beside this file
// (and those of resources/desktop) are its output; to draw them again build it against Qt6::Gui
// and run it with the two target folders as its arguments:
//   g++ -std=c++20 -fPIC drawimages.cpp $(pkg-config --cflags --libs Qt6Gui) -o drawimages
//   QT_QPA_PLATFORM=offscreen ./drawimages resources/images resources/desktop
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// Side of a button picture in glyph units. The button glyphs use coordinates from 0 to 38, and
// DrawButton scales them to pixels, so changing this alone would leave the glyphs off centre.
constexpr int kButton = 38;
const QColor kFace(0xd4, 0xd0, 0xc8);
const QColor kPaper(0xff, 0xff, 0xf4);
const QColor kInk(0x20, 0x20, 0x30);
const QColor kEnvelope(0xf2, 0xe6, 0xb8);
const QColor kBlue(0x1f, 0x5f, 0xbf);
const QColor kGreen(0x1f, 0x8f, 0x3f);
const QColor kRed(0xc8, 0x20, 0x20);
const QColor kTray(0x6f, 0x8f, 0xb0);

using Glyph = std::function<void(QPainter&)>;

// A page with its top right corner cut off by 5 units and text lines every 4 units, starting 8
// below the top and stopping short of the last 3. For QRectF(8, 5, 19, 27) the bottom is 32, so
// lines fall at y = 13, 17, 21 and 25, from x = 11 to 24.
void Sheet(QPainter& p, QRectF r) {
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - 5, r.top());
    path.lineTo(r.right(), r.top() + 5);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.setPen(QPen(QColor(0x90, 0x90, 0xa0), 1));
    for (qreal y = r.top() + 8; y < r.bottom() - 3; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

// The two flap lines meet 2 units below the centre: for QRectF(10, 16, 22, 15) at (21, 25.5). Like
// the other helpers it leaves its pen and brush set, so a caller that draws on must choose its
// own.
void Envelope(QPainter& p, QRectF r) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kEnvelope);
    p.drawRect(r);
    p.drawLine(r.topLeft(), QPointF(r.center().x(), r.center().y() + 2));
    p.drawLine(r.topRight(), QPointF(r.center().x(), r.center().y() + 2));
}

// The sides lean in by 3 units and the rim has a notch 3 units deep. For QRectF(5, 22, 28, 10) the
// rim runs from x = 5 to 12 and 26 to 33, with the notch floor from 14 to 24. A width above 18 is
// needed, or the two notch edges would cross.
void Tray(QPainter& p, QRectF r) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.left() + 3, r.bottom());
    path.lineTo(r.right() - 3, r.bottom());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right() - 7, r.top());
    path.lineTo(r.right() - 9, r.top() + 3);
    path.lineTo(r.left() + 9, r.top() + 3);
    path.lineTo(r.left() + 7, r.top());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kTray);
    p.drawPath(path);
}

// An arrow from `from` to `to` with a head of `head` pixels.
void Arrow(QPainter& p, QPointF from, QPointF to, QColor c, qreal width = 3, qreal head = 6) {
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    QLineF shaft(from, to);
    // The shaft stops short of the tip so that its round end stays hidden under the head. With a
    // head of 6 it loses 3.6 units: an arrow from (19, 12) to (19, 26) has its shaft end at y =
    // 22.4.
    shaft.setLength(shaft.length() - head * 0.6);
    p.drawLine(shaft);
    // The head is built from a line that starts at the tip and points back along the shaft; two
    // copies turned 30 degrees either way give the rear corners. With a head of 6 the sides are
    // 7.2 long, so the head is about 6.2 deep and 7.2 wide.
    QLineF back(to, from);
    back.setLength(head * 1.2);
    QLineF a = back, b = back;
    a.setAngle(back.angle() + 30);
    b.setAngle(back.angle() - 30);
    QPolygonF tip{to, a.p2(), b.p2()};
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(tip);
}

// `r` is the reach from the centre in each direction, not the stroke length: centre (24, 24) with
// 6 spans 18 to 30, and the round pen ends add a little more.
void Cross(QPainter& p, QPointF c, qreal r) {
    p.setPen(QPen(kRed, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(r, -r), c + QPointF(-r, r));
}

// Drawn at fixed button coordinates with the point at (15, 28), so it lands on the lower part of
// the sheet in BMP_NEWLETTER. It takes no rectangle; another place needs a translated painter.
void Pencil(QPainter& p) {
    QPainterPath body;
    body.moveTo(29, 9);
    body.lineTo(33, 13);
    body.lineTo(20, 26);
    body.lineTo(15, 28);
    body.lineTo(17, 22);
    body.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(0xf0, 0xb0, 0x30));
    p.drawPath(body);
}

// Also at fixed coordinates, x from 8 to 30 and y from about 13.5 to 27. The COMMPORT icon reuses
// it by moving the painter first.
void Handset(QPainter& p) {
    QPainterPath h;
    h.moveTo(8, 24);
    h.cubicTo(8, 10, 30, 10, 30, 24);
    h.lineTo(25, 27);
    h.lineTo(23, 21);
    h.cubicTo(20, 19, 18, 19, 15, 21);
    h.lineTo(13, 27);
    h.closeSubpath();
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(0x30, 0x30, 0x38));
    p.drawPath(h);
}

// Pairs each file name stem with its glyph. The table is built on the first call and lives until
// the program ends, so the returned reference stays valid while main loops over it. Within a glyph
// the order matters: later shapes cover earlier ones, which is why arrows and crosses come last.
const std::vector<std::pair<const char*, Glyph>>& Buttons() {
    static const std::vector<std::pair<const char*, Glyph>> buttons = {
        {"BMP_NEWLETTER",
         [](QPainter& p) {
             Sheet(p, QRectF(8, 5, 19, 27));
             Pencil(p);
         }},
        {"BMP_REPLY",
         [](QPainter& p) {
             Envelope(p, QRectF(10, 16, 22, 15));
             Arrow(p, QPointF(22, 11), QPointF(5, 11), kBlue);
         }},
        {"BMP_TOOUTBOX",
         [](QPainter& p) {
             Tray(p, QRectF(5, 22, 28, 10));
             Sheet(p, QRectF(13, 3, 12, 14));
             Arrow(p, QPointF(19, 12), QPointF(19, 26), kGreen);
         }},
        {"BMP_DELETELETTER",
         [](QPainter& p) {
             Sheet(p, QRectF(8, 5, 19, 27));
             Cross(p, QPointF(24, 24), 6);
         }},
        {"BMP_DELIVLETTER",
         [](QPainter& p) {
             Envelope(p, QRectF(4, 10, 20, 14));
             Arrow(p, QPointF(17, 29), QPointF(34, 29), kGreen);
         }},
        {"BMP_DELIVOUTBOX",
         [](QPainter& p) {
             Tray(p, QRectF(3, 22, 24, 10));
             Envelope(p, QRectF(8, 14, 14, 10));
             Arrow(p, QPointF(20, 12), QPointF(34, 4), kGreen);
         }},
        {"BMP_FETCHDEFAULT",
         [](QPainter& p) {
             Tray(p, QRectF(5, 22, 28, 10));
             Envelope(p, QRectF(11, 3, 16, 11));
             Arrow(p, QPointF(19, 13), QPointF(19, 27), kBlue);
         }},
        {"BMP_FETCHALL",
         [](QPainter& p) {
             Tray(p, QRectF(5, 24, 28, 9));
             Envelope(p, QRectF(5, 3, 13, 9));
             Envelope(p, QRectF(20, 3, 13, 9));
             // Drawn after the other two and lower, so it overlaps both by 3 units and the three
             // read as a pile.
             Envelope(p, QRectF(12, 9, 13, 9));
             Arrow(p, QPointF(19, 17), QPointF(19, 28), kBlue);
         }},
        {"BMP_PHONEABORT",
         [](QPainter& p) {
             Handset(p);
             p.setPen(QPen(kRed, 3.5, Qt::SolidLine, Qt::RoundCap));
             // Handset leaves its dark brush set; without this the ellipse would be filled and
             // hide the handset.
             p.setBrush(Qt::NoBrush);
             // The ring is centred on the 38-unit picture. The slash ends lie 10 units away in
             // both directions, about 14.1 from the centre, so they meet the ring of radius 14.
             p.drawEllipse(QPointF(19, 19), 14, 14);
             p.drawLine(QPointF(9, 9), QPointF(29, 29));
         }},
    };
    return buttons;
}

// The bevel in whole pixels of the scaled picture: one line of `scale` pixels a side.
void Bevel(QPainter& p, bool sunken, int scale) {
    int n = kButton * scale;
    p.fillRect(QRect(0, 0, n, n), kFace);
    // Swapping the two edge colours is all that turns a raised button into a sunken one. The dark
    // edges are filled last and therefore own the top right and bottom left corners.
    QColor light = sunken ? QColor(0x80, 0x80, 0x80) : Qt::white;
    QColor dark = sunken ? Qt::white : QColor(0x80, 0x80, 0x80);
    p.fillRect(QRect(0, 0, n, scale), light);
    p.fillRect(QRect(0, 0, scale, n), light);
    p.fillRect(QRect(n - scale, 0, scale, n), dark);
    p.fillRect(QRect(0, n - scale, n, scale), dark);
}

// Composes a button from two layers: the bevel goes straight into the result, the glyph into a
// transparent picture of its own. That way the glyph can be shifted for 'I' or recoloured for 'G'
// without touching the bevel. Any other kind gives the normal picture, and only 'I' is sunken.
QImage DrawButton(const Glyph& glyph, char kind, int scale) {
    int n = kButton * scale;
    QImage img(n, n, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    Bevel(p, kind == 'I', scale);
    QImage g(n, n, QImage::Format_ARGB32);
    g.fill(Qt::transparent);
    {
        // This painter lives in its own block so that it has finished with `g` before the pixels
        // are read or drawn below. The glyph works in 38-unit coordinates; the scaling redraws it
        // sharply at double size instead of enlarging pixels.
        QPainter gp(&g);
        gp.setRenderHint(QPainter::Antialiasing);
        gp.scale(scale, scale);
        glyph(gp);
    }
    if (kind == 'G') {
        // Grayed: the glyph as an etched outline, white shadow under a gray shape.
        QImage shape = g.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                int a = qAlpha(shape.pixel(x, y));
                int v = qGray(shape.pixel(x, y));
                // Reduces the glyph to two grays while keeping its alpha, so smooth edges survive
                // and empty pixels stay invisible. The paper colour has a gray value of 253 and
                // becomes 0xc8; the tray colour has 137 and becomes 0x8c.
                int shade = v > 200 ? 0xc8 : 0x8c;
                shape.setPixel(x, y, qRgba(shade, shade, shade, a));
            }
        QImage white = shape;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                white.setPixel(x, y, qRgba(255, 255, 255, qAlpha(shape.pixel(x, y))));
        // The white copy goes first, one unit right and down, so the gray shape covers it except
        // along the right and lower edges, which gives the etched look.
        p.drawImage(scale, scale, white);
        p.drawImage(0, 0, shape);
    } else {
        // A pressed glyph moves right and down by one unit, 1 pixel at scale 1 and 2 pixels at
        // scale 2, to follow the sunken bevel.
        int shift = kind == 'I' ? scale : 0;
        p.drawImage(shift, shift, g);
    }
    return img;
}

// A 32-unit icon drawn `size` pixels wide.
QImage Icon(const Glyph& glyph, int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The division must be in floating point: size 24 gives 0.75 and 48 gives 1.5, while
    // whole-number division would turn 16 into a scale of 0.
    p.scale(size / 32.0, size / 32.0);
    glyph(p);
    return img;
}

// Indexed by the scale itself. main uses 1 and 2, so the entry at 0 only fills the gap.
const char* const kScaleSuffix[] = {"", "", "@2x"};

}  // namespace

// The first argument is the folder for buttons and icons, by default the current one; the second
// is for the desktop icons and falls back to the first. Both must exist beforehand, since saving
// an image creates no folders.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QString desktop = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir;
    // Kept in a variable because it is drawn twice: as the MAILBOX icon here and as the program
    // icon in the loop at the end. The post is centred under the box at x = 15, and the envelope
    // comes last to lie on its front.
    const Glyph MailBox = [](QPainter& p) {
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(0x3f, 0x6f, 0xb0));
        p.drawRoundedRect(QRectF(4, 8, 22, 14), 6, 6);
        p.setBrush(QColor(0x8a, 0x5a, 0x2a));
        p.drawRect(QRectF(13, 22, 4, 9));
        p.setBrush(kRed);
        p.drawRect(QRectF(24, 4, 2, 10));
        p.drawRect(QRectF(24, 4, 6, 4));
        Envelope(p, QRectF(7, 11, 12, 8));
    };
    for (int scale : {1, 2}) {
        QString suffix = QString::fromLatin1(kScaleSuffix[scale]);
        int size = 32 * scale;
        for (const auto& [name, glyph] : Buttons()) {
            DrawButton(glyph, 'N', scale).save(dir + "/" + name + suffix + ".png");
            DrawButton(glyph, 'I', scale).save(dir + "/" + name + "I" + suffix + ".png");
            DrawButton(glyph, 'G', scale).save(dir + "/" + name + "G" + suffix + ".png");
        }
        Icon(MailBox, size).save(dir + "/MAILBOX" + suffix + ".png");
        Icon(
            [](QPainter& p) {
                Tray(p, QRectF(2, 17, 28, 12));
                Envelope(p, QRectF(8, 3, 16, 11));
                // The arrow crosses the tray's rim at y = 17 downwards; in OUTBOX it points up and
                // away, which tells the two icons apart along with the colour.
                Arrow(p, QPointF(16, 9), QPointF(16, 21), kBlue, 2.5, 5);
            },
            size)
            .save(dir + "/INBOX" + suffix + ".png");
        Icon(
            [](QPainter& p) {
                Tray(p, QRectF(2, 17, 28, 12));
                Envelope(p, QRectF(8, 8, 16, 11));
                Arrow(p, QPointF(16, 12), QPointF(16, 1), kGreen, 2.5, 5);
            },
            size)
            .save(dir + "/OUTBOX" + suffix + ".png");
        Icon(
            [](QPainter& p) {
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(QColor(0xe8, 0xc0, 0x50));
                QPainterPath back;
                back.moveTo(2, 7);
                back.lineTo(12, 7);
                back.lineTo(14, 10);
                back.lineTo(30, 10);
                back.lineTo(30, 27);
                back.lineTo(2, 27);
                back.closeSubpath();
                p.drawPath(back);
                // The sheet goes between the back and the front of the folder. The front starts at
                // y = 13, so only the sheet's top 8 units stay visible.
                Sheet(p, QRectF(7, 5, 16, 15));
                // Sheet has set its paper brush, so the front needs its colour chosen again.
                p.setBrush(QColor(0xf4, 0xd0, 0x68));
                p.drawRect(QRectF(2, 13, 28, 14));
            },
            size)
            .save(dir + "/MAILFOLDER" + suffix + ".png");
        Icon(
            [](QPainter& p) {
                // Each envelope lies 3 units right of and 5 below the one before and covers part
                // of it, so the last is the front of the bundle. The red band crosses only that
                // one, at its middle x = 19.
                Envelope(p, QRectF(3, 4, 20, 13));
                Envelope(p, QRectF(6, 9, 20, 13));
                Envelope(p, QRectF(9, 14, 20, 13));
                p.setPen(QPen(kRed, 2));
                p.drawLine(QPointF(19, 14), QPointF(19, 27));
            },
            size)
            .save(dir + "/LTRBUNDLE" + suffix + ".png");
        Icon(
            [](QPainter& p) {
                // The drag cursor: an arrow with a letter under it; the hot spot is the arrow's tip
                // (1, 1).
                Envelope(p, QRectF(10, 14, 18, 12));
                // The first point is the tip and has to agree with the cursor's hot spot; in the
                // double-size picture it falls at (2, 2). Drawn after the envelope so that the
                // arrow stays whole where they overlap.
                QPolygonF arrow{{1, 1}, {1, 17}, {5, 13}, {8, 20}, {11, 19}, {8, 12}, {13, 12}};
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(Qt::white);
                p.drawPolygon(arrow);
            },
            size)
            .save(dir + "/LETTER_DRAG" + suffix + ".png");
        Icon(
            [](QPainter& p) {
                // A post office: a building with a roof and an envelope over the door.
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(QColor(0xd8, 0xd0, 0xc0));
                p.drawRect(QRectF(5, 13, 22, 16));
                p.setBrush(kRed);
                // The roof reaches 3 units past the walls on each side and 1 unit below their top,
                // which hides the joint.
                p.drawPolygon(QPolygonF{{2, 14}, {16, 3}, {30, 14}});
                p.setBrush(QColor(0x6f, 0x4f, 0x2f));
                p.drawRect(QRectF(13, 21, 6, 8));
                Envelope(p, QRectF(10, 14, 12, 6));
            },
            size)
            .save(dir + "/POSTOFFICE" + suffix + ".png");
        Icon(
            [](QPainter& p) {
                // An address book: a bound cover with an index tab and lines for names.
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(kBlue);
                p.drawRoundedRect(QRectF(6, 3, 20, 26), 2, 2);
                p.setBrush(kPaper);
                p.drawRect(QRectF(10, 7, 13, 18));
                p.setPen(QPen(QColor(0x90, 0x90, 0xa0), 1));
                for (qreal y = 11; y < 24; y += 4)
                    p.drawLine(QPointF(12, y), QPointF(21, y));
                p.setPen(QPen(kInk, 1));
                p.setBrush(kRed);
                // The tab starts at x = 26, exactly where the cover ends, so it sticks out of the
                // book.
                p.drawRect(QRectF(26, 8, 3, 6));
            },
            size)
            .save(dir + "/ADRBOOK" + suffix + ".png");
        Icon([](QPainter& p) { Sheet(p, QRectF(6, 3, 20, 26)); }, size)
            .save(dir + "/LETTER" + suffix + ".png");
        Icon(
            [](QPainter& p) {
                // A call: a modem with its lights and the handset on top.
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(QColor(0xc8, 0xc4, 0xb8));
                p.drawRoundedRect(QRectF(3, 17, 26, 11), 2, 2);
                p.setPen(Qt::NoPen);
                for (int i = 0; i < 4; ++i) {
                    p.setBrush(i == 3 ? kRed : kGreen);
                    // The lights start at x = 7, 12, 17 and 22; the last one is red.
                    p.drawEllipse(QRectF(7 + i * 5, 23, 3, 3));
                }
                // Moves everything drawn after it, so it must follow the modem. The handset then
                // ends at y = 19, 2 units below the modem's top edge at 17, and seems to rest on
                // it.
                p.translate(-3, -8);
                Handset(p);
            },
            size)
            .save(dir + "/COMMPORT" + suffix + ".png");
    }
    // The glyph is drawn afresh at each size rather than resized from one picture, so edges stay
    // sharp from 16 to 256 pixels. Size 48 goes to tarnelmail-48.png.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        Icon(MailBox, size).save(QStringLiteral("%1/tarnelmail-%2.png").arg(desktop).arg(size));
    return 0;
}
