/*
 * Turns SVG glyphs from the Qt resources into pixmaps of one colour, with two levels of cache.
 * rendererFor keeps one parsed QSvgRenderer per glyph name for the life of the process, while
 * QPixmapCache holds the finished pixmaps and may evict them, after which renderIcon draws them
 * again. makeQIcon and IconView::paintEvent both go through renderIcon. The static tables have no
 * lock, so calls must stay on the UI thread.
 */
#include "design/Icon.h"

#include "model/Logger.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <cstring>
#include <memory>

namespace vsp::design {

bool operator==(const Icon& a, const Icon& b)
{
    // strcmp must not get a null pointer, so null names are settled first: two nulls are equal, a
    // null and "search" are not.
    if (a.name == nullptr || b.name == nullptr) {
        return a.name == b.name;
    }
    return std::strcmp(a.name, b.name) == 0;
}

namespace {

QString resourcePath(Icon icon)
{
    return QStringLiteral(":/vsp/design/icons/%1.svg").arg(QLatin1String(icon.name));
}

QSvgRenderer* rendererFor(Icon icon)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    static QSet<QString> reported;
    const QString name = QLatin1String(icon.name);
    auto it = renderers.find(name);
    if (it != renderers.end()) {
        return it->get();
    }
    auto renderer = std::make_shared<QSvgRenderer>(resourcePath(icon));
    if (!renderer->isValid()) {
        if (!reported.contains(name)) {
            reported.insert(name);
            log::Logger::get(QStringLiteral("vsp.design")).warning(QStringLiteral("Unknown icon \"%1\"").arg(name));
        }
        // The null entry remembers the failure, so later calls return at the lookup above without
        // loading or logging again.
        renderers.insert(name, nullptr);
        return nullptr;
    }
    renderers.insert(name, renderer);
    return renderer.get();
}

} // namespace

bool iconExists(Icon icon)
{
    return !icon.isNull() && QFile::exists(resourcePath(icon));
}

QPixmap renderIcon(Icon icon, int px, const QColor& color, qreal devicePixelRatio)
{
    if (icon.isNull() || px <= 0) {
        return {};
    }
    // Every input that changes the pixels is part of the key. rgba() includes alpha, so the 40 %
    // disabled variant gets its own entry.
    const QString key = QStringLiteral("vsp-icon:%1:%2:%3:%4")
                            .arg(QLatin1String(icon.name))
                            .arg(px)
                            .arg(color.rgba(), 8, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QSvgRenderer* renderer = rendererFor(icon);
    if (!renderer) {
        return {};
    }
    // Device pixels, rounded up so that a fractional scale does not cut the glyph: 15 px at 1.5
    // gives 22.5, hence 23.
    const int side = qCeil(px * devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved from below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, side, side));
        // The glyphs are single-colour shapes: keep their coverage, take our colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon makeQIcon(Icon icon, const QColor& color)
{
    // Four sizes at two ratios in two modes make 16 pixmaps. The colour is baked in, so a caller
    // that follows the theme must make the icon again when it changes.
    QIcon result;
    for (int px : {16, 20, 24, 32}) {
        for (qreal dpr : {1.0, 2.0}) {
            result.addPixmap(renderIcon(icon, px, color, dpr), QIcon::Normal);
            result.addPixmap(renderIcon(icon, px, withOpacity(color, 0.4), dpr), QIcon::Disabled);
        }
    }
    return result;
}

IconView::IconView(Icon icon, int px, ThemeColor color, QWidget* parent)
    : QWidget(parent), icon_(icon), px_(px), color_(color)
{
    setFixedSize(px, px);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    bindTheme(this, [this](const Theme&) { update(); });
}

void IconView::setIcon(Icon icon)
{
    if (icon == icon_) {
        return;
    }
    icon_ = icon;
    update();
}

void IconView::setColor(ThemeColor color)
{
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
}

void IconView::setPixelSize(int px)
{
    if (px == px_) {
        return;
    }
    px_ = px;
    setFixedSize(px, px);
    updateGeometry();
    update();
}

void IconView::paintEvent(QPaintEvent*)
{
    if (icon_.isNull()) {
        return;
    }
    QPainter painter(this);
    // Resolved at paint time, so a theme change needs only update().
    const QColor color = color_.orElse(ColorRole::Foreground).resolve(currentTheme());
    painter.drawPixmap(0, 0, renderIcon(icon_, px_, color, devicePixelRatioF()));
}

} // namespace vsp::design
