/*
 * Paints the pictures of three image lists in code with QPainter, and finds which picture an
 * editor shows for a value. A caller looks an editor up by name, the editor maps the value to an
 * index, and the index picks a picture from the editor's list. The lists are drawn together on the
 * first request and kept until the program ends, so later calls only look up. QPixmap needs a
 * running GUI application, so no picture may be requested before the application object exists.
 */
#include "controls/DataModuleImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <vector>

namespace {

// A sheet of paper with a folded corner and three lines, in the given colours.
void paintNote(QPainter& p, const QColor& AFill, const QColor& AEdge) {
    p.setPen(QPen(AEdge, 1));
    p.setBrush(AFill);
    p.drawPolygon(QPolygonF({{2.5, 1.5}, {10.5, 1.5}, {13.5, 4.5}, {13.5, 14.5}, {2.5, 14.5}}));
    p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
    p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
    for (double y : {7.0, 9.5, 12.0}) p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
}

// The 16 x 16 icons.
QPixmap icon(int AIndex) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (AIndex) {
    case 1: { // the shared-data sign: three linked nodes on a blue tile
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 110, 200));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        p.setPen(QPen(Qt::white, 1.4));
        p.drawLine(QPointF(4.5, 8), QPointF(11, 4));
        p.drawLine(QPointF(4.5, 8), QPointF(11, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (QPointF c : {QPointF(4.5, 8), QPointF(11, 4), QPointF(11, 12)}) p.drawEllipse(c, 2.3, 2.3);
        break;
    }
    case 2: { // a padlock
        p.setPen(QPen(QColor(110, 90, 30), 1.8));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
        // ellipse. It ends at half height, 1.5 + 9 / 2 = 6, where the two straight legs start.
        p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 6), QPointF(4.5, 7.5));
        p.drawLine(QPointF(11.5, 6), QPointF(11.5, 7.5));
        p.setPen(QPen(QColor(120, 90, 10), 1));
        p.setBrush(QColor(235, 185, 40));
        p.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 60, 0));
        p.drawEllipse(QPointF(8, 10.5), 1.3, 1.3);
        p.drawRect(QRectF(7.5, 10.5, 1, 2.5));
        break;
    }
    case 3: { // a cloud
        QPainterPath cloud;
        cloud.addEllipse(QRectF(1, 7, 7, 7));
        cloud.addEllipse(QRectF(4, 3, 8, 8));
        cloud.addEllipse(QRectF(8.5, 6, 6.5, 6.5));
        cloud.addRect(QRectF(4.5, 9, 7.5, 5));
        p.setPen(QPen(QColor(50, 120, 190), 1));
        p.setBrush(QColor(150, 205, 250));
        // Merging the overlapping shapes leaves one outer outline; otherwise the inner edges would
        // be stroked and the default odd-even fill would leave holes where two shapes overlap.
        p.drawPath(cloud.simplified());
        break;
    }
    case 4: paintNote(p, QColor(255, 240, 150), QColor(150, 120, 20)); break; // a memo
    case 5: paintNote(p, QColor(200, 225, 255), QColor(40, 90, 160)); break;  // the office's memo
    case 6: { // an adjustment: opposed arrows
        p.setPen(QPen(QColor(30, 130, 60), 1.8));
        p.drawLine(QPointF(2, 5), QPointF(13, 5));
        p.drawLine(QPointF(10, 2), QPointF(13, 5));
        p.drawLine(QPointF(14, 11), QPointF(3, 11));
        p.drawLine(QPointF(6, 14), QPointF(3, 11));
        break;
    }
    case 7: { // a voucher: a receipt with a torn edge and a stamp
        p.setPen(QPen(QColor(100, 100, 100), 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{3.5, 1.5}, {12.5, 1.5}, {12.5, 14.5}, {11, 13.5}, {9.5, 14.5}, {8, 13.5},
                                 {6.5, 14.5}, {5, 13.5}, {3.5, 14.5}}));
        p.drawLine(QPointF(5, 4.5), QPointF(11, 4.5));
        p.drawLine(QPointF(5, 7), QPointF(11, 7));
        p.setPen(QPen(QColor(210, 40, 40), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(9, 10.5), 2, 2);
        break;
    }
    // An index without a case, such as 0, gives a fully transparent icon that still takes its
    // place in the list, so the icons after it keep their indexes.
    default: break;
    }
    return pm;
}

