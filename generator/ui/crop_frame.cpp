// The crop frame widget; see crop_frame.h.
#include "generator/ui/crop_frame.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "generator/ui/thumbnail_steps.h"

namespace orv {

namespace {

// value kept between low and high; high wins when the range is empty.
int keepBetween(int value, int low, int high) { return std::min(std::max(value, low), high); }

} // namespace

// Works in left, top and exclusive right and bottom, and clamps only the dragged edges. The left
// edge stays between the bounds' left and right minus minSide, and the right edge between the new
// left plus minSide and the bounds' right. For example, start (100, 100, 50, 50), left edge, delta
// (45, 0), minSide 10: right is 150 and left becomes min(145, 140) = 140, a frame 10 wide.
QRect dragCropFrame(const QRect& start, const CropDragEdges& edges, const QPoint& delta, const QRect& bounds,
                    int minSide) {
    // Exclusive right and bottom keep the arithmetic free of QRect's off-by-one.
    const int boundsRight = bounds.x() + bounds.width();
    const int boundsBottom = bounds.y() + bounds.height();
    int left = start.x(), top = start.y();
    int right = left + start.width(), bottom = top + start.height();

    // No edge means the whole frame moves. Its size is first cut to the bounds, then its corner is
    // clamped so it stays inside: (500, 10, 40, 40) in 512x512 moved by (5, 0) ends at left 472.
    if (!edges.left && !edges.top && !edges.right && !edges.bottom) {
        const int width = std::min(start.width(), bounds.width());
        const int height = std::min(start.height(), bounds.height());
        left = keepBetween(left + delta.x(), bounds.x(), boundsRight - width);
        top = keepBetween(top + delta.y(), bounds.y(), boundsBottom - height);
        return {left, top, width, height};
    }
    if (edges.left) left = keepBetween(left + delta.x(), bounds.x(), right - minSide);
    // Right is clamped after left, so its lower limit uses the already clamped left.
    if (edges.right) right = keepBetween(right + delta.x(), left + minSide, boundsRight);
    if (edges.top) top = keepBetween(top + delta.y(), bounds.y(), bottom - minSide);
    if (edges.bottom) bottom = keepBetween(bottom + delta.y(), top + minSide, boundsBottom);
    return {left, top, right - left, bottom - top};
}

TCropFrame::TCropFrame(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

void TCropFrame::setFrameColor(const QColor& colour) {
    colour_ = colour;
    update();
}

// Without a parent the frame keeps to a 512x512 area at the origin.
QRect TCropFrame::bounds() const { return parentWidget() ? parentWidget()->rect() : QRect(0, 0, 512, 512); }

void TCropFrame::setFrame(const QRect& frame) {
    const QRect area = bounds();
    // The size is clamped here; dragCropFrame with no edges and no delta then only places the
    // frame, so (480, 0, 100, 600) in 512x512 becomes (412, 0, 100, 512).
    const int width = keepBetween(frame.width(), kMinCropSide, area.width());
    const int height = keepBetween(frame.height(), kMinCropSide, area.height());
    setGeometry(dragCropFrame({frame.x(), frame.y(), width, height}, {}, {}, area, kMinCropSide));
}

void TCropFrame::setActive(bool active) {
    active_ = active;
    // Ends any drag, so moves after re-activation do not carry on a drag pressed earlier.
    dragging_ = false;
    update();
}

QList<TCropFrame::Handle> TCropFrame::handles() const {
    const int s = kHandleSize;
    // Three positions per axis: start, middle and end. The column and row pairs pick 8 squares and
    // leave out the middle one, so dragging the inside moves the frame. Columns 0 and 2 give left
    // and right; rows 0 and 2 give top and bottom.
    const int xs[] = {0, (width() - s) / 2, width() - s};
    const int ys[] = {0, (height() - s) / 2, height() - s};
    // Corners first: on a small frame they win over the middle handles they overlap.
    static constexpr int order[][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 0}, {0, 1}, {2, 1}, {1, 2}};
    QList<Handle> list;
    for (const auto& [column, row] : order)
        list.append({QRect(xs[column], ys[row], s, s), {column == 0, row == 0, column == 2, row == 2}});
    return list;
}

CropDragEdges TCropFrame::edgesAt(const QPoint& point) const {
    // Where squares overlap, the first handle in list order wins; no match means the whole frame
    // moves.
    for (const Handle& handle : handles())
        if (handle.rect.contains(point)) return handle.edges;
    return {};
}

void TCropFrame::paintEvent(QPaintEvent*) {
    if (!active_) return;
    QPainter painter(this);
    painter.setPen(QPen(colour_, 1));
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one because a stroked rect with a one-pixel pen is drawn one pixel wider and
    // taller than the rect.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setBrush(colour_);
    for (const Handle& handle : handles()) painter.drawRect(handle.rect.adjusted(0, 0, -1, -1));
}

void TCropFrame::mousePressEvent(QMouseEvent* event) {
    if (!active_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    dragEdges_ = edgesAt(event->position().toPoint());
    // The delta is taken in global coordinates and always from the press, against the geometry
    // saved then, because the widget itself moves under the cursor while it is dragged.
    dragStart_ = event->globalPosition().toPoint();
    frameAtStart_ = geometry();
}

void TCropFrame::mouseMoveEvent(QMouseEvent* event) {
    if (!active_) return;
    // Without a drag, the mouse tracking set in the constructor lets hovering choose the cursor
    // for the handle or inside part under it.
    if (!dragging_) {
        const CropDragEdges edges = edgesAt(event->position().toPoint());
        const bool diagonal = (edges.left && edges.top) || (edges.right && edges.bottom);
        const bool antiDiagonal = (edges.right && edges.top) || (edges.left && edges.bottom);
        if (diagonal)
            setCursor(Qt::SizeFDiagCursor);
        else if (antiDiagonal)
            setCursor(Qt::SizeBDiagCursor);
        else if (edges.left || edges.right)
            setCursor(Qt::SizeHorCursor);
        else if (edges.top || edges.bottom)
            setCursor(Qt::SizeVerCursor);
        else
            setCursor(Qt::SizeAllCursor);
        return;
    }
    setGeometry(dragCropFrame(frameAtStart_, dragEdges_, event->globalPosition().toPoint() - dragStart_, bounds(),
                              kMinCropSide));
    emit frameMoving();
}

void TCropFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (!active_ || !dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    emit frameReleased();
}

void TCropFrame::keyPressEvent(QKeyEvent* event) {
    QPoint delta;
    switch (event->key()) {
    case Qt::Key_Left: delta = {-1, 0}; break;
    case Qt::Key_Right: delta = {1, 0}; break;
    case Qt::Key_Up: delta = {0, -1}; break;
    case Qt::Key_Down: delta = {0, 1}; break;
    // Other keys go to QWidget even when the frame is inactive; arrow keys on an inactive frame
    // are swallowed.
    default: return QWidget::keyPressEvent(event);
    }
    if (!active_) return;
    CropDragEdges edges;
    // Shift resizes from the right and bottom edges, otherwise the frame moves.
    if (event->modifiers() & Qt::ShiftModifier) {
        edges.right = delta.x() != 0;
        edges.bottom = delta.y() != 0;
    }
    setGeometry(dragCropFrame(geometry(), edges, delta, bounds(), kMinCropSide));
    // A key step is a whole move, so both signals follow it at once.
    emit frameMoving();
    emit frameReleased();
}

} // namespace orv
