/*
 * Title bar drawing is split three ways: requests that fail the opening test go straight to the
 * base style, a matching key replays a stored picture, and a miss renders one, paints it and
 * stores it. Each window has its own list, ordered by last use, which its destruction removes. The
 * drawing method is const, so the lists and counters it changes are mutable.
 */
#include "app/win/titlebarcache.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace tarnel {

TTitleBarCache* TTitleBarCache::Instance() {
    // Never deleted: windows may still unpolish themselves with it while the program ends.
    static TTitleBarCache* cache = new TTitleBarCache;
    return cache;
}

TTitleBarCache::TTitleBarCache() = default;

void TTitleBarCache::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option);
    // The picture stands for the bar only over a plain background of the window's own, and only
    // under a painter that does not scale or turn it.
    const QBrush background = widget && widget->autoFillBackground()
                                  ? widget->palette().brush(widget->backgroundRole())
                                  : QBrush();
    if (control != CC_TitleBar || !bar || !widget || background.style() != Qt::SolidPattern ||
        painter->transform().type() > QTransform::TxTranslate || bar->rect.isEmpty()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QString key = QStringLiteral("%1|%2,%3,%4,%5|%6|%7|%8|%9|%10|%11|%12|%13|%14|%15")
                            .arg(bar->text)
                            .arg(bar->rect.x())
                            .arg(bar->rect.y())
                            .arg(bar->rect.width())
                            .arg(bar->rect.height())
                            .arg(int(bar->state))
                            .arg(int(bar->titleBarState))
                            .arg(int(bar->titleBarFlags))
                            .arg(int(bar->subControls))
                            .arg(int(bar->activeSubControls))
                            .arg(bar->palette.cacheKey())
                            .arg(bar->icon.cacheKey())
                            .arg(painter->font().key())
                            .arg(background.color().rgba())
                            .arg(ratio);
    // Must be read before operator[] below, which inserts an empty list and would make every
    // window look known, so the clean-up would never be connected.
    const bool known = kept_.contains(widget);
    QList<TKept>& kept = kept_[widget];
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept[i].key != key) continue;
        ++reused_;
        painter->drawPixmap(bar->rect.topLeft(), kept[i].picture);
        // A hit moves to the front, so the entry dropped at the limit is the one unused longest.
        if (i > 0) kept.move(i, 0);
        return;
    }
    ++drawn_;
    // Sized in device pixels: a 200 by 20 bar at ratio 1.5 needs 300 by 30.
    QPixmap picture((QSizeF(bar->rect.size()) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(background.color());
    {
        // The block ends this painter before the picture is drawn and stored.
        QPainter p(&picture);
        p.setFont(painter->font());
        p.setRenderHints(painter->renderHints());
        // Moves the bar's corner to the picture's origin, wherever the bar sits in the window.
        p.translate(-bar->rect.topLeft());
        QProxyStyle::drawComplexControl(control, option, &p, widget);
    }
    painter->drawPixmap(bar->rect.topLeft(), picture);
    // Connected once per window; the pointer serves only as a key by then.
    if (!known)
        connect(widget, &QObject::destroyed, this, [this, widget] { kept_.remove(widget); });
    kept.prepend(TKept{key, std::move(picture)});
    if (kept.size() > kKept) kept.removeLast();
}

}  // namespace tarnel
