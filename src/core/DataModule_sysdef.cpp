// The operator's system definition: loading SYSDEF and the operator's SYSREG values into SysDef
// (creating them on first use), saving them back, and removing the logon and form-size rows.
#include "core/DataModule.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <utility>

#include "core/DataModule_p.h"
#include "core/uAccServices.h"

using namespace dmdetail;

namespace {

// Type tags handed over with each SYSREG key: kInt for whole numbers, kText for texts. Loading and
// saving use the same tag for the same key.
const QString kInt = QStringLiteral("整数");
const QString kText = QStringLiteral("文字");
// The text announces the end of the application, but fnGetSYSDEF only reports it and returns
// false; acting on that is up to the caller.
const QString kMsgGet = QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。");
const QString kMsgPut =
    QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。");

// The eight input-control keys: description (摘要) first, then business partner (取引先).
const QStringList kImpCtrlKeys = {
    QStringLiteral("摘要＿辞書開く区分"),   QStringLiteral("摘要＿連想開く区分"),
    QStringLiteral("摘要＿自動開く区分"),   QStringLiteral("摘要＿入力なし区分"),
    QStringLiteral("取引先＿辞書開く区分"), QStringLiteral("取引先＿連想開く区分"),
    QStringLiteral("取引先＿自動開く区分"), QStringLiteral("取引先＿入力なし区分")};

// SYSDEF columns written by the save, with the field each one takes; the key column OPCODE is
// bound separately.
struct IntColumn {
    // Serves as column name when loading and as both column and parameter name in the UPDATE, so
    // it must be a plain SYSDEF column name.
    const char* column;
    // A pointer to member lets one loop load and another save the fields without naming them.
    Integer TSystemDef::*field;
};

// fnGetSYSDEF and fnPutSysdef both walk this table, so a new entry is loaded and saved at once,
// provided SYSDEF has the column. Column and field names may differ, as with Reserve1 and
// ZeigakuSanko. Reserve2 and Reserve4 hold packed flags that the save rebuilds before it walks the
// table.
const IntColumn kIntColumns[] = {
    {"MFTop", &TSystemDef::AppTop},
    {"MFLeft", &TSystemDef::AppLeft},
    {"MFWidth", &TSystemDef::AppWidth},
    {"MFHeight", &TSystemDef::AppHeight},
    {"LastMenu", &TSystemDef::LastMenu},
    {"FontSize", &TSystemDef::FontSize},
    {"FontStyle", &TSystemDef::FontStyle},
    {"FontCharset", &TSystemDef::FontCharSet},
    {"FontHeight", &TSystemDef::FontHeight},
    {"GridResize", &TSystemDef::GridResize},
    {"ShowHint", &TSystemDef::ShowHint},
    {"GridMaxRow", &TSystemDef::GridMaxRow},
    {"GridRsiz", &TSystemDef::GridRsiz},
    {"ClientColor", &TSystemDef::ClientColor},
    {"ClientColor1", &TSystemDef::ClientColor1},
    {"ClientColor2", &TSystemDef::ClientColor2},
    {"ClientColor3", &TSystemDef::ClientColor3},
    {"ForeColor", &TSystemDef::ForeColor},
    {"BorderColor", &TSystemDef::BorderColor},
    {"ActiveColor", &TSystemDef::ActiveColor},
    {"ThruBorderColor", &TSystemDef::ThruBorderColor},
    {"ColHeaderColor", &TSystemDef::ColHeaderColor},
    {"FixedTopColor", &TSystemDef::FixedTopColor},
    {"RowHeaderColor", &TSystemDef::RowHeaderColor},
    {"FixedLeftColor", &TSystemDef::FixedLeftColor},
    {"TotalColor", &TSystemDef::TotalColor},
    {"NetColor1", &TSystemDef::NetColor1},
    {"NetColor2", &TSystemDef::NetColor2},
    {"PLineColor1", &TSystemDef::LineColor1},
    {"PLineColor2", &TSystemDef::LineColor2},
    {"PreviewZOOM", &TSystemDef::PreviewZOOM},
    {"PanelColor", &TSystemDef::PanelColor},
    {"PanelBackColor", &TSystemDef::PanelBackColor},
    {"MenuPrintSw", &TSystemDef::MenuPrintSw},
    {"HojWait", &TSystemDef::HojWait},
    {"DicSwitch", &TSystemDef::DicSwitch},
    {"DicTekAuto", &TSystemDef::DicTekAuto},
    {"DicTorAuto", &TSystemDef::DicTorAuto},
    {"DicUsednt", &TSystemDef::DicUsednt},
    {"DicType", &TSystemDef::DicType},
    {"DicNum1", &TSystemDef::DicNum1},
    {"DicNum2", &TSystemDef::DicNum2},
    {"DicSortType", &TSystemDef::DicSortType},
    {"ColHeaderGradColor1", &TSystemDef::ColHeaderGradColor1},
    {"ColHeaderGradColor2", &TSystemDef::ColHeaderGradColor2},
    {"ShowDataSentaku", &TSystemDef::ShowDataSentaku},
    {"UserPrint", &TSystemDef::UserPrint},
    {"SwkTotal", &TSystemDef::SwkTotal},
    {"SwkLine", &TSystemDef::SwkLine},
    {"KingakuPlus", &TSystemDef::KingakuPlus},
    {"ZeroPrint", &TSystemDef::ZeroPrint},
    {"SankakuPlus", &TSystemDef::SankakuPlus},
    {"TEK_AUTOUP", &TSystemDef::DicTekAutoAdd},
    {"TOR_AUTOUP", &TSystemDef::DicTorAutoAdd},
    {"Reserve1", &TSystemDef::ZeigakuSanko},
    {"Reserve2", &TSystemDef::Reserve2},
    {"Reserve3", &TSystemDef::SwkTorokuKakunin},
    {"Reserve4", &TSystemDef::Reserve4},
    {"Reserve5", &TSystemDef::Reserve5},
};

// The same pairing for text columns; separate because the member pointer has another type.
struct TextColumn {
    const char* column;
    QString TSystemDef::*field;
};

// Loaded and saved together with the integer columns. SSTR is also refreshed on its own by
// fnGetMessage.
const TextColumn kTextColumns[] = {
    {"DataDir", &TSystemDef::IBPATHDAT},
    {"PrinterName", &TSystemDef::PrinterName},
    {"FontName", &TSystemDef::FontName},
    {"ZenkaiDrive", &TSystemDef::ZenkaiDrive},
    {"SSTR", &TSystemDef::SSTR},
};

// Reserve4's flags by bit number (bits 5 and 6 together encode BunsekiOutputGyoChosei).
struct FlagBit {
    // Counted from 1, as bitValue expects.
    int bit;
    Integer TSystemDef::*field;
};

// Unpacked by fnGetSYSDEF and packed by fnPutSysdef, so one entry covers both directions. Changing
// a number would give rows already saved another meaning.
const FlagBit kReserve4Flags[] = {
    {1, &TSystemDef::KyoyuDataAutoCopy},      {2, &TSystemDef::KyoyuListKousin},
    {3, &TSystemDef::SyohyoKirikae},          {4, &TSystemDef::SotaiSiwakeNoHyoji},
    {7, &TSystemDef::MotochoSaisyuGyoZanOut}, {8, &TSystemDef::SiwakeDefHizukeHyoji},
    {9, &TSystemDef::MotochoInputModeZanHyoji}, {10, &TSystemDef::NengoSwitch},
    {11, &TSystemDef::BunsekiNendoOrder},
};

// Bits count from 1: bitValue(1) is 1, bitValue(5) is 16 and bitValue(11) is 1024. n must be at
// least 1, since 0 would shift by a negative amount.
constexpr Integer bitValue(int n) { return Integer(1) << (n - 1); }

// "name=value" lines of a settings text, names compared without regard to case.
QString lineValue(const QString& text, const QString& name) {
    // Works on a copy in which CR LF pairs are reduced to LF; a lone CR or LF ends a line as well.
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .split(QRegularExpression(QStringLiteral("[\r\n]")));
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first "=" separates, so "NAME=A=B" gives "A=B". Lines without "=" or with
        // nothing before it are skipped, and the first matching line wins.
        if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    // A missing name gives the same empty text as a name with no value.
    return QString();
}

} // namespace

