/*
 * Drawing done through painter() reaches RecordingEngine by way of QPainter and ends up as plain
 * entries in two vectors instead of pixels. QPainter reports pen changes through updateState
 * before the draw that uses them, so the engine keeps the last pen and stamps it on each entry.
 * Callers draw first, then read engine().texts and engine().shapes. Entries stand in drawing order
 * and pile up until the caller clears the vectors.
 */
#pragma once
// A paint device that records what is drawn on it: each text piece with its position and font,
// and the rectangles and ellipses with the pen they were drawn with. Text positions are the
// baseline points QPainter hands on; TopLeft() gives the cell's top-left as the drawing code
// means it.
#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

#include <memory>
#include <vector>

struct RecordedText {
    QPointF baseline;
    QString text;
    QFont font;
    QColor color;

    QFontMetrics metrics() const { return QFontMetrics(font); }
    QPoint topLeft() const
    {
        // The ascent comes off after the baseline is rounded, so the result is a whole pixel: a
        // baseline at y 150.3 with an ascent of 40 gives 110.
        return QPoint(qRound(baseline.x()), qRound(baseline.y()) - metrics().ascent());
    }
    int width() const { return metrics().horizontalAdvance(text); }
};

struct RecordedShape {
    enum Kind { Rect, Ellipse } kind;
    QRectF rect;
    QPen pen;
};

class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        // Only a changed property is flagged; copying without the check would read state that this
        // update does not announce.
        if (state.state() & QPaintEngine::DirtyPen)
            pen_ = state.pen();
        if (state.state() & QPaintEngine::DirtyFont)
            font_ = state.font();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The engine claims all features, so QPainter leaves the transform to it and the point has
        // to be mapped here to become a device position. Shapes are stored in the coordinates they
        // were handed over in.
        const QTransform t = painter()->transform();
        texts.push_back({t.map(p), item.text(), item.font(), pen_.color()});
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            shapes.push_back({RecordedShape::Rect, rects[i], pen_});
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            shapes.push_back({RecordedShape::Rect, QRectF(rects[i]), pen_});
    }
    void drawEllipse(const QRectF& r) override { shapes.push_back({RecordedShape::Ellipse, r, pen_}); }
    void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    std::vector<RecordedText> texts;
    std::vector<RecordedShape> shapes;

private:
    QPen pen_;
    QFont font_;
};

class RecordingCanvas : public QPaintDevice {
public:
    explicit RecordingCanvas(int dpi = 600) : dpi_(dpi) {}
    ~RecordingCanvas() override
    {
        // Painting ends while the engine and the device still exist, as QPainter needs both to
        // finish.
        if (painter_.isActive())
            painter_.end();
    }
    QPaintEngine* paintEngine() const override { return &engine_; }
    QPainter* painter()
    {
        // Painting begins on first use and stays active, so later calls return the same painter
        // with its state kept.
        if (!painter_.isActive())
            painter_.begin(this);
        return &painter_;
    }
    RecordingEngine& engine() { return engine_; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 8000;
        case PdmWidthMM:
        case PdmHeightMM:
            // Integer millimetres from pixels: 8000 * 254 / 6000 gives 338 at 600 dpi.
            return 8000 * 254 / (dpi_ * 10);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi_;
        case PdmNumColors:
            return 0xFFFFFF;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int dpi_;
    // Mutable because the const paintEngine() has to hand out a pointer through which QPainter
    // changes the engine.
    mutable RecordingEngine engine_;
    QPainter painter_;
};
