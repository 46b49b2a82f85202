// Chart slots: the renderer hands a "CHART" record's rectangle to whatever chart a client put
// into the holder; a saved preview keeps slot 0 as a picture.
#include "print/Drafton_ImageOut.h"

#include <QPainter>
#include <QPicture>

#include <stdexcept>

TChartHolder* ChartHolder = nullptr;

namespace {

TChartPanel* ChartInSlot(Integer Index) {
    if (Index < 0 || Index > 9)
        throw std::out_of_range(QStringLiteral("グラフの番号 %1 は 0～9 の範囲外です").arg(Index).toStdString());
    return ChartHolder ? ChartHolder->Slot(Index) : nullptr;
}

} // namespace

void PrintChartPartial(QPainter* Canvas, QRect Rect, Integer Index) {
    TChartPanel* chart = ChartInSlot(Index);
    if (!chart || !Canvas) return;
    Canvas->save();
    chart->PrintPartialCanvas(*Canvas, Rect);
    Canvas->restore();
}

void SaveChartMetafile(const QString& FileName) {
    TChartPanel* chart = ChartInSlot(0);
    if (!chart) return;
    const QRect bounds(QPoint(0, 0), chart->ChartSize());
    QPicture picture;
    {
        QPainter p(&picture);
        chart->PrintPartialCanvas(p, bounds);
    }
    picture.setBoundingRect(bounds);
    if (!picture.save(FileName)) // check-sources: outside data roots (the folder the operator saves into)
        throw std::runtime_error(QStringLiteral("グラフの画像を書き込めませんでした: %1").arg(FileName).toStdString());
}