// Loads everything about the operator in one pass, with the transaction held open from the first
// query to the last. SysDef.OPCODE and SysDef.GROUPID must be set beforehand, because they are the
// keys of the rows. The order of the steps matters: later ones take defaults from fields that
// earlier ones filled. On failure it reports and returns false, and SysDef may then be partly
// filled.
bool TDM::fnGetSYSDEF() {
    const bool oem = IsOemEdition(OemEdition);
    try {
        TransactionScope scope(IBTransactionDEF);
        // Used for the first attempt and again after the row has been created.
        auto openOwnRow = [this] {
            // The text is set only when it differs, so a statement already prepared can be used
            // again.
            if (IBQSysDefGet.SQL() != QLatin1String("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE"))
                IBQSysDefGet.SetSQL(QStringLiteral("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE"));
            if (!IBQSysDefGet.Prepared()) IBQSysDefGet.Prepare();
            IBQSysDefGet.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
            IBQSysDefGet.Open();
        };
        openOwnRow();

        // No row means the operator is here for the first time: the row and the first SYSREG
        // values are created, then the load goes on as for anyone else.
        if (IBQSysDefGet.Eof()) {
            IBQSysDefGet.Close();
            // Only columns that need a particular start value are named; the rest take what the
            // table itself provides.
            IBQSysDefPut.SetSQL(QStringLiteral(
                "INSERT INTO SYSDEF(OPCODE,SankakuPlus,ColHeaderColor,ColHeaderGradColor1,ColHeaderGradColor2"
                ",ClientColor,ClientColor1,ClientColor2,TotalColor,ActiveColor,ROWHEADERCOLOR"
                ",NetColor1,NetColor2,PLineColor1,PLineColor2,DICSWITCH,DicTekAuto,DicTorAuto)"
                "VALUES(:OPCODE,1,:ColHeaderColor,:ColHeaderGradColor1,:ColHeaderGradColor2"
                ",:ClientColor,:ClientColor1,:ClientColor2,:TotalColor,:ActiveColor,:ROWHEADERCOLOR"
                ",:NetColor1,:NetColor2,:PLineColor1,:PLineColor2,:DICSWITCH,:DicTekAuto,:DicTorAuto)"));
            auto p = [this](const char* n) -> platform::ibx::TIBParam& {
                return IBQSysDefPut.ParamByName(QLatin1String(n));
            };
            p("OPCODE").setInteger(SysDef.OPCODE);
            p("ColHeaderColor").setInteger(DefHeaderColor);
            p("ColHeaderGradColor1").setInteger(DefHeaderGradColor1);
            p("ColHeaderGradColor2").setInteger(DefHeaderGradColor2);
            p("ClientColor").setInteger(DefDetailColor);
            p("ClientColor1").setInteger(DefOddRowColor);
            p("ClientColor2").setInteger(DefEvenRowColor);
            p("TotalColor").setInteger(DefTotalRowColor);
            p("ActiveColor").setInteger(DefSelectColor);
            p("ROWHEADERCOLOR").setInteger(DefHeaderColor2);
            p("NetColor1").setInteger(0xD7FFD7);
            p("NetColor2").setInteger(0xD7FFD7);
            p("PLineColor1").setInteger(0x7900);
            p("PLineColor2").setInteger(0x7900);
            // The OEM editions start with other dictionary settings: 2, 2 and 0 instead of 0, 1
            // and 1.
            p("DICSWITCH").setInteger(oem ? 2 : 0);
            p("DicTekAuto").setInteger(oem ? 2 : 1);
            p("DicTorAuto").setInteger(oem ? 0 : 1);
            IBQSysDefPut.ExecSQL();
            IBQSysDefPut.Close();
            // Reads the new row back, so the load below also sees the columns that the INSERT did
            // not name.
            openOwnRow();

            // In the order of kImpCtrlKeys, four for the description and four for the business
            // partner; here both sides start alike with 1, 0, 1, 0.
            const int firstValues[] = {1, 0, 1, 0, 1, 0, 1, 0};
            for (int i = 0; i < kImpCtrlKeys.size(); ++i)
                funcPutSysReg(kImpCtrlKeys[i], kInt, firstValues[i]);
            if (oem) {
                // These numbers equal the defaults that the OEM reads in step 6 fall back on, so a
                // change belongs in both places.
                const std::pair<const char*, int> oemValues[] = {
                    {"次項目移動区分", 1},       {"科目コード桁数", 0},     {"補助コード桁数", 0},
                    {"部門コード桁数", 1},       {"仕訳日付フォーカス", 1}, {"元帳最終行残高出力区", 1},
                    {"試算表集計出力区分", 1},   {"元帳１行出力区分", 0},   {"元帳付箋マーク出力区", 0},
                    {"連想辞書抽出条件区分", 1}};
                for (const auto& [key, value] : oemValues)
                    funcPutSysReg(QString::fromUtf8(key), kInt, value);
                // Writes the same eight keys again, this time with 0, 1, 1, 0 for the description
                // and 1, 0, 0, 0 for the business partner.
                const int oemCtrl[] = {0, 1, 1, 0, 1, 0, 0, 0};
                for (int i = 0; i < kImpCtrlKeys.size(); ++i)
                    funcPutSysReg(kImpCtrlKeys[i], kInt, oemCtrl[i]);
            }
        }

        // Step 3: the row into SysDef.
        SysDef.FormSizeInit = false;
        // These fields have no SYSDEF column, so the table loop below does not set them.
        SysDef.PrintFontType = 0;
        SysDef.ZenkaiMenuWinState = wsNormal;
        if (!IBQSysDefGet.Eof()) {
            for (const auto& c : kIntColumns)
                SysDef.*c.field = IBQSysDefGet.FieldByName(QLatin1String(c.column)).AsInteger();
            for (const auto& c : kTextColumns)
                SysDef.*c.field = IBQSysDefGet.FieldByName(QLatin1String(c.column)).AsString();
        }
        // Zero stands for "not set" here and is replaced by a visible gradient from 0xFFFFFF to
        // 0xBBBBBB. The next fnPutSysdef stores the replacement.
        if (SysDef.ColHeaderGradColor1 == 0) SysDef.ColHeaderGradColor1 = 0xFFFFFF;
        if (SysDef.ColHeaderGradColor2 == 0) SysDef.ColHeaderGradColor2 = 0xBBBBBB;
        IBQSysDefGet.Close();

        // Step 4: packed flags.
        SysDef.FusainoBuKaiPage = (SysDef.Reserve2 & bitValue(1)) ? 1 : 0;
        // Reserve2 has just come from the row. A value of 2 gives 0 for the first flag and 1 for
        // this one, a value of 3 gives 1 for both.
        SysDef.KessansyoSotowaku = (SysDef.Reserve2 & bitValue(2)) ? 1 : 0;
        // A Reserve4 of 9 has bits 1 and 4 set, so KyoyuDataAutoCopy and SotaiSiwakeNoHyoji become
        // 1 and the other fields of the table 0.
        for (const auto& f : kReserve4Flags) SysDef.*f.field = (SysDef.Reserve4 & bitValue(f.bit)) ? 1 : 0;
        // Two bits carry three states: 16 gives 1, 32 gives 2 and neither gives 0. With both set,
        // bit 5 is tested first and the result is 1.
        SysDef.BunsekiOutputGyoChosei =
            (SysDef.Reserve4 & bitValue(5)) ? 1 : (SysDef.Reserve4 & bitValue(6)) ? 2 : 0;

        // Step 5: the accounting office and the data-access limit.
        SysDef.Jimusho.clear();
        // The office fields are emptied first so that nothing of an earlier load remains when
        // record 10 does not exist.
        SysDef.JimushoAddr.clear();
        SysDef.JimushoTel.clear();
        SysDef.JimushoPrint = 0;
        SysDef.JimushoPrintItem = 0;
        SysDef.JimushoPrintItem02 = 0;
        TSystemIniRec office;
        office.Rec = 10;
        if (GetSysIni(office)) {
            // The office's name, address and telephone number are "name=value" lines of one text.
            // The numbers that follow come from separate text fields and become 0 when they are
            // not numeric.
            SysDef.Jimusho = lineValue(office.InfoText, QStringLiteral("NAME"));
            SysDef.JimushoAddr = lineValue(office.InfoText, QStringLiteral("JYUSHO"));
            SysDef.JimushoTel = lineValue(office.InfoText, QStringLiteral("TEL"));
            SysDef.JimushoPrint = office.Info1.toInt();
            SysDef.JimushoPrintItem = office.Info2.toInt();
            SysDef.JimushoPrintItem02 = office.Info3.toInt();
        }
        // Without record 20 the operator stays limited, because IsDataAccessSeigenNasi looks for a
        // 1 here.
        SysDef.DataSeigenNasi = 0;
        TSystemIniRec limits;
        limits.Rec = 20;
        if (GetSysIni(limits)) SysDef.DataSeigenNasi = limits.Info1.toInt();

        // Step 6: the operator's SYSREG values.
        auto getInt = [this](const char* key, const QString& def) {
            // The default goes in as text and the answer is converted, so a value that is not a
            // number ends up as 0.
            return funcGetSysReg(QString::fromUtf8(key), kInt, def).toInt();
        };
        auto getText = [this](const char* key, const char* def) {
            return funcGetSysReg(QString::fromUtf8(key), kText, QString::fromUtf8(def)).toString();
        };
        // Turns a value already in SysDef into the default for its own lookup.
        auto num = [](Integer v) { return QString::number(v); };

        // These values hold for the standard editions, which do not look the keys up; the OEM
        // branch below replaces them.
        SysDef.NextItemKeyPlus = 0;
        SysDef.KCodeLenMode = mqkcLen4;
        SysDef.HCodeLenMode = mqkcLen4;
        SysDef.BCodeLenMode = mqkcLen4;
        SysDef.SwkHizukeFocus = mqsfDD;
        SysDef.Motocho1Gyo = 0;
        SysDef.RensoJisyoFilterKbn = 0;
        if (oem) {
            SysDef.NextItemKeyPlus = getInt("次項目移動区分", QStringLiteral("1"));
            // The code lengths are stored as the numbers of the enumeration, so its enumerators
            // must keep their values for saved settings to stay valid.
            SysDef.KCodeLenMode = TMqKamokuCodeLen(getInt("科目コード桁数", QStringLiteral("0")));
            SysDef.HCodeLenMode = TMqKamokuCodeLen(getInt("補助コード桁数", QStringLiteral("0")));
            SysDef.BCodeLenMode = TMqKamokuCodeLen(getInt("部門コード桁数", QStringLiteral("1")));
            // Edition 2 lifts the data-access limit whatever record 20 says, so this has to come
            // after step 5.
            if (OemEdition == 2) SysDef.DataSeigenNasi = 1;
            SysDef.SwkHizukeFocus = TMqSwkHizukeFocus(getInt("仕訳日付フォーカス", QStringLiteral("1")));
            SysDef.Motocho1Gyo = getInt("元帳１行出力区分", QStringLiteral("0"));
            SysDef.MotochoFusenMark = getInt("元帳付箋マーク出力区", QStringLiteral("0"));
        }
        // Read in each edition. With OEM the default is the value fetched just above; otherwise it
        // is what SysDef already holds.
        SysDef.MotochoFusenMark = getInt("元帳付箋マーク出力区", num(SysDef.MotochoFusenMark));
        if (oem) SysDef.RensoJisyoFilterKbn = getInt("連想辞書抽出条件区分", QStringLiteral("1"));
        if (oem) {
            // Sets the OEM default for the two lookups below and thereby overrides bit 7 of
            // Reserve4.
            SysDef.MotochoSaisyuGyoZanOut = 1;
            SysDef.SisanhyoSyukei_OutputKbn = 1;
        } else {
            SysDef.SisanhyoSyukei_OutputKbn = 0;
        }
        // In the standard editions the default is bit 7 of Reserve4 from step 4, so that step must
        // run first. A value stored under the key outranks the bit.
        SysDef.MotochoSaisyuGyoZanOut = getInt("元帳最終行残高出力区", num(SysDef.MotochoSaisyuGyoZanOut));
        SysDef.SisanhyoSyukei_OutputKbn = getInt("試算表集計出力区分", num(SysDef.SisanhyoSyukei_OutputKbn));
        // From here to the period setting the OEM and standard editions differ only in the default
        // used when the operator has no stored value.
        SysDef.MotochoTitle_OutputKbn = getInt("元帳タイトル出力区分", oem ? "1" : "0");
        SysDef.SisanhyoBS_KaipageKbn = getInt("試算表ＢＳ改ページ区", oem ? "0" : "1");
        SysDef.SisanhyoTitle_OutputKbn = getInt("試算表タイトル出力区", oem ? "1" : "0");
        SysDef.SisanhyoKikan_OutputKbn = getInt("試算表期間出力区分", oem ? "1" : "0");
        SysDef.SisanhyoTitle = getText("試算表タイトル", "試　算　表");
        SysDef.Sisanhyo2KiTitle = getText("２期試算表タイトル", "２期比較試算表");
        // Index 0 holds the titles of the all-accounts layout, 1 those of the fixed A4 form and 2
        // those of the fixed A3 form. fnPutSysdef writes the same slots back.
        SysDef.SisanhyoSubTitle_BS[0] = getText("全科目ＢＳタイトル", "資産・負債・純資産");
        SysDef.SisanhyoSubTitle_Sisan[0] = getText("全科目資産タイトル", "資産の部");
        SysDef.SisanhyoSubTitle_Fusai[0] = getText("全科目負債タイトル", "負債・純資産の部");
        SysDef.SisanhyoSubTitle_PL[0] = getText("全科目ＰＬタイトル", "損益");
        SysDef.SisanhyoSubTitle_Sisan[1] = getText("定形A4資産タイトル", "資産の部");
        SysDef.SisanhyoSubTitle_Fusai[1] = getText("定形A4負債タイトル", "負債・純資産の部");
        SysDef.SisanhyoSubTitle_PL[1] = getText("定形A4ＰＬタイトル", "損益");
        SysDef.SisanhyoSubTitle_Hanbai[1] = getText("定形A4販売費タイトル", "販売費・一般管理費");
        SysDef.SisanhyoSubTitle_BS[2] = getText("定形A3ＢＳタイトル", "資産・負債・純資産");
        SysDef.SisanhyoSubTitle_PL[2] = getText("定形A3ＰＬタイトル", "損益");
        // Stored once per group and not per operator: the fourth argument is the group number
        // followed by 9999, so group 3 uses 39999.
        SysDef.DataHasonCheck = funcGetSysReg(QStringLiteral("データ破損チェック区"), kInt,
                                              QStringLiteral("1"), SysDef.GROUPID * 10000 + 9999)
                                    .toInt();
        SysDef.DataPlaceRec = getInt("サーバのデータの場所", QStringLiteral("0"));
        SysDef.TekiyoEditMode = getInt("摘要項目の編集モード", QStringLiteral("0"));
        SysDef.DicTekiyoNasi = getInt("摘要項目の入力区分", QStringLiteral("0"));
        SysDef.DicTorihikiNasi = getInt("取引先項目の入力区分", QStringLiteral("0"));
        SysDef.SiwakechoUramenKeisen = getInt("裏面の罫線印刷区分", QStringLiteral("0"));
        SysDef.SiwakechoTCodeOut = getInt("消費税コード印刷区分", QStringLiteral("1"));
        // Outside the OEM editions the stored value has no effect; 1 is used, and the next save
        // writes it back.
        if (!oem) SysDef.SiwakechoTCodeOut = 1;
        SysDef.KessansyoTegataSosai = getInt("決算書手形相殺区分", QStringLiteral("0"));
        SysDef.KessansyoHanbaihiKumikomi = getInt("決算書販売費組入区分", QStringLiteral("0"));
        SysDef.SisanhyoOutputGyoChosei = getInt("試算表行数調整区分", QStringLiteral("0"));
        SysDef.RensoDicInputKbn = getInt("連想辞書コード入力区", QStringLiteral("0"));
        SysDef.RensoDicSortType = getInt("連想辞書リスト並び順", QStringLiteral("0"));
        // Used for both sides when a key has no stored value. They differ from the values written
        // on first use, which set the third key to 1.
        const char* ctrlDefaults[] = {"1", "0", "0", "0"};
        // The order must follow the key names: dictionary, association, automatic, no input.
        // Swapping two entries would load one setting into the field of another.
        std::array<Integer, 2>* ctrlFields[] = {&SysDef.ImpCtrl_Jisyo, &SysDef.ImpCtrl_JisyoRenso,
                                                &SysDef.ImpCtrl_JisyoAuto, &SysDef.ImpCtrl_JisyoNasi};
        // Side 0 is the description and side 1 the business partner. Side 1 with i = 2 reads key
        // 6, the partner's automatic setting, into ImpCtrl_JisyoAuto[1].
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 4; ++i)
                (*ctrlFields[i])[side] =
                    funcGetSysReg(kImpCtrlKeys[side * 4 + i], kInt, QLatin1String(ctrlDefaults[i])).toInt();
        SysDef.SeizoGenkaGokei_OutputKbn = getInt("試算表製造集計行出区", QStringLiteral("1"));
        // The values from here on are not stored anywhere and start afresh with each load.
        SysDef.Sisanhyo_ClipboardFormType = 0;
        SysDef.AnimeDialog = nullptr;
        SysDef.SiwakeGroupTeisei = 1;
        // These title slots have no SYSREG key, so they are emptied to drop whatever an earlier
        // load or caller left.
        SysDef.SisanhyoSubTitle_BS[1].clear();
        SysDef.SisanhyoSubTitle_Hanbai[0].clear();
        SysDef.SisanhyoSubTitle_Hanbai[2].clear();
        SysDef.SisanhyoSubTitle_Sisan[2].clear();
        SysDef.SisanhyoSubTitle_Fusai[2].clear();

        // Step 7.
        SetSystemDBVersion();

        // Step 8: the saved font (when installed) and the colours of the shared styles.
        if (const TFontListFunc& fonts = FontListProvider(); fonts && !SysDef.FontName.isEmpty() &&
                                                             fonts().contains(SysDef.FontName)) {
            // Reached only when a font list is available and contains the saved name. Otherwise
            // NowFont keeps its present values, which avoids asking for a font this machine does
            // not have.
            SysDef.NowFont.Name = SysDef.FontName;
            SysDef.NowFont.Size = SysDef.FontSize;
            SysDef.NowFont.Style = SysDef.FontStyle;
            SysDef.NowFont.CharSet = SysDef.FontCharSet;
        }
        for (TcxStyle* s : cxStyleRepository1()) {
            // The text colour has to be picked up before the font is replaced, because the
            // assignment below overwrites it. Until a style has a font of its own the colour is in
            // TextColor, afterwards in the font, so a repeated load keeps the same colour.
            const TColor textColor = s->AssignedFont ? s->Font.Color : s->TextColor;
            s->Font = SysDef.NowFont;
            s->Font.Color = textColor;
            s->AssignedFont = true;
        }
        // The styles are matched by position, so the order here must be that of TcxOperatorStyles.
        ApplyOperatorStyleColors({&cxStyleTitle, &cxStyleTitleTop, &cxStyleTitleEnd, &cxStyleTitleRow,
                                  &cxStyleMeisai, &cxStyleMeisaiOdd, &cxStyleMeisaiEven, &cxStyleGokei,
                                  &cxStyleSelect, &cxStyleInactive});

        // Step 9: the user-code slots exist once.
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SetSQL(QStringLiteral("SELECT COUNT(RECNO) AS RECCNT FROM USERCODE"));
        q.ExecQuery();
        const int count = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        // Only an empty table is filled, with slots 1 to 20; a table that already has rows is left
        // alone, even when it has fewer.
        if (count == 0) {
            q.SetSQL(QStringLiteral("INSERT INTO USERCODE(RECNO,NAME,DATATYPE,CODETYPE)"
                                    "VALUES(:RECNO,'',0,0)"));
            for (int recno = 1; recno <= 20; ++recno) {
                // The statement stays the same and only the number changes from one run to the
                // next.
                q.ParamByName(QStringLiteral("RECNO")).setInteger(recno);
                q.ExecQuery();
            }
        }

        // Reached only when the steps above went through without an exception.
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        // The query belongs to the data module and may still be open if the load failed halfway.
        IBQSysDefGet.Close();
        reportError(e, QStringLiteral("TDM.fnGetSysDef"), kMsgGet, true);
        return false;
    }
}

