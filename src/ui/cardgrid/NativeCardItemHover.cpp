// The card under the pointer: lift and shadow, the footer swap, the buttons' fade, the members'
// previews made ahead, and the burst of a button press.
#include "ui/cardgrid/CardBurst.h"
#include "ui/cardgrid/CardShadow.h"
#include "ui/cardgrid/NativeCardItem.h"

#include "basics/FileURL.h"
#include "systemfonts/SystemFontFolders.h"
#include "ui/kit/Style.h"

#include <QEnterEvent>
#include <QPainter>
#include <cmath>

namespace vantyr {

// ---- BurstLayer

BurstLayer::BurstLayer(QWidget* parent)
    : QWidget(parent)
{
    // This constructor leaves the layer hidden and its timer idle; launch starts both and clear
    // stops them again. The clock runs on from here, so the dots of several bursts can be timed
    // against one time base.
    setObjectName(QStringLiteral("burstLayer"));
    // launch raises the layer above the buttons, so without this attribute it would take the
    // clicks and the hover meant for them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_clock.start();
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, &BurstLayer::tick);
    hide();
}

// Dot i flies at i times 60 degrees. The sine is subtracted because y grows downwards in a widget,
// so the angles run counter-clockwise: dot 0 goes right, and dot 1 goes up and right by (0.5 r,
// 0.87 r).
QPointF BurstLayer::endPoint(const QPointF& centre, int i)
{
    const double theta = i * 60 * M_PI / 180;
    const double r = distances[i];
    return {centre.x() + r * std::cos(theta), centre.y() - r * std::sin(theta)};
}

void BurstLayer::launch(const QPointF& centre, const QColor& color)
{
    const qint64 now = m_clock.elapsed();
    for (int i = 0; i < 6; ++i) {
        // Dots are appended, not replaced, so a second press during a flight adds six more beside
        // those still moving. Each dot keeps its own birth time and delay.
        m_dots.append({centre, endPoint(centre, i), color, now, i * staggerMs});
    }
    // The layer follows the card's size only here, at each launch, so it needs a parent widget at
    // this point.
    setGeometry(parentWidget()->rect());
    raise();
    show();
    m_frame.start();
    update();
}

void BurstLayer::clear()
{
    m_dots.clear();
    m_frame.stop();
    hide();
}

void BurstLayer::tick()
{
    const qint64 now = m_clock.elapsed();
    // Age counts from the launch, not from the dot's delayed start. lifetimeMs therefore has to
    // cover the longest delay plus the flight, 5 * staggerMs + flightMs, or the last dots vanish
    // early.
    m_dots.removeIf([now](const Dot& dot) { return now - dot.born >= lifetimeMs; });
    if (m_dots.isEmpty()) {
        clear();
        return;
    }
    update();
}

void BurstLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qint64 now = m_clock.elapsed();
    const QEasingCurve curve = Motion::easeOut();
    for (const Dot& dot : m_dots) {
        const qint64 t = now - dot.born - dot.delayMs;
        // Before its start and after its flight a dot is invisible.
        if (t < 0 || t >= flightMs) {
            continue;
        }
        // One eased value drives both path and fade: at 0.5 the dot is halfway to its end point
        // and half transparent.
        const double eased = curve.valueForProgress(double(t) / flightMs);
        const QPointF at = dot.from + (dot.to - dot.from) * eased;
        QColor c = dot.color;
        c.setAlphaF(float(1.0 - eased));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(at.x() - 2, at.y() - 2, 4, 4), 2, 2);
    }
}

// ---- Hover

void NativeCardItem::enterEvent(QEnterEvent* event)
{
    CardContainerView::enterEvent(event);
    // The flag lets one stay of the pointer start the hover work once, however many enter events
    // arrive before a leave.
    if (m_isHovering) {
        return;
    }
    m_isHovering = true;
    applyHover(true);
    preactivateMembersOnHover();
}

void NativeCardItem::leaveEvent(QEvent* event)
{
    CardContainerView::leaveEvent(event);
    if (!m_isHovering) {
        return;
    }
    m_isHovering = false;
    applyHover(false);
}

