#pragma once
// The crop frame of the material-image dialog: a rectangle with 8 handles over the 512x512
// working picture. The user moves it (drag inside it, arrow keys) and resizes it (drag a
// handle, Shift+arrow keys). It never gets smaller than 10x10 and never leaves its parent,
// so the section it marks always lies on the picture. Its geometry is the crop rectangle.
#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace orv {

// Which edges a drag moves; none of them means the whole frame moves.
struct CropDragEdges {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

// The frame after dragging `start` by `delta` with the given edges, kept inside `bounds`
// and at least `minSide` on each side.
QRect dragCropFrame(const QRect& start, const CropDragEdges& edges, const QPoint& delta, const QRect& bounds,
                    int minSide);

class TCropFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandleSize = 6;

    explicit TCropFrame(QWidget* parent);

    // Colour of the frame and of its handles.
    void setFrameColor(const QColor& colour);
    QColor frameColor() const { return colour_; }

    // Places the frame, kept inside the parent and at least 10x10.
    void setFrame(const QRect& frame);

    // An inactive frame is neither drawn nor moved (while a new picture is made).
    void setActive(bool active);
    bool isActive() const { return active_; }

signals:
    // The user is moving or resizing the frame.
    void frameMoving();
    // A move or resize has ended (mouse released, key handled).
    void frameReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The parent's area, where the frame must stay.
    QRect bounds() const;
    // The handle under a point of the widget; no edge set: inside the frame.
    CropDragEdges edgesAt(const QPoint& point) const;
    // The 8 handles: their squares in widget coordinates and the edges each one drags.
    struct Handle {
        QRect rect;
        CropDragEdges edges;
    };
    QList<Handle> handles() const;

    QColor colour_ = Qt::black;
    bool active_ = false;
    bool dragging_ = false;
    CropDragEdges dragEdges_;
    QPoint dragStart_; // global position of the press
    QRect frameAtStart_;
};

} // namespace orv
