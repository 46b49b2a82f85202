// The banded grid view filled with data-list-like records through AppendGridRecord (1,000 and
// 10,000 records, inside one update as the dialogs fill it), and painted once with the
// data-selection dialog's custom draw: the painter draws the visible cells only, so the paint
// shows whether the view's size matters.
#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "controls/z5GridSetup.h"

namespace {

// The order of this table fixes the column indexes: fill writes its values by the numbers 0 to 7
// and customDraw marks column 7 as the last one. A column added or moved here must be followed in
// both.
void makeColumns(TcxGridBandedTableView* view) {
    const struct {
        const char* caption;
        int width;
        TcxValueType type;
    } cols[] = {{"No", 40, TcxValueType::Integer},       {"コード", 65, TcxValueType::String},
                {"データ名", 245, TcxValueType::String},  {"会計年度", 75, TcxValueType::String},
                {"会計期間", 180, TcxValueType::String},  {"データフォルダ", 215, TcxValueType::String},
                {"バージョン", 80, TcxValueType::String}, {"残高", 100, TcxValueType::Currency}};
    for (const auto& c : cols) {
        TcxGridBandedColumn* col = view->CreateColumn();
        col->Caption = QString::fromUtf8(c.caption);
        col->Width = c.width;
        col->ValueType = c.type;
        col->Tag = col->Index;
    }
    view->ApplyLayout();
}

// Values go to the index AppendGridRecord returns, not to the loop counter. BeginUpdate and
// EndUpdate must stay paired around the whole loop.
void fill(TcxGridBandedTableView* view, int records) {
    view->BeginUpdate();
    for (int i = 0; i < records; ++i) {
        const int rec = AppendGridRecord(view, true);
        view->SetValues(rec, 0, i + 1);
        // Four digits is a minimum width: i = 0 gives "0001", while i = 9999 gives "10000" uncut.
        view->SetValues(rec, 1, QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        view->SetValues(rec, 2, QStringLiteral("デモ商事（%1年度）").arg(2000 + i % 25));
        view->SetValues(rec, 3, QStringLiteral("%1 期").arg(i % 40 + 1));
        view->SetValues(rec, 4, QStringLiteral("2024/04/01 ～ 2025/03/31"));
        view->SetValues(rec, 5, QStringLiteral("~/data/%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        view->SetValues(rec, 6, QStringLiteral("25版"));
        // Every third amount is zero or negative, so both signs are drawn: i = 1 gives 1250, i = 3
        // gives -3750. The product is computed as int; the largest here, 1250 * 9999 = 12,498,750,
        // fits.
        view->SetValues(rec, 7, QVariant::fromValue(Currency(i % 3 == 0 ? -1250 * i : 1250 * i)));
    }
    view->EndUpdate();
}

void customDraw(TcxGridBandedTableView* view) {
    view->OnCustomDrawCell = [](TcxGridBandedTableView* v, QPainter* c,
                                TcxGridTableDataCellViewInfo& info, bool& done) {
        TcxDrawCellInfo d;
        InitDrawCellInfo(v->window(), d);
        d.IsRowSelect = true;
        // The range 0 to 7 spans every column of makeColumns, so it covers the whole row.
        d.ColIndexLeft[0] = 0;
        d.ColIndexRight[0] = 7;
        d.BackColor = info.RecordIndex % 2 == 0 ? 0xFFFFFF : 0xE1F0FF;
        d.TextColor = 0;
        // Outside the focused record the frame takes the background's colour and does not stand
        // out.
        d.FrameColor = info.RecordFocused ? 0x246BFF : d.BackColor;
        // Records 0, 5, 10 and so on are marked disabled, so the timing includes both states.
        d.IsEnabled = info.RecordIndex % 5 != 0;
        d.IsDwawText = true;
        d.Text = info.DisplayText;
        DrawGridDataCell(v, c, info, done, d);
    };
}

// The grid is built, filled and destroyed inside the timed loop, so the result holds all of that
// and not the appending alone.
void BM_FillDataList(benchmark::State& state) {
    const int records = int(state.range(0));
    for (auto _ : state) {
        TcxGrid grid;
        grid.resize(1000, 600);
        makeColumns(grid.View());
        fill(grid.View(), records);
        benchmark::DoNotOptimize(grid.View()->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * records);
}

void BM_PaintDataList(benchmark::State& state) {
    const int records = int(state.range(0));
    TcxGrid grid;
    grid.resize(1000, 600);
    makeColumns(grid.View());
    SetupBandedGridView(&grid, grid.View(), false, 1, true);
    fill(grid.View(), records);
    customDraw(grid.View());
    grid.View()->SetFocusedRecordIndex(0);
    // Showing the grid and handling its events before the loop keeps that one-time work out of the
    // first timed paint.
    grid.show();
    QApplication::processEvents();
    QImage image(grid.size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        QPainter p(&image);
        grid.render(&p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_FillDataList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintDataList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform plugin while it is constructed, so this must come first. It
    // also replaces a value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::cli::dropRuntimeFolderWarning();
    // QApplication removes the options Qt knows from argc and argv, so RunBenchmarks does not
    // refuse them as unknown.
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
