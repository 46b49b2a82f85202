// The data list's print: pages with a heading, one line per data set and its children.
#include "datamgmt/z5ComDataSentaku.h"

#include <exception>

#include "core/uAccFunction.h"
#include "core/uAccMessage.h"
#include "platform/win/drive_table.h"

namespace {

const QString kBlack = QStringLiteral("黒");
const QString kOff = QStringLiteral("OFF");
const QString kLeft = QStringLiteral("LEFT");
const QString kCenter = QStringLiteral("CENTER");
const QString kRight = QStringLiteral("RIGHT");

struct Geometry {
    Integer right, bottom, lines;
    // x of: number, code (landscape only), name, fiscal year, period, folder
    Integer no, code, name, nendo, kikan, folder;
    Integer headNo, headName, headNendo, headKikan, headFolder;
};
constexpr Geometry kPortrait{2000, 2820, 55, 170, -1, 250, 1050, 1350, 1600, 180, 250, 1050, 1350, 1600};
constexpr Geometry kLandscape{2820, 1945, 35, 170, 250, 450, 1250, 1550, 1800, 180, 450, 1250, 1550, 1800};

// The columns (a half-width character's width: half the font size) that a text of font size
// ASize has from x to the right edge.
Integer ColumnsUpTo(Integer AX, Integer ARight, Integer ASize) {
    const double half = ASize * 254.0 / 72.0 / 2.0; // 0.1 mm
    return Integer((ARight - AX) / half);
}

// A path cut to AColumns display columns from its start: an ellipsis and the end of the path, as
// the list on the screen shortens it.
QString PathInColumns(const QString& APath, Integer AColumns) {
    if (fnGetDisplayWidth(APath) <= AColumns) return APath;
    const QString ellipsis(QChar(0x2026));
    return ellipsis + fnCutDisplayWidthRight(APath, AColumns - fnGetDisplayWidth(ellipsis), 1);
}

} // namespace

QString DataListFolderText(const TDataListRec& R, bool AResolveDrive) {
    const QString resolved =
        AResolveDrive && platform::isDrivePath(R.DataPath) ? platform::resolveDrivePath(R.DataPath) : QString();
    QString folder = resolved.isEmpty() ? R.DataPath : resolved;
    if (!SysDef.APPDATA.isEmpty()) folder.replace(SysDef.APPDATA, QStringLiteral("~"), Qt::CaseInsensitive);
    return folder;
}

TPrDataList::TPrDataList() : FPTool(CreatePrintObject()) {}

TPrDataList::~TPrDataList() = default;