// Packs the flags, updates the SYSDEF row and then writes the SYSREG values. The row must already
// exist, which fnGetSYSDEF sees to; the UPDATE changes nothing without one.
bool TDM::fnPutSysdef() {
    // Rebuilt from nothing, so bits other than these two are written as 0. Both flags set give 3.
    // Only the exact value 1 sets a bit.
    SysDef.Reserve2 = (SysDef.FusainoBuKaiPage == 1 ? bitValue(1) : 0) |
                      (SysDef.KessansyoSotowaku == 1 ? bitValue(2) : 0);
    // The reverse of step 4 in fnGetSYSDEF, again starting from 0, so a bit without a field is not
    // carried over.
    Integer r4 = 0;
    for (const auto& f : kReserve4Flags)
        if (SysDef.*f.field == 1) r4 |= bitValue(f.bit);
    // 1 is stored as 16 and 2 as 32; 0 leaves both bits clear, which the load reads back as 0.
    if (SysDef.BunsekiOutputGyoChosei == 1) r4 |= bitValue(5);
    if (SysDef.BunsekiOutputGyoChosei == 2) r4 |= bitValue(6);
    // Has to be put into SysDef before the UPDATE, because the column table takes Reserve4 from
    // there.
    SysDef.Reserve4 = r4;

    try {
        {
            TransactionScope scope(IBTransactionDEF);
            // Only the columns that SysDef holds are assigned, so a column without a field keeps
            // its stored value.
            QStringList assignments;
            // Each column is assigned from a parameter of its own name, for example
            // "FontName=:FontName", so the binding loops below can use the same tables.
            for (const auto& c : kTextColumns) assignments << QStringLiteral("%1=:%1").arg(QLatin1String(c.column));
            for (const auto& c : kIntColumns) assignments << QStringLiteral("%1=:%1").arg(QLatin1String(c.column));
            IBQSysDefPut.SetSQL(QStringLiteral("UPDATE SYSDEF SET ") + assignments.join(QLatin1Char(',')) +
                                QStringLiteral(" WHERE OPCODE=:OPCODE"));
            for (const auto& c : kTextColumns)
                IBQSysDefPut.ParamByName(QLatin1String(c.column)).setString(SysDef.*c.field);
            for (const auto& c : kIntColumns)
                IBQSysDefPut.ParamByName(QLatin1String(c.column)).setInteger(SysDef.*c.field);
            IBQSysDefPut.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
            IBQSysDefPut.ExecSQL();
            IBQSysDefPut.Close();
            // The SYSDEF row is finished here; the SYSREG values below are written outside this
            // scope.
            scope.Commit();
        }

        auto put = [this](const char* key, Integer value) {
            funcPutSysReg(QString::fromUtf8(key), kInt, value);
        };
        auto putText = [this](const char* key, const QString& value) {
            funcPutSysReg(QString::fromUtf8(key), kText, value);
        };
        // The standard editions use fixed values for most of these settings, so they are stored
        // only for the OEM editions.
        if (IsOemEdition(OemEdition)) {
            put("次項目移動区分", SysDef.NextItemKeyPlus);
            put("科目コード桁数", SysDef.KCodeLenMode);
            put("補助コード桁数", SysDef.HCodeLenMode);
            put("部門コード桁数", SysDef.BCodeLenMode);
            put("仕訳日付フォーカス", SysDef.SwkHizukeFocus);
            put("元帳１行出力区分", SysDef.Motocho1Gyo);
            put("元帳付箋マーク出力区", SysDef.MotochoFusenMark);
            put("連想辞書抽出条件区分", SysDef.RensoJisyoFilterKbn);
        }
        // The keys must be spelled exactly as in fnGetSYSDEF. A key that differs in one character
        // would be saved but not found again, and the load would return the default.
        put("試算表集計出力区分", SysDef.SisanhyoSyukei_OutputKbn);
        put("元帳タイトル出力区分", SysDef.MotochoTitle_OutputKbn);
        put("試算表ＢＳ改ページ区", SysDef.SisanhyoBS_KaipageKbn);
        put("試算表タイトル出力区", SysDef.SisanhyoTitle_OutputKbn);
        // Only the title slots that the load reads are saved; those it empties have no key.
        putText("試算表タイトル", SysDef.SisanhyoTitle);
        putText("２期試算表タイトル", SysDef.Sisanhyo2KiTitle);
        putText("全科目ＢＳタイトル", SysDef.SisanhyoSubTitle_BS[0]);
        putText("全科目資産タイトル", SysDef.SisanhyoSubTitle_Sisan[0]);
        putText("全科目負債タイトル", SysDef.SisanhyoSubTitle_Fusai[0]);
        putText("全科目ＰＬタイトル", SysDef.SisanhyoSubTitle_PL[0]);
        putText("定形A4資産タイトル", SysDef.SisanhyoSubTitle_Sisan[1]);
        putText("定形A4負債タイトル", SysDef.SisanhyoSubTitle_Fusai[1]);
        putText("定形A4ＰＬタイトル", SysDef.SisanhyoSubTitle_PL[1]);
        putText("定形A4販売費タイトル", SysDef.SisanhyoSubTitle_Hanbai[1]);
        putText("定形A3ＢＳタイトル", SysDef.SisanhyoSubTitle_BS[2]);
        putText("定形A3ＰＬタイトル", SysDef.SisanhyoSubTitle_PL[2]);
        // Also kept as bit 7 of Reserve4. Both come from the same field, so they agree after a
        // save, and the load prefers this one.
        put("元帳最終行残高出力区", SysDef.MotochoSaisyuGyoZanOut);
        put("サーバのデータの場所", SysDef.DataPlaceRec);
        put("摘要項目の編集モード", SysDef.TekiyoEditMode);
        put("摘要項目の入力区分", SysDef.DicTekiyoNasi);
        put("取引先項目の入力区分", SysDef.DicTorihikiNasi);
        put("裏面の罫線印刷区分", SysDef.SiwakechoUramenKeisen);
        put("消費税コード印刷区分", SysDef.SiwakechoTCodeOut);
        put("決算書手形相殺区分", SysDef.KessansyoTegataSosai);
        put("決算書販売費組入区分", SysDef.KessansyoHanbaihiKumikomi);
        put("連想辞書コード入力区", SysDef.RensoDicInputKbn);
        put("連想辞書リスト並び順", SysDef.RensoDicSortType);
        put("元帳付箋マーク出力区", SysDef.MotochoFusenMark);
        put("試算表期間出力区分", SysDef.SisanhyoKikan_OutputKbn);
        // Same order and same index rule as in the load, which must change together with it.
        std::array<Integer, 2>* ctrlFields[] = {&SysDef.ImpCtrl_Jisyo, &SysDef.ImpCtrl_JisyoRenso,
                                                &SysDef.ImpCtrl_JisyoAuto, &SysDef.ImpCtrl_JisyoNasi};
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 4; ++i) funcPutSysReg(kImpCtrlKeys[side * 4 + i], kInt, (*ctrlFields[i])[side]);
        put("試算表製造集計行出区", SysDef.SeizoGenkaGokei_OutputKbn);
        return true;
    } catch (const std::exception& e) {
        // Covers both parts, so false does not tell whether the SYSDEF row had already been
        // written.
        reportError(e, QStringLiteral("TDM.fnPutSysDef"), kMsgPut, true);
        return false;
    }
}

