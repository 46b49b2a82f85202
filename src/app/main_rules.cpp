/*
 * Turns the opened company's settings and the operator's choices into an export run and its
 * outcome code. The globals SysDef and AccInf are copied into a THojinZeiDataExport, and the
 * period, tax and assignment rules then adjust that object or its rows before the summary text and
 * the XML are made from it. fnFinishExport drives the run: it writes the working file, calls
 * fnExportXml between the progress hooks, and turns exceptions into er codes. A separate check
 * decides whether a newly opened database may be used and answers with the lines of the refusal.
 */
#include "app/main_rules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

#include "core/DataModule.h"
#include "core/uAccDateCmp.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccFunction_dberror.h"
#include "core/uAccMessage.h"
#include "export/ComDataExp.h"
#include "export/ComRendo.h"
#include "export/XMLSaveDoc.h"
#include "export/hj21.h"
#include "platform/signals/ending_signals.h"

namespace {

// The month number of each period button and whether it is a settlement button.
constexpr std::array<Integer, 16> ButtonMonth = {1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12};

// The closing date of a button's month in the fiscal year.
TDateTime buttonMonth(const THojinZeiDataExport& AExp, Integer AButton) {
    // A button number outside 0 to 15 is pulled to the nearest end, so the table is never read out
    // of bounds. CutoffDateOfMonth gets a month counted from 0: buttons 6 and 7 both stand for
    // month 6 and pass 5.
    const Integer i = std::clamp<Integer>(AButton, 0, 15);
    return CutoffDateOfMonth(ButtonMonth[size_t(i)] - 1, AExp.SIME, AExp.JIGYONENDOFROM);
}

QStringList namesOf(const auto& AArray) {
    QStringList names;
    for (const QString& name : AArray) names << name;
    return names;
}

} // namespace

// Period, last button and tax choice go back to the company's own values here, so a call after
// pcSetExportKikan discards what that one stored.
void pcSetExportDataInfo(THojinZeiDataExport& AExp) {
    AExp.DataFilePath = SysDef.IBPATHDAT;
    AExp.KOMONSAKI = AccInf.SHOUGOU;
    AExp.KAIKEINENDO = AccInf.NENDO;
    AExp.JIGYONENDOFROM = AccInf.KISHU;
    AExp.JIGYONENDOTO = AccInf.KIMATU;
    AExp.SIME = AccInf.SIME;
    AExp.KikanFrom = AccInf.StartMNum;
    AExp.KikanTo = AccInf.EndMNum;
    AExp.LastNo = AccInf.EndMNum;
    AExp.TaxUH = AccInf.TAXDEFUH;
    AExp.TaxKAZEI = AccInf.TAXKANNI;
    AExp.TaxJIGYOU = AccInf.TAXJIGYOU;
    AExp.TaxKEISAN = 0;
    AExp.Tax2wariTokurei = false;
    AExp.DataKUB1 = AccInf.DATATYPE;
    AExp.DataKUB2 = AccInf.CODETYPE;
    AExp.SYOTOKUSYURUI = 0;
    // The value stays 0 unless DATATYPE is 2. Then CODETYPE 2 gives 3, CODETYPE 4 gives 4 and
    // everything else gives 1.
    if (AccInf.DATATYPE == 2) AExp.SYOTOKUSYURUI = AccInf.CODETYPE == 2 ? 3 : AccInf.CODETYPE == 4 ? 4 : 1;
}

// The start returned is the company's StartMNum whatever was passed in; AStno serves only to
// decide whether a message is due. With KAISINO below 1 the end is kept as given.
TKikanRuleResult fnKikanRule(Integer AStno, Integer AEdno, TKikanRuleMoment AMoment) {
    TKikanRuleResult r{AccInf.StartMNum, AEdno, QString()};
    if (AccInf.KAISINO == 1) {
        // Only the two ends 7 and 15 are possible here, and the change is made without a message:
        // 5 becomes 7, 8 becomes 15.
        r.Edno = AEdno <= 7 ? 7 : 15;
    } else if (AccInf.KAISINO > 1) {
        // The end is forced to 15 in any case. The message appears only when the given period was
        // not already StartMNum to 15, so a correct choice is accepted silently.
        if (!(AStno == AccInf.StartMNum && AEdno == 15))
            r.Message = AMoment == TKikanRuleMoment::PanelClick
                            ? QStringLiteral("期中開始のため、計算対象期間は「通期」を設定します。\r")
                            : QStringLiteral("期中開始のため、計算対象期間は通期に設定します。\r");
        r.Edno = 15;
    }
    return r;
}

void pcSetExportKikan(THojinZeiDataExport& AExp, Integer AStno, Integer AEdno, Integer ALastNo, Integer ATaxUH) {
    AExp.KikanFrom = AStno;
    AExp.KikanTo = AEdno;
    AExp.LastNo = ALastNo;
    // Any non-zero choice is stored as 1, so later code can rely on 0 or 1.
    AExp.TaxUH = ATaxUH == 0 ? 0 : 1;
}