void TPrDataList::PrintOut(Integer AMode, bool APrnDlg, Integer ACopie) {
    if (!FPTool) return;
    IDrafton& P = *FPTool;
    DefaultPrintRec.DetailFontSize = 9;
    const Geometry& g = YousiHoukou == 1 ? kLandscape : kPortrait;
    const QString font = DefaultPrintRec.PrintFontType == 1 ? QStringLiteral("ＭＳ ゴシック") : QStringLiteral("ＭＳ 明朝");
    const Integer titleSize = DefaultPrintRec.TitleFontSize;
    const Integer headSize = DefaultPrintRec.HeaderFontSize;
    const Integer detailSize = DefaultPrintRec.DetailFontSize;
    Integer page = 1;
    Integer line = 0;

    P.SetTitle(QStringLiteral("印刷プレビュー"));
    P.SetDataFile(SysDef.TEMP + QStringLiteral("/データリスト.TMP"));
    P.SetFormFile(QString());
    P.SetPaperSize(9);
    P.SetOrientation(YousiHoukou);
    P.SetTopMargin(0);
    P.SetLeftMargin(0);
    P.SetZoom(10);
    P.SetUserColor1(0);
    P.SetUserColor2(0);
    P.SetNetColor1(SysDef.NetColor1);
    P.SetNetColor2(SysDef.NetColor2);
    ResetPrintStyleRec(DefaultPrintRec.ColorKbn, P);
    P.SetPrnDlg(APrnDlg);
    P.SetPrintFom(false);
    P.SetCopie(ACopie);
    P.SetModeSw(false);
    P.SetPermit(true);
    const QString rule = QString::number(P.UserColor1());

    auto text = [&](Integer x, Integer y, const QString& s, Integer size, const QString& align) {
        P.NText(x, y, s, font, size, QString(), kBlack, kOff, align, 0);
    };
    auto heading = [&] {
        text(g.right / 2, 150, PrintType == 0 ? QStringLiteral("データリスト") : QStringLiteral("共有データリスト"),
             titleSize, kCenter);
        text(g.right, 250, QStringLiteral("PAGE %1").arg(page, 4), headSize, kRight);
        P.Line(150, 300, g.right, 300, 4, 0, rule, false);
        text(g.headNo, 325, QStringLiteral("No"), headSize, kLeft);
        if (g.code >= 0) text(g.code, 325, QStringLiteral("コード"), headSize, kLeft);
        text(g.headName, 325, QStringLiteral("データリスト名"), headSize, kLeft);
        text(g.headNendo, 325, QStringLiteral("会計年度"), headSize, kCenter);
        text(g.headKikan, 325, QStringLiteral("会計期間"), headSize, kCenter);
        text(g.headFolder, 325, QStringLiteral("データフォルダ"), headSize, kLeft);
        P.Line(150, 390, g.right, 390, 4, 0, rule, false);
        P.Line(150, g.bottom, g.right, g.bottom, 4, 0, rule, false);
    };
    auto nextLine = [&] {
        if (line > 0 && line < g.lines) {
            ++line;
            return;
        }
        if (line > 0) P.Ejectpage();
        heading();
        line = 1;
        ++page;
    };
    auto dataLine = [&](const TDataListRec& D, Integer ANumber, bool AChild) {
        const Integer y = 405 + 44 * (line - 1);
        if (!AChild) text(g.no, y, QStringLiteral("%1").arg(ANumber, 3), detailSize, kLeft);
        if (g.code >= 0) text(g.code, y, D.DataCode, detailSize, kLeft);
        P.Text2(g.name, y, D.Display_DataListName, font, detailSize, QString(), kBlack, kOff, kLeft, 700, false, true);
        if (D.DataListName.isEmpty()) {
            text(g.nendo, y, QString(), detailSize, kLeft);
            text(g.kikan, y, QString(), detailSize, kLeft);
        } else if (D.Nendo < 1) {
            text(g.nendo, y, QString(), detailSize, kCenter);
            text(g.kikan, y, QString(), detailSize, kCenter);
        } else {
            text(g.nendo, y, QStringLiteral("%1 期").arg(D.Nendo), detailSize, kCenter);
            text(g.kikan, y, D.Kikan, detailSize, kCenter);
        }
        // The folder as the list shows it, cut to the paper's right edge.
        text(g.folder, y, PathInColumns(DataListFolderText(D, PrintType == 0), ColumnsUpTo(g.folder, g.right, detailSize)),
             detailSize, kLeft);
        // The last line of a page is closed by the page's bottom line.
        if (line < g.lines) P.Line(150, y + 34, g.right, y + 34, 0, 2, rule, false);
    };

    struct DocCloser {
        IDrafton& p;
        ~DocCloser() { p.EndDoc(); }
    };
    {
        // The data file is closed before it is previewed or printed, also when a record fails.
        P.BeginDoc(true);
        const DocCloser closer{P};
        P.DataHeader();
        Integer position = 0;
        for (const TDataSentakuRecDisp& out : std::as_const(SentakuListRec)) {
            ++position;
            if (out.Index < 0 || out.Index >= AllSentakuListRec.size()) continue;
            const TDataSentakuRec& D = AllSentakuListRec.at(out.Index);
            nextLine();
            dataLine(D.Data, PrintType == 0 ? D.Data.Rec : position, false);
            for (const TDataListRec& child : D.ChildData) {
                nextLine();
                dataLine(child, 0, true);
            }
        }
    }
    if (AMode != 0) P.PrintOut();
    else P.Preview();
}

bool DataListPrintCommand(QObject* AOwner, Integer APrintType, const TDataListPrintRequest& ARequest,
                          const TDataSentakuRecArray& AAll, const TDataSentakuRecDispArray& AShown) {
    const TDataListPrintDialogFunc& dialog = DataListPrintDialog();
    if (!dialog || !PrintObjectInstalled()) return false;
    const TDataListPrintChoice choice = dialog(AOwner, ARequest);
    if (choice.PrintResult != mqprPrint && choice.PrintResult != mqprPreview) return true;
    try {
        TPrDataList list;
        list.DefaultPrintRec = choice.PrintRec;
        list.PrintType = APrintType;
        list.AllSentakuListRec = AAll;
        list.SentakuListRec = AShown;
        list.YousiHoukou = choice.YousiHoukou;
        list.PrintOut(choice.PrintResult == mqprPrint ? 1 : 0, true, 1);
    } catch (const std::exception& e) {
        // A failure of the print component ends the command with its message; it must not
        // leave through the key handler.
        ShowMessageText(1, QString::fromUtf8(e.what()));
    }
    return true;
}