// Writes three dictionary columns and nothing else, so other changes waiting in SysDef stay
// unsaved. It needs neither the flag packing nor the SYSREG writes of fnPutSysdef.
bool TDM::fnPutSysdefJisyoField() {
    try {
        TransactionScope scope(IBTransactionDEF);
        IBQSysDefPut.SetSQL(QStringLiteral("UPDATE SYSDEF SET DicNum1=:DicNum1,DicNum2=:DicNum2,"
                                           "DicSortType=:DicSortType WHERE OPCODE=:OPCODE"));
        IBQSysDefPut.ParamByName(QStringLiteral("DicNum1")).setInteger(SysDef.DicNum1);
        IBQSysDefPut.ParamByName(QStringLiteral("DicNum2")).setInteger(SysDef.DicNum2);
        IBQSysDefPut.ParamByName(QStringLiteral("DicSortType")).setInteger(SysDef.DicSortType);
        IBQSysDefPut.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
        IBQSysDefPut.ExecSQL();
        IBQSysDefPut.Close();
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.fnPutSysdefJisyoField"), kMsgPut, true);
        return false;
    }
}

// Reads the text from the database instead of trusting SysDef, since it may have changed after the
// load. A failure is reported and gives an empty text.
QString TDM::fnGetMessage() {
    QString result;
    try {
        TransactionScope scope(IBTransactionDEF);
        QueryDef.SetSQL(QStringLiteral("SELECT SSTR from SYSDEF WHERE OPCODE=:OPCODE "));
        QueryDef.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
        QueryDef.Open();
        if (!QueryDef.Eof()) {
            result = QueryDef.FieldByName(QStringLiteral("SSTR")).AsString();
            // Keeps SysDef in step; otherwise the next fnPutSysdef would write the old text over
            // the new one. Without a row the field stays as it was.
            SysDef.SSTR = result;
        }
        QueryDef.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        // Closed before the report because the query object is shared.
        QueryDef.Close();
        reportError(e, QStringLiteral("TDM.fnGetMessage"),
                    QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。(SSTRﾌｨｰﾙﾄﾞ)"),
                    true);
    }
    return result;
}

