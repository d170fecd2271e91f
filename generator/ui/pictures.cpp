// Pictures drawn with QPainter, so the program carries no image files.
#include "generator/ui/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "generator/ui/main_settings.h"

namespace orv {

namespace {

const QColor kBrandDark(0x1f, 0x3a, 0x5f);
const QColor kBrandLight(0x4f, 0x8f, 0xc0);
const QColor kAccent(0xe0, 0x8a, 0x1e);

// A fresh QPixmap's pixels are undefined, so every picture here starts from this fill, white
// unless another colour is given.
QPixmap blank(int w, int h, const QColor& colour = Qt::white) {
    QPixmap pixmap(w, h);
    pixmap.fill(colour);
    return pixmap;
}

// The mark: three stacked material swatches.
void drawMark(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The swatches are 1.4s wide and step 0.9s to the right, so with s = width / 3.2 the last one
    // ends exactly at the right edge: for the 70-wide box of the start pictures, s is about 21.9
    // and each swatch about 30.6 square.
    const qreal s = box.width() / 3.2;
    const QColor colours[] = {kBrandLight, kAccent, kBrandDark};
    for (int i = 0; i < 3; ++i) {
        // Each step also goes up by 0.55s, and later swatches are drawn over earlier ones, so the
        // dark one lies on top at the upper right; the stack is 2.5s high, less than its 3.2s
        // width.
        QRectF swatch(box.left() + i * s * 0.9, box.top() + (2 - i) * s * 0.55, s * 1.4, s * 1.4);
        p.setBrush(colours[i]);
        // The white outline is at least one pixel, so the 22-wide logo box (s about 6.9, s / 10
        // under 1) still gets a visible edge.
        p.setPen(QPen(Qt::white, std::max<qreal>(1.0, s / 10)));
        p.drawRoundedRect(swatch, s / 5, s / 5);
    }
    p.restore();
}

// The shared look of the splash and About pictures.
QPixmap startPicture(const QString& subtitle, const QString& line) {
    QPixmap pixmap = blank(kStartPictureWidth, kStartPictureHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kStartPictureHeight);
    sky.setColorAt(0, kBrandDark);
    sky.setColorAt(1, kBrandLight);
    p.fillRect(pixmap.rect(), sky);
    // A shaded sphere, as on every material preview.
    QRadialGradient ball(QPointF(385, 105), 95, QPointF(360, 80));
    // The focal point lies up and left of the centre, so the light colour sits at the sphere's
    // upper left and darkens toward the lower right.
    ball.setColorAt(0, QColor(255, 244, 225));
    ball.setColorAt(0.5, kAccent);
    ball.setColorAt(1, QColor(90, 50, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    // The sphere spans x 315 to 475 and y 35 to 195, ending just above the title's top at y 200.
    p.drawEllipse(QPointF(395, 115), 80, 80);
    drawMark(p, QRectF(30, 30, 70, 70));

    p.setPen(Qt::white);
    QFont title("DejaVu Sans", 26, QFont::Bold);
    p.setFont(title);
    // The text column starts at x 30 and is 440 wide, leaving the same 30 px on the right of the
    // start picture's width; subtitle and last line follow at y 248 and 300.
    p.drawText(QRect(30, 200, 440, 44), Qt::AlignLeft | Qt::AlignVCenter, "ORV-TeskGenerator");
    p.setFont(QFont("DejaVu Sans", 11));
    p.drawText(QRect(30, 248, 440, 24), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    p.setFont(QFont("DejaVu Sans", 9));
    p.drawText(QRect(30, 300, 440, 36), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, line);
    return pixmap;
}

} // namespace

QPixmap splashPicture() {
    return startPicture("OFML materials, Lumo.tablo materials, material images", "Orvelin");
}

QPixmap aboutPicture(bool german) {
    if (german)
        return startPicture("Materialien aus Texturen und Lumo.tablo Materialien",
                            "OFML Materialien, Lumo.tablo Materialien und Vorschaubilder. © Orvelin");
    return startPicture("Materials from textures and Lumo.tablo materials",
                        "OFML materials, Lumo.tablo materials and material images. © Orvelin");
}

QPixmap helpAutoPicture() {
    constexpr int w = 644, h = 390;
    QPixmap pixmap = blank(w, h);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(QFont("DejaVu Sans", 11, QFont::Bold));
    p.setPen(Qt::black);
    p.drawText(QRect(10, 6, w - 20, 24), Qt::AlignLeft, "Box mapping: axis combinations");
    // One small cube per combination, with the three letters on its faces.
    p.setFont(QFont("DejaVu Sans", 9));
    // Cubes run five to a row, 122 px apart, and rows are 160 px apart; in the 390 px height only
    // two rows fit, the second starting at y 230.
    const int columns = 5;
    for (std::size_t i = 0; i < kAutoItems.size(); ++i) {
        const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        const QPointF o(40 + col * 122, 70 + row * 160);
        const qreal s = 60, d = 26;
        const QPolygonF front({o, o + QPointF(s, 0), o + QPointF(s, s), o + QPointF(0, s)});
        const QPolygonF top({o, o + QPointF(d, -d), o + QPointF(s + d, -d), o + QPointF(s, 0)});
        const QPolygonF side({o + QPointF(s, 0), o + QPointF(s + d, -d), o + QPointF(s + d, s - d), o + QPointF(s, s)});
        p.setPen(QPen(kBrandDark, 1.5));
        p.setBrush(QColor(0xdd, 0xe8, 0xf3));
        p.drawPolygon(front);
        p.setBrush(QColor(0xbb, 0xd1, 0xe8));
        p.drawPolygon(top);
        p.setBrush(QColor(0x99, 0xba, 0xdc));
        p.drawPolygon(side);
        const QString axes = kAutoItems[i];
        p.setPen(Qt::black);
        // Face letters come only from a three-letter combination: the third on the front, the
        // second on top, the first on the side; any other length shows a bare cube with just its
        // caption.
        if (axes.size() == 3) {
            p.drawText(QRectF(o.x(), o.y(), s, s), Qt::AlignCenter, QString(axes[2]));
            p.drawText(QRectF(o.x() + d / 2, o.y() - d, s, d), Qt::AlignCenter, QString(axes[1]));
            p.drawText(QRectF(o.x() + s, o.y() - d / 2, d, s), Qt::AlignCenter, QString(axes[0]));
        }
        p.setFont(QFont("DejaVu Sans", 10, QFont::Bold));
        p.drawText(QRectF(o.x() - 10, o.y() + s + 8, s + d + 20, 20), Qt::AlignCenter, axes);
        p.setFont(QFont("DejaVu Sans", 9));
    }
    return pixmap;
}

QPixmap logoPicture() {
    // Drawn into a 22 box with a 1 px margin; drawMark turns antialiasing on itself.
    QPixmap pixmap = blank(25, 25);
    QPainter p(&pixmap);
    drawMark(p, QRectF(1, 1, 22, 22));
    return pixmap;
}

QPixmap helpSymbolPicture() {
    QPixmap pixmap = blank(22, 22);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBrandLight);
    p.drawEllipse(QRectF(1, 1, 20, 20));
    p.setPen(Qt::white);
    p.setFont(QFont("DejaVu Sans", 11, QFont::Bold));
    p.drawText(QRect(0, 0, 22, 22), Qt::AlignCenter, "?");
    return pixmap;
}

} // namespace orv