QString fnOutputFilePath(const QString& AText, const QString& AMyDoc) {
    // One slash is enough for the text to count as a path, even a relative one such as sub/a.xml.
    // Only a bare file name is placed in AMyDoc, and empty text stays empty.
    if (AText.isEmpty() || AText.contains(QLatin1Char('/'))) return AText;
    return QDir(AMyDoc).filePath(AText);
}

QStringList fnSummaryLines(const THojinZeiDataExport& AExp, Integer ALastNo, bool AStandAlone,
                           const QString& AOutputPath) {
    const QString dayFormat = QStringLiteral("yyyy年m月d日");
    QStringList lines;
    lines << QStringLiteral("【連動元情報】");
    lines << QStringLiteral(" 会社名        : %1").arg(AExp.KOMONSAKI);
    lines << (AExp.KAIKEINENDO < 1 ? QStringLiteral(" 会計年度      : - 期")
                                   : QStringLiteral(" 会計年度      : %1 期").arg(AExp.KAIKEINENDO));
    lines << QStringLiteral(" 会計期間      : %1 ～ %2")
                 .arg(fnDateToTextJ(dayFormat, 1, AExp.JIGYONENDOFROM), fnDateToTextJ(dayFormat, 1, AExp.JIGYONENDOTO));
    lines << QString() << QStringLiteral("【計算条件】");
    const QString from = fnDateToTextJ(QStringLiteral("yyyy年m月"), 1, buttonMonth(AExp, AExp.KikanFrom));
    if (AExp.KikanFrom == AExp.KikanTo) {
        lines << QStringLiteral(" 計算対象期間  : ") + from;
    } else {
        // When the period ends on the last button and that is not 15, the button before it
        // supplies the month: with both at 5, button 4 is used and month 4 is shown. With 7 the
        // month stays 6, as buttons 6 and 7 share it. Equal start and end never get here.
        const Integer endButton = ALastNo != 15 && ALastNo == AExp.KikanTo ? AExp.KikanTo - 1 : AExp.KikanTo;
        lines << QStringLiteral(" 計算対象期間  : ") + from + QStringLiteral(" ～ ") +
                     fnDateToTextJ(QStringLiteral("yy年m月"), 1, buttonMonth(AExp, endButton));
    }
    lines << (AExp.TaxUH == 0 ? QStringLiteral(" 消費税計算区分: 税込み") : QStringLiteral(" 消費税計算区分: 税抜き"));
    if (AStandAlone) lines << QString() << QStringLiteral("【中間ファイル】") << QStringLiteral(" %1").arg(AOutputPath);
    lines << QString() << QStringLiteral("【制約事項】")
          << QStringLiteral(" １）法人決算書＞個別注記表タブ＞テンプレートで「Ovren連動」選択時に限り、")
          << QStringLiteral(" 　　個別注記表の連動を行います。");
    return lines;
}

const QStringList& fnWariateNames(TWariateKind AKind) {
    // Built once at the first call, so the returned reference stays valid afterwards. A row's
    // Index is a position in these lists.
    static const QStringList kamoku = namesOf(HendouKamokuNames);
    static const QStringList jiyuu = namesOf(HendouJiyuuNames);
    return AKind == TWariateKind::Kamoku ? kamoku : jiyuu;
}

void pcWariateAuto(std::vector<THojinZeiWariateItem>& ARows, TWariateKind AKind) {
    const QStringList& names = fnWariateNames(AKind);
    for (THojinZeiWariateItem& row : ARows) {
        // Rows that already have an assignment are left alone, so running this again does not
        // overwrite the operator's choices.
        if (!fnSpaceDelete(row.Item).isEmpty()) continue;
        // The last name of the list is the fallback. It is set first and replaced below only if
        // the row's own name is found, so Item and Index agree on both paths.
        row.Item = names.last();
        row.Index = Integer(names.size() - 1);
        QString name = fnSpaceDelete(row.ZNQ4Name);
        if (AKind == TWariateKind::Jiyuu &&
            (name == QStringLiteral("当期純損失") || name == QStringLiteral("当期純利益金額") ||
             name == QStringLiteral("当期純損失金額")))
            name = QStringLiteral("当期純利益");
        // The match is exact. For the Jiyuu list the profit and loss variants were folded into one
        // name above, so 当期純損失 is looked up as 当期純利益.
        const qsizetype i = names.indexOf(name);
        if (i >= 0) {
            row.Item = names.at(i);
            row.Index = Integer(i);
        }
    }
}

QString fnUnassignedMessage(const std::vector<THojinZeiWariateItem>& AKamoku,
                            const std::vector<THojinZeiWariateItem>& AJiyuu) {
    // Reports only the first row without an assignment. The Kamoku rows go before the Jiyuu rows,
    // and an empty result means that both lists are complete.
    const auto first = [](const std::vector<THojinZeiWariateItem>& rows, const QString& list) {
        for (const THojinZeiWariateItem& row : rows)
            if (row.Item.isEmpty())
                return list + QStringLiteral("\"%1\"の割り当てが行われていません。\r\r"
                                             "全ての項目を割り当ててから[次へ]をｸﾘｯｸしてください。\r")
                                  .arg(fnSpaceDelete(row.ZNQ4Name));
        return QString();
    };
    const QString kamoku = first(AKamoku, QStringLiteral("[勘定科目]リストで"));
    return kamoku.isEmpty() ? first(AJiyuu, QStringLiteral("[変動事由]リストで")) : kamoku;
}