// Removes the logon row under the key that suits the product kind. A missing row is no error, and
// a failure is reported but not passed on.
void TDM::DeleteLogonInfo() {
    try {
        TransactionScope scope(IBTransactionDEF);
        Integer key = SysDef.OPCODE;
        // Kinds 1 and 2 share one logon row per group and kind 3 has another: group 3 uses 30001
        // or 30002. Any other kind uses the operator's own code.
        if (ProductKind == 1 || ProductKind == 2) key = SysDef.GROUPID * 10000 + 1;
        else if (ProductKind == 3) key = SysDef.GROUPID * 10000 + 2;
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SetSQL(QStringLiteral("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE"));
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(key);
        q.ExecQuery();
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.DeleteLogonInfo"), QStringLiteral("ログイン情報の削除に失敗しました。"),
                    true);
    }
}

// Deletes the operator's saved window sizes for all forms at once; other operators' rows are
// untouched.
void TDM::DeleteFormSizeInfo() {
    try {
        TransactionScope scope(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SetSQL(QStringLiteral("DELETE FROM FORMRSIZE WHERE OPCODE=:OPCODE"));
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
        q.ExecQuery();
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.DeleteFormSizeInfo"),
                    QStringLiteral("フォームのサイズ情報の削除に失敗しました。"), true);
    }
}

// Takes the colours straight from SysDef, so it must run after the load and again whenever they
// change. It works on any set of styles handed to it, and none of the pointers may be null.
void ApplyOperatorStyleColors(const TcxOperatorStyles& AStyles) {
    AStyles.Title->SetColor(SysDef.ColHeaderColor);
    AStyles.TitleTop->SetColor(SysDef.ColHeaderGradColor1);
    AStyles.TitleEnd->SetColor(SysDef.ColHeaderGradColor2);
    AStyles.TitleRow->SetColor(SysDef.RowHeaderColor);
    AStyles.Meisai->SetColor(SysDef.ClientColor);
    AStyles.MeisaiOdd->SetColor(SysDef.ClientColor1);
    AStyles.MeisaiEven->SetColor(SysDef.ClientColor2);
    AStyles.Gokei->SetColor(SysDef.TotalColor);
    AStyles.Select->SetColor(SysDef.ActiveColor);
    // The inactive style follows the platform's own caption colour, because the operator has no
    // setting for it.
    AStyles.Inactive->SetColor(clGradientInactiveCaption);
}