// The 32 x 16 tags: a coloured label with a hole.
QPixmap tag(int AIndex) {
    QPixmap pm(32, 16);
    pm.fill(Qt::transparent);
    static const QColor colours[] = {QColor(230, 60, 60), QColor(60, 120, 220), QColor(50, 170, 80)};
    // Tags count from 1: index 1 takes colours[0] and index 3 takes colours[2], while index 0
    // stays transparent.
    if (AIndex >= 1 && AIndex <= 3) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colours[AIndex - 1].darker(140), 1));
        p.setBrush(colours[AIndex - 1]);
        p.drawPolygon(QPolygonF({{1.5, 3.5}, {24.5, 3.5}, {30.5, 8}, {24.5, 12.5}, {1.5, 12.5}}));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(25, 8), 1.5, 1.5);
    }
    return pm;
}

// The 96-pixel-wide evaluations: a scale with the mark at its bad, even or good end.
QPixmap hyouka(int AIndex) {
    QPixmap pm(96, 16);
    pm.fill(Qt::transparent);
    if (AIndex >= 0 && AIndex <= 2) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.drawLine(QPointF(8, 8), QPointF(88, 8));
        for (double x : {8.0, 48.0, 88.0}) p.drawLine(QPointF(x, 5), QPointF(x, 11));
        static const QColor marks[] = {QColor(210, 50, 50), QColor(120, 120, 120), QColor(40, 160, 70)};
        p.setPen(QPen(marks[AIndex].darker(140), 1));
        p.setBrush(marks[AIndex]);
        // The mark lands on one of the three ticks: index 0 at x = 8, 1 at 48 and 2 at 88. Unlike
        // the tags, index 0 is a real picture here.
        p.drawEllipse(QPointF(8 + 40 * AIndex, 8), 5.5, 5.5);
    }
    return pm;
}

std::vector<QPixmap> drawList(TcxImageListId AList) {
    std::vector<QPixmap> list;
    // The list's length comes from ImageListInfo, not from the painters. A list that is neither
    // Icons16 nor Tags32x16 is drawn by hyouka, so a new list needs its own branch.
    for (int i = 0; i < ImageListInfo(AList).Count; ++i)
        list.push_back(AList == TcxImageListId::Icons16 ? icon(i) : AList == TcxImageListId::Tags32x16 ? tag(i) : hyouka(i));
    return list;
}

} // namespace

const QPixmap& DataModuleImage(TcxImageListId AList, int AIndex) {
    // The position in the array is the enum's numeric value, so the entries must stay in the order
    // of TcxImageListId, with the empty list at 0.
    static const std::array<std::vector<QPixmap>, 4> lists = {
        std::vector<QPixmap>{}, drawList(TcxImageListId::Icons16), drawList(TcxImageListId::Tags32x16),
        drawList(TcxImageListId::Hyouka96)};
    // An image the list lacks is drawn as nothing of the list's size.
    static const std::array<QPixmap, 4> empty = [] {
        std::array<QPixmap, 4> all;
        for (TcxImageListId list : {TcxImageListId::Icons16, TcxImageListId::Tags32x16, TcxImageListId::Hyouka96}) {
            QPixmap pm(ImageListInfo(list).Width, ImageListInfo(list).Height);
            pm.fill(Qt::transparent);
            // Slot 0 is never filled and stays a null pixmap, so a list with value 0 yields a
            // picture without a size.
            all[std::size_t(list)] = pm;
        }
        return all;
    }();
    const std::vector<QPixmap>& list = lists[std::size_t(AList)];
    // The reference stays valid because neither static array changes after it is built.
    if (AIndex >= 0 && std::size_t(AIndex) < list.size()) return list[std::size_t(AIndex)];
    return empty[std::size_t(AList)];
}

const TcxEditRepositoryItem* ImageEditor(const QString& AName) {
    if (DM) {
        // The repository is filtered by kind as well as name. While a module exists its answer is
        // final: a name it lacks gives nullptr and the designed editors are not tried.
        for (const TcxEditRepositoryItem* e : DM->cxEditRepository1())
            if (e->Kind == TcxEditKind::ImageList && e->Name == AName) return e;
        return nullptr;
    }
    for (const TcxEditRepositoryItem& e : DesignedImageEditors())
        if (e.Name == AName) return &e;
    return nullptr;
}

QPixmap EditorImage(const TcxEditRepositoryItem& AEditor, const QVariant& AValue) {
    const Integer index = AEditor.ImageIndexOf(AValue);
    // A negative index gives a null pixmap, which the caller can tell from the transparent but
    // sized picture that DataModuleImage returns for an index past the end.
    return index < 0 ? QPixmap() : DataModuleImage(AEditor.ImageList, index);
}