QString fnErrorText(const std::exception& AError) {
    // The engine's own text is English: the operator reads its code and its cause in Japanese.
    if (const auto* ib = dynamic_cast<const platform::ibx::EIBError*>(&AError))
        return QStringLiteral("データベースの処理に失敗しました。\r") + fnDbErrorCodeText(*ib);
    return QString::fromUtf8(AError.what());
}

// Handles only EDataExportError. Everything else, including the signal that ends the program,
// passes through to fnFinishExport.
Integer fnExportXml(THojinZeiDataExport& AExp, const TExportHooks& AHooks) {
    const auto lap = [&](const char* phase) {
        if (AHooks.Lap) AHooks.Lap(QString::fromLatin1(phase));
    };
    try {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        // Large sub-trees (the general ledger) go straight into the new file as they are made, or
        // wait for the save in the private temporary folder.
        doc.setSpillFolder(SysDef.TEMP);
        // Has to come before the nodes are built, because large parts may be written to the target
        // while they are being made.
        doc.setSaveTarget(AExp.ExpFilePath);
        AExp.SetSystemNode(doc);
        lap("system node");
        AExp.SetBasicNode(doc);
        lap("basic node");
        AExp.SetDataNode(doc);
        lap("data node");
        doc.pcXmlSaveToFile(AExp.ExpFilePath);
        lap("save");
        return erWritten;
    } catch (const EDataExportError& e) {
        if (AHooks.StopAnimation) AHooks.StopAnimation();
        // An informational error gives erStopped, which leaves the wizard open, whereas erFailed
        // closes it.
        if (e.IsInformation()) {
            ShowMessageText(2, e.ShowText(), {mbOK});
            return erStopped;
        }
        ShowMessageText(1, e.ShowText(), {mbOK});
        return erFailed;
    }
}

Integer fnFinishExport(THojinZeiDataExport& AExp, bool AStandAlone, const TExportHooks& AHooks) {
    try {
        // The working file is written before the progress is shown, so a failure here can return
        // without hiding anything.
        AExp.HendouKeisansyo->setDataFolderPath(SysDef.TEMP);
        AExp.HendouKeisansyo->pcWriteIniFile();
    } catch (const std::exception& e) {
        pcShowErrorDetail(fnErrorText(e), QString(), mtError);
        return erNotStarted;
    }
    if (AHooks.ShowProgress) AHooks.ShowProgress();
    // Stays erFailed if the export throws. Once the file is written, an error while storing the
    // settings leaves erWritten in place and is only reported in addition.
    Integer result = erFailed;
    QString error;
    bool made = false;
    try {
        result = fnExportXml(AExp, AHooks);
        made = result == erWritten;
        pcOvRendoIniToStore();
    } catch (const platform::EndedBySignal&) {
        // Stopped once the file is in place, the run has still made it: what is left undone is
        // only the store of the working settings.
        result = made ? erWritten : erEnded;
    } catch (const std::exception& e) {
        error = fnErrorText(e);
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // Every exception has been caught by now, so the progress is hidden on each path, and before a
    // message box opens.
    if (AHooks.HideProgress) AHooks.HideProgress();
    if (result == erWritten && AStandAlone) ShowMessageText(2, QStringLiteral("中間ファイルが作成されました。\r"), {mbOK});
    if (result == erFailed) ShowMessageText(1, QStringLiteral("中間ファイルの作成に失敗しました。\r"), {mbOK});
    if (!error.isEmpty()) pcShowErrorDetail(error, QString(), mtError);
    return result;
}

// Expects a connected database with AccInf already filled. The first failed check decides the
// answer, an empty list means accepted, and disconnecting after a refusal is up to the caller.
QStringList fnCheckOpenedData(TDM& ADM, const QString& APermitVersion, bool AAskPassword) {
    SysDef.DataVersion = ADM.fnGetDataBaseVer();
    if (!fnCheckVersion(SysDef.DataVersion, APermitVersion))
        return {QStringLiteral("このプログラムで処理できるデータバージョンに達していません。"),
                QStringLiteral("データバージョン:") + APermitVersion + QStringLiteral("以降のデータを選択して下さい。")};
    // Without asking, data that has a password is accepted only when ProductKind is 1 or 3.
    const bool passwordOk = AAskPassword ? ADM.IsDataPassword(0)
                                         : ProductKind == 1 || ProductKind == 3 || AccInf.DataPassword.isEmpty();
    if (!passwordOk) return {QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。")};
    if (!ADM.fnGetExistsOpeDefSisetu()) return {QStringLiteral("このデータを扱う権限がありません。")};
    if (!ADM.IsAuthSitenZentai(SysDef.OPCODE))
        return {QStringLiteral("このデータを扱う権限が不足しています。（支店毎の処理権限をすべて有していない）")};
    return {};
}