void NativeCardItem::setRestGeometry(const QRect& geometry)
{
    // The rest geometry is the card's place without any lift; the real one is derived from it each
    // time, so lifts never add up. With a rest top of 100, a lift of 2 gives 98 and a lift of 0.4
    // rounds to 0 and leaves 100.
    m_restGeometry = geometry;
    const QRect lifted = geometry.translated(0, -int(std::lround(m_hoverLift.lift)));
    if (this->geometry() != lifted) {
        setGeometry(lifted);
    }
}

void NativeCardItem::setHoverLift(const HoverLift& lift)
{
    if (lift == m_hoverLift) {
        return;
    }
    // The old bounds must be taken before m_hoverLift and the geometry change, or the grid would
    // not repaint the area the old shadow leaves.
    QWidget* grid = parentWidget();
    // The shadow lies outside the card: the grid repaints where it was and where it goes.
    const QRectF before =
        CardShadow::bounds(QRectF(geometry()), m_hoverLift.shadowRadius, m_hoverLift.shadowOffset);
    m_hoverLift = lift;
    // Without a valid rest rectangle there is no place to lift from, so only the stored values
    // change.
    if (m_restGeometry.isValid()) {
        setRestGeometry(m_restGeometry);
    }
    if (grid) {
        const QRectF after =
            CardShadow::bounds(QRectF(geometry()), lift.shadowRadius, lift.shadowOffset);
        // The rectangle is rounded outwards and widened by 2 pixels, so soft edges of the shadow
        // leave no traces.
        grid->update(before.united(after).toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

void NativeCardItem::animateHover(const char* key, double HoverLift::*field, double target, int ms)
{
    Motion::animate(this, key, m_hoverLift.*field, target, ms, Motion::easeInOut(),
                    [this, field](double v) {
                        // Each step copies the current state and replaces one field. The four
                        // hover animations run side by side, and a copy taken at the start would
                        // undo the progress of the other three.
                        HoverLift lift = m_hoverLift;
                        lift.*field = v;
                        setHoverLift(lift);
                    });
}

void NativeCardItem::applyHover(bool hovering)
{
    const bool reduce = Motion::reduceMotion();
    const int ms = reduce ? 0 : 200;
    // Each property runs from its current value, so a quick enter and leave reverses smoothly
    // from wherever the card is.
    const double opacity = hovering ? (isDarkAppearance() ? 0.6 : 0.06) : 0.0;
    animateHover("hover_shadowOpacity", &HoverLift::shadowOpacity, opacity, ms);
    animateHover("hover_shadowRadius", &HoverLift::shadowRadius, hovering ? 20 : 0, ms);
    animateHover("hover_shadowOffset", &HoverLift::shadowOffset, hovering ? 10 : 0, ms);
    animateHover("hover_transform", &HoverLift::lift, hovering ? 2 : 0, ms);

    // The footer is updated before the check below, so this also happens on a card without a
    // family or model.
    updateFooterVisibility(!reduce);
    if (!m_viewModel || !m_family) {
        return;
    }
    const bool anyFavorite = anyMemberFavorite();
    const bool anyActivated = anyMemberActivated();
    const bool systemFont =
        SystemFontFolders::contains(FileURL::path(m_family->representativeFont().fileURL));
    // A system font's button stays visible without hover (see act below), so its tint, not its
    // opacity, shows the hover.
    if (systemFont) {
        m_actButton->setTint(hovering ? Palette::secondaryLabel(this)
                                      : Palette::tertiaryLabel(this));
    }
    // A button stays visible after the pointer leaves when its state is worth showing. With one
    // favourite member, nothing activated and no system font, leaving gives fav 1 and act 0.
    const double fav = hovering || anyFavorite ? 1.0 : 0.0;
    const double act = systemFont || hovering || anyActivated ? 1.0 : 0.0;
    for (auto [button, target] : {std::pair{m_favButton, fav}, std::pair{m_actButton, act}}) {
        // The lambda outlives the loop and needs its own pointer; a plain variable can also be
        // captured where a structured binding cannot.
        CardIconButton* b = button;
        Motion::animate(b, "fade", b->opacity(), target, ms, Motion::easeInOut(),
                        [b](double v) { b->setOpacity(v); });
    }
}

void NativeCardItem::preactivateMembersOnHover()
{
    // Emptied before the early return, so a card with nothing to prepare does not keep the list of
    // an earlier hover.
    m_lastPreactivated.clear();
    if (!m_family || !m_viewModel || m_family->members.size() < 2 ||
        m_family->weightControl().asContinuous()) {
        return;
    }
    // Faces of one collection file share the representative's file and are skipped with it.
    const QUrl representative = m_family->representativeFont().fileURL;
    const bool paragraph = m_viewModel->usesParagraphPreview();
    const QString text = previewText(*m_viewModel, *m_family, paragraph);
    // A card that shows its face's name shows each member under that member's own name.
    const bool namesTheFace = !paragraph && text == faceName(shownFont());
    // The old ticket is flagged before it is replaced, because afterwards the card has no handle
    // on the requests of the earlier hover.
    if (m_preactivationTicket) {
        m_preactivationTicket->store(true);
    }
    m_preactivationTicket = PreviewRenderer::newTicket();
    PreviewRenderer& renderer = PreviewRenderer::shared();
    // The budget counts members looked at, not lines requested: cached ones use it up, those in
    // the representative's file do not. Of 30 members with one in that file, 24 are handled and 5
    // are left out.
    int budget = 24;
    for (const Font& member : m_family->members) {
        if (member.fileURL == representative) {
            continue;
        }
        if (budget == 0) {
            break;
        }
        --budget;
        m_lastPreactivated.append(member.fileURL);
        const PreviewLineKey key{
            namesTheFace ? faceName(member) : text, PreviewFont::of(member), {}};
        if (!renderer.cachedLine(key)) {
            // The renderer merges a line already being made; the answer is only kept.
            renderer.requestLine(key, std::nullopt, this, m_preactivationTicket,
                                 [](std::shared_ptr<const PreviewLine>) {});
        }
    }
}

// ---- Burst

void NativeCardItem::playBurst(CardIconButton* button, const QColor& color)
{
    // With reduced motion both the pulse and the dots are left out, as the return comes before
    // either starts.
    if (Motion::reduceMotion()) {
        return;
    }
    // 1.0 to 1.3 in the first 0.18 s (ease out), back in the remaining 0.22 s (ease in), about
    // the button's centre; a new press starts the pulse again.
    Motion::animate(button, "burstPulse", 0.0, 1.0, 400, QEasingCurve(QEasingCurve::Linear),
                    [button](double t) {
                        // 0.45 is 180 of the 400 ms. Both branches give 1.3 at that point, so the
                        // scale does not jump; at t = 0.725 the way back is half over in time.
                        constexpr double peak = 0.45;
                        double scale;
                        if (t <= peak) {
                            scale = 1.0 + 0.3 * Motion::easeOut().valueForProgress(t / peak);
                        } else {
                            scale = 1.3 - 0.3 * Motion::easeIn().valueForProgress((t - peak) /
                                                                                  (1 - peak));
                        }
                        // The end is set to exactly 1.0, so no rounding from the curve leaves the
                        // button slightly scaled.
                        button->setScale(t >= 1.0 ? 1.0 : scale);
                    });
    emitBurstParticles(button, color);
}

void NativeCardItem::emitBurstParticles(CardIconButton* button, const QColor& color)
{
    // The layer is made at the first burst and reused; as a child of the card it is deleted with
    // it.
    if (!m_burstLayer) {
        m_burstLayer = new BurstLayer(this);
    }
    // The button's geometry is relative to its parent. It matches the layer, which covers the card
    // from its origin, as long as the button is a direct child of the card.
    m_burstLayer->launch(QRectF(button->geometry()).center(), color);
}

int NativeCardItem::burstParticleCount() const
{
    return m_burstLayer ? m_burstLayer->particleCount() : 0;
}

} // namespace vantyr
