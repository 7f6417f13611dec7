// TTitleBarCache: a style for an MDI child whose title changes often (a call's window, whose title
// is the transfer's running count) that draws the title bar again from a picture when what it
// shows has not changed.
//
// It is a proxy over the application's style and passes everything else on. A title bar is drawn
// from the option the sub-window hands its style, whose text the sub-window has already cut to
// the label's width: a minimised window's icon is narrow, so a count at the end of the caption is
// past its edge and the text drawn stays the same from one second to the next. Drawing the bar in
// the stock style costs about half a million instructions (gradients, lines, the buttons, shaped
// text). The cache keeps each bar it draws as a picture over the window's own background colour,
// and draws a picture again when the option (text, size, state, active buttons, palette, icon,
// font and pixel ratio) is one it has drawn lately. A call's title goes round a few texts (the
// dialing caption, the transfer's, the transfer's cut short), so the last kKept bars of each
// window are kept. Anything else is drawn afresh. The pixels are those the stock style draws over
// the window's background.
//
// One cache serves the whole program (Instance) and lives as long as it; a window's
// picture goes when the window does.
//     window->setStyle(TTitleBarCache::Instance());
#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QProxyStyle>
#include <QString>

namespace tarnel {

class TTitleBarCache final : public QProxyStyle {
    Q_OBJECT
  public:
    static TTitleBarCache* Instance();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

    // Bars drawn from a kept picture, and bars drawn afresh (for tests and benchmarks).
    long Reused() const { return reused_; }
    long Drawn() const { return drawn_; }

  private:
    // A call's title goes round a few texts (the dialing caption, the transfer's, the transfer's
    // cut short): the last few bars are kept.
    static constexpr qsizetype kKept = 4;

    TTitleBarCache();
    struct TKept {
        QString key;
        QPixmap picture;
    };
    // The pictures of each window, the last drawn first.
    mutable QHash<const QWidget*, QList<TKept>> kept_;
    mutable long reused_ = 0;
    mutable long drawn_ = 0;
};

}  // namespace tarnel
