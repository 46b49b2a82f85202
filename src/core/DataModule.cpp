// The data module's components, its style and editor descriptors with their validation
// handlers, the balance-table warm-up and the event record.
#include "core/DataModule.h"
#include "platform/ibx/pinned_database.h"

#include <QDir>

#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

using namespace dmdetail;

// Set by the first module constructed and cleared when that same module is destroyed. A second
// module living beside it neither replaces nor clears it.
TDM* DM = nullptr;

const QString TDM::FileManDataBaseFile = QStringLiteral("vmfileman.fdb");

// ---------------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------------

TDMTimer::TDMTimer() {
    timer_.setInterval(100);
    // OnTimer is looked up at each tick, so it may be assigned or replaced after construction, and
    // ticks without a handler do nothing. The lambda captures this object's address, so a timer
    // must stay where it was constructed.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (OnTimer) OnTimer();
    });
}

// The timer repeats until it is disabled. Enabling one that already runs restarts its current
// interval, because QTimer::start() does.
void TDMTimer::SetEnabled(bool on) {
    if (on) timer_.start();
    else timer_.stop();
}

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

TDM::TDM(QObject* AOwner) : QObject(AOwner) {
    setupComponents();
    setupStyles();
    setupEditors();
    // Published last, when components, styles and editors are set up, so DM does not point at a
    // module whose descriptors are still blank.
    if (!DM) DM = this;
}

TDM::~TDM() {
    // The timers stop before the databases close, so that no tick runs its handler against a
    // module being taken down.
    TimerFormClose.SetEnabled(false);
    TimerSyoriKidou.SetEnabled(false);
    // Statements and transactions go before their databases; closing first keeps every
    // release in order whatever the member order.
    for (TIBDatabase* db : {&IBDatabaseDAT, &IBDatabaseZEN, &IBFileMan, &IBDatabaseDEF})
        db->ForceClose();
    // Only the module that DM points at clears it; destroying an additional instance leaves the
    // first one reachable.
    if (DM == this) DM = nullptr;
}

// Wires the components in memory without opening a database: each transaction gets its database
// and isolation, each query its database and transaction. Names and login are filled in later by
// connectDatabase.
void TDM::setupComponents() {
    // With read_committed and rec_version a statement sees the latest committed version of a row
    // even while another transaction is changing it; nowait makes a lock conflict fail at once
    // instead of blocking the program.
    const QStringList readCommitted = {QStringLiteral("read_committed"),
                                       QStringLiteral("rec_version"), QStringLiteral("nowait")};
    auto bind = [&](TIBDatabase& db, TIBTransaction& tr, const QStringList& params) {
        tr.SetDefaultDatabase(&db);
        tr.Params = params;
    };
    bind(IBDatabaseDEF, IBTransactionDEF, readCommitted);
    bind(IBDatabaseDAT, IBTransactionDAT, readCommitted);
    bind(IBDatabaseZEN, IBTransactionZEN, readCommitted);
    bind(IBDatabaseDAT, IBTransactionDAT_Thread, readCommitted);
    bind(IBFileMan, IBTransFileMan, readCommitted);
    // Concurrency is snapshot isolation: everything read through this transaction shows the
    // database as it was when the transaction started, so several queries agree with each other
    // while others keep writing.
    bind(IBDatabaseDAT, IBTransactionDATSS, {QStringLiteral("concurrency"), QStringLiteral("nowait")});
    // Consistency is the strictest isolation and locks whole tables against other writers. No wait
    // mode is given here, unlike in the sets above, so the server's default applies.
    bind(IBDatabaseDAT, IBTransactionDATStable, {QStringLiteral("write"), QStringLiteral("consistency")});
    bind(IBDatabaseZEN, IBTransactionZENStable, {QStringLiteral("write"), QStringLiteral("consistency")});

    // IBDatabaseDAT has four transactions bound to it and IBDatabaseZEN two, so the default has to
    // be named; it is the plain read-committed one in each case.
    IBDatabaseDEF.DefaultTransaction = &IBTransactionDEF;
    IBDatabaseDAT.DefaultTransaction = &IBTransactionDAT;
    IBDatabaseZEN.DefaultTransaction = &IBTransactionZEN;
    IBFileMan.DefaultTransaction = &IBTransFileMan;

    // The casts bring the differing query types to their common base TIBSQL, since a braced list
    // in a range-for needs one element type.
    for (TIBSQL* q : {static_cast<TIBSQL*>(&IBQSysDefGet), static_cast<TIBSQL*>(&IBQSysDefPut),
                      static_cast<TIBSQL*>(&QueryDef), &IBSQLDEF}) {
        q->SetDatabase(&IBDatabaseDEF);
        q->SetTransaction(&IBTransactionDEF);
    }
    for (TIBQuery* q : {&IBQACC1, &IBQACC2, &IBQACC3}) {
        q->SetDatabase(&IBDatabaseDAT);
        q->SetTransaction(&IBTransactionDAT);
    }
    IBSQL1.SetDatabase(&IBDatabaseZEN);
    IBSQL1.SetTransaction(&IBTransactionZEN);
    // With ParamCheck off the SQL text is not searched for :name parameters, so statements
    // containing colons go to the server as written. ParamByName cannot be relied on for this
    // component.
    IBSQL1.ParamCheck = false;
    IBQueryFileMan.SetDatabase(&IBFileMan);
    IBQueryFileMan.SetTransaction(&IBTransFileMan);
    IBSQLFileMan.SetDatabase(&IBFileMan);
    IBSQLFileMan.SetTransaction(&IBTransFileMan);

    IBStoredProcPUTEVENT.SetDatabase(&IBDatabaseDEF);
    IBStoredProcPUTEVENT.SetTransaction(&IBTransactionDEF);
    // SETEVENT runs this procedure and fills its parameters by name, so EVENTNO, OPCODE and TXT
    // have to match the procedure's declaration in the database.
    IBStoredProcPUTEVENT.StoredProcName = QStringLiteral("SP_SETEVENT");

    // The service components are addressed through their common base and pointed at the server on
    // this computer, independently of the host that DataBaseName puts into a database name.
    for (platform::ibx::TIBCustomService* s :
         std::initializer_list<platform::ibx::TIBCustomService*>{
             &IBBackupService1, &IBRestoreService1, &IBServerProperties1, &IBValidationService1}) {
        s->Protocol = platform::ibx::TProtocol::TCP;
        s->ServerName = QStringLiteral("localhost");
    }
}

// The order is significant: setupStyles pairs this list by position with its list of names. The
// pointers refer to members of the module and must not be deleted or kept beyond its lifetime.
QList<TcxStyle*> TDM::cxStyleRepository1() {
    return {&cxStyleTitle,    &cxStyleTitleTop,  &cxStyleTitleEnd,  &cxStyleMeisai,
            &cxStyleMeisaiOdd, &cxStyleMeisaiEven, &cxStyleGokei,    &cxStyleSelect,
            &cxStyleLine,     &cxStyleHason,     &cxStyleKinsi,     &cxStyleKinsiCell,
            &cxStyleInactive, &cxStyleTouka,     &cxStyleTitleRow,  &cxStyleKinsiFrame};
}

// Names the styles by position, then gives each its colours. Whatever a style does not set here
// stays at its default: cxStyleKinsi, for instance, gets only a text colour and cxStyleKinsiCell
// only a background.
void TDM::setupStyles() {
    TFontInfo font;
    font.Name = QStringLiteral("Segoe UI");
    // In the Windows font convention a negative height measures the characters without internal
    // leading: 12 pixels, which is 9 points at 96 pixels per inch (12 * 72 / 96).
    font.Height = -12;
    // Copies the shared font into the style and stores the text colour twice, in the font and in
    // the style, so both agree whichever of them is read.
    auto withFont = [&](TcxStyle& s, TColor textColor) {
        s.AssignedFont = true;
        s.Font = font;
        s.Font.Color = textColor;
        s.SetTextColor(textColor);
    };
    const auto names = QStringList{
        "cxStyleTitle", "cxStyleTitleTop", "cxStyleTitleEnd", "cxStyleMeisai", "cxStyleMeisaiOdd",
        "cxStyleMeisaiEven", "cxStyleGokei", "cxStyleSelect", "cxStyleLine", "cxStyleHason",
        "cxStyleKinsi", "cxStyleKinsiCell", "cxStyleInactive", "cxStyleTouka", "cxStyleTitleRow",
        "cxStyleKinsiFrame"};
    const QList<TcxStyle*> styles = cxStyleRepository1();
    // Both lists hold 16 entries in the same order. A style inserted into only one of them would
    // shift the names of those after it, or read past the end of the names.
    for (int i = 0; i < styles.size(); ++i) styles[i]->Name = names[i];

    cxStyleTitle.SetColor(0xFBDDB9);
    withFont(cxStyleTitle, clWindowText);
    cxStyleTitleTop.SetColor(clWhite);
    withFont(cxStyleTitleTop, clWindowText);
    cxStyleTitleEnd.SetColor(cl3DLight);
    withFont(cxStyleTitleEnd, clHighlightText);
    cxStyleMeisai.SetColor(clWhite);
    withFont(cxStyleMeisai, clBlack);
    // Has to follow withFont, which sets a text colour. The style keeps its font with the black
    // colour but no longer counts as assigning a text colour of its own.
    cxStyleMeisai.AssignedTextColor = false;
    cxStyleMeisaiOdd.SetColor(clWhite);
    cxStyleMeisaiOdd.SetTextColor(clBlack);
    cxStyleMeisaiEven.SetColor(clInfoBk);
    cxStyleMeisaiEven.SetTextColor(clBlack);
    cxStyleGokei.SetColor(0xD1ECFE);
    cxStyleGokei.SetTextColor(clBlack);
    // TColor literals are written blue, green, red: 0x0080FF has blue 00, green 80 and red FF,
    // which is orange and not a shade of blue.
    cxStyleSelect.SetColor(0x0080FF);
    cxStyleSelect.SetTextColor(clWhite);
    cxStyleLine.SetColor(clWindowFrame);
    cxStyleLine.SetTextColor(clWindowFrame);
    cxStyleHason.SetColor(clRed);
    cxStyleHason.SetTextColor(clBlack);
    cxStyleKinsi.SetTextColor(clGray);
    cxStyleKinsiCell.SetColor(cl3DLight);
    cxStyleInactive.SetColor(clGradientInactiveCaption);
    cxStyleTouka.SetColor(clGreen);
    cxStyleTitleRow.SetColor(0xFFFBF7);
    cxStyleKinsiFrame.SetColor(clGrayText);
}

// Lists the editors as pointers to members, so they live as long as the module. The list is kept
// by hand apart from setupEditors; a new editor has to be added in both places.
QList<TcxEditRepositoryItem*> TDM::cxEditRepository1() {
    return {&cxEditRepo_Curr_Kingaku11, &cxEditRepo_Curr_Kingaku10, &cxEditRepo_Curr_Kingaku9,
            &cxEditRepo_Curr_Kingaku8, &cxEditRepo_Curr_KingakuNonZero, &cxEditRepo_Curr_KingakuRO,
            &cxEditRepo_Curr_WariaiP1, &cxEditRepo_Curr_WariaiP2, &cxEditRepo_Curr_WariaiP3,
            &cxEditRepo_Curr_WariaiP1_Plus, &cxEditRepo_Text_KCODE, &cxEditRepo_Text_HCODE,
            &cxEditRepo_Text_BCODE, &cxEditRepo_Text_SCODE, &cxEditRepo_Text_TCODE,
            &cxEditRepo_Text_Syohyo, &cxEditRepo_Text_Name, &cxEditRepo_Text_Tekiyo,
            &cxEditRepo_Text_Torihikisaki, &cxEditRepo_Text_MMDD, &cxEditRepo_Text_Hizuke6,
            &cxEditRepo_Text_Hizuke4, &cxEditRepo_Text_Hizuke2, &cxEditRepo_Text_Seireki,
            &cxEditRepo_Text_Wareki, &cxEditRepo_Combo_KamokuTaisyaku, &cxEditRepo_Combo_Gengo,
            &cxEditRepo_Check, &cxEditRepo_Check_Gray, &cxEditRepo_Check_noImg,
            &cxEditRepo_Label_Center, &cxEditRepo_Label_Left, &cxEditRepo_Label_Right,
            &cxEditRepo_Image_Kyouyu, &cxEditRepo_Image_Lock, &cxEditRepo_Image_CloudShare,
            &cxEditRepo_Image_Memo, &cxEditRepo_Image_Chosei, &cxEditRepo_Image_Syouhyou,
            &cxEditRepo_Image_MemoJimusyo, &cxEditRepo_Image_Fusen, &cxEditRepo_Image_Hyouka,
            &cxEditRepo_Image_Hyouka2, &cxEditRepo_Image_Boolean_noDisplay};
}

namespace {

// 10^digits - 1 as an amount.
Currency maxOfDigits(int digits) {
    // 64 bits are needed because 10 digits already exceed a 32-bit integer. For 8 digits the loop
    // reaches 100000000 and the result is 99999999; 0 digits give 0, and 18 is the most that v can
    // hold.
    std::int64_t v = 1;
    for (int i = 0; i < digits; ++i) v *= 10;
    return Currency(v - 1);
}

// Fills the common part of an amount editor. The permitted range is symmetric and follows from the
// digit count: 9 digits allow -999999999 to 999999999. Adjustments for a single editor must come
// after this call, which overwrites these fields.
void amount(TcxEditRepositoryItem& e, const char* name, int digits, const QString& nullText,
            bool nullable) {
    e.Name = QLatin1String(name);
    e.Kind = TcxEditKind::Currency;
    e.Alignment = TcxAlignment::Right;
    e.DisplayFormat = QStringLiteral("#,##0;-#,##0");
    e.ImeMode = imDisable;
    e.MaxLength = digits;
    e.HasRange = true;
    e.MaxValue = maxOfDigits(digits);
    e.MinValue = -e.MaxValue;
    e.Nullable = nullable;
    e.NullString = nullText;
    e.Validator = TcxValidator::Amount;
}

// Allows -100 to 100 and sets no validator, so an editor with other limits, such as
// cxEditRepo_Curr_WariaiP1_Plus, changes the fields after the call.
void ratio(TcxEditRepositoryItem& e, const char* name, int decimals, const QString& format) {
    e.Name = QLatin1String(name);
    e.Kind = TcxEditKind::Currency;
    e.DecimalPlaces = decimals;
    e.DisplayFormat = format;
    e.UseDisplayFormatWhenEditing = true;
    e.HasRange = true;
    e.MinValue = -Currency(100);
    e.MaxValue = Currency(100);
}

void text(TcxEditRepositoryItem& e, const char* name, TcxAlignment align, TImeMode ime, int length) {
    e.Name = QLatin1String(name);
    e.Kind = TcxEditKind::Text;
    e.Alignment = align;
    e.ImeMode = ime;
    e.MaxLength = length;
}

void mask(TcxEditRepositoryItem& e, const char* name, const QString& editMask, TcxAlignment align) {
    e.Name = QLatin1String(name);
    e.Kind = TcxEditKind::Mask;
    e.EditMask = editMask;
    e.Alignment = align;
}

} // namespace

const TcxImageListInfo& ImageListInfo(TcxImageListId AList) {
    // The third number of each list is one more than the highest image index DesignedImageEditors
    // takes from it (7, 3 and 2); keep the two in step when adding images. The entries are static,
    // so the returned references stay valid.
    static const TcxImageListInfo none, icons{16, 16, 8}, tags{32, 16, 4}, hyouka{96, 16, 3};
    switch (AList) {
    case TcxImageListId::Icons16: return icons;
    case TcxImageListId::Tags32x16: return tags;
    case TcxImageListId::Hyouka96: return hyouka;
    case TcxImageListId::None: break;
    }
    return none;
}

// Answers the image index of the first item whose value equals AValue as an integer, or -1 when
// none does. Null, empty and non-numeric values also give -1. With cxEditRepo_Image_Hyouka the
// value -1 is a real entry and gives image 0, so value and result must not be confused.
Integer TcxEditRepositoryItem::ImageIndexOf(const QVariant& AValue) const {
    // A boolean is taken apart first because its text is "true" or "false", which toInt() rejects.
    // For other types ok is overwritten with the outcome of the conversion, so " 1 " becomes 1 and
    // "1.5" fails.
    bool ok = AValue.typeId() == QMetaType::Bool;
    const int value = ok ? int(AValue.toBool()) : AValue.toString().trimmed().toInt(&ok);
    if (!ok) return -1;
    for (const TcxImageItem& i : Images)
        if (i.Value.toInt() == value) return i.ImageIndex;
    return -1;
}

// The image editors' descriptors, built once on the first call and shared from then on. They need
// no TDM, and setupEditors copies them by position, so the order of the calls below is part of the
// contract.
const QList<TcxEditRepositoryItem>& DesignedImageEditors() {
    static const QList<TcxEditRepositoryItem> editors = [] {
        QList<TcxEditRepositoryItem> all;
        const auto images = [&all](const char* name, TcxImageListId list, QList<TcxImageItem> items) {
            TcxEditRepositoryItem e;
            e.Name = QLatin1String(name);
            e.Kind = TcxEditKind::ImageList;
            e.ImageList = list;
            e.Images = std::move(items);
            all << e;
        };
        using L = TcxImageListId;
        // Each pair is a value and its image index. This editor is the reverse of the icon editors
        // that follow: value 0 shows image 1 and value 1 shows image 0.
        images("cxEditRepo_Image_Kyouyu", L::Icons16, {{0, 1}, {1, 0}});
        images("cxEditRepo_Image_Lock", L::Icons16, {{0, 0}, {1, 2}});
        images("cxEditRepo_Image_CloudShare", L::Icons16, {{0, 0}, {1, 3}});
        images("cxEditRepo_Image_Memo", L::Icons16, {{0, 0}, {1, 4}});
        images("cxEditRepo_Image_Chosei", L::Icons16, {{0, 0}, {1, 6}});
        images("cxEditRepo_Image_Syouhyou", L::Icons16, {{0, 0}, {1, 7}});
        images("cxEditRepo_Image_MemoJimusyo", L::Icons16, {{0, 0}, {1, 5}});
        images("cxEditRepo_Image_Fusen", L::Tags32x16, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
        images("cxEditRepo_Image_Hyouka", L::Hyouka96, {{-1, 0}, {0, 1}, {1, 2}});
        // Uses the same three images as cxEditRepo_Image_Hyouka with the sign turned round: -1
        // gives image 0 there and image 2 here, while 0 gives image 1 in both.
        images("cxEditRepo_Image_Hyouka2", L::Hyouka96, {{1, 0}, {0, 1}, {-1, 2}});
        // Both states lead to image 0, so the picture does not tell true from false. ImageIndexOf
        // still finds an entry for either and does not answer -1.
        images("cxEditRepo_Image_Boolean_noDisplay", L::Icons16, {{false, 0}, {true, 0}});
        return all;
    }();
    return editors;
}

// Fills every descriptor of the module. The helpers set what a group has in common, and lines
// after a helper call or inside a loop adjust single editors, so those adjustments must stay
// behind the call they refine.
void TDM::setupEditors() {
    amount(cxEditRepo_Curr_Kingaku11, "cxEditRepo_Curr_Kingaku11", 11, QStringLiteral("0"), false);
    amount(cxEditRepo_Curr_Kingaku10, "cxEditRepo_Curr_Kingaku10", 10, QString(), false);
    amount(cxEditRepo_Curr_Kingaku9, "cxEditRepo_Curr_Kingaku9", 9, QStringLiteral("0"), false);
    amount(cxEditRepo_Curr_Kingaku8, "cxEditRepo_Curr_Kingaku8", 8, QStringLiteral("0"), false);
    amount(cxEditRepo_Curr_KingakuNonZero, "cxEditRepo_Curr_KingakuNonZero", 10, QString(), false);
    // The format without a 0 leaves a zero amount blank, whereas "#,##0" would show 0; 1234
    // appears as 1,234 under either.
    cxEditRepo_Curr_KingakuNonZero.DisplayFormat = QStringLiteral("#,###;-#,###");
    // Set up without amount(), so this read-only editor has no range, length limit or validator
    // from here.
    cxEditRepo_Curr_KingakuRO.Name = QStringLiteral("cxEditRepo_Curr_KingakuRO");
    cxEditRepo_Curr_KingakuRO.Kind = TcxEditKind::Currency;
    cxEditRepo_Curr_KingakuRO.DisplayFormat = QStringLiteral("#,##0;-#,##0");
    cxEditRepo_Curr_KingakuRO.ReadOnly = true;

    ratio(cxEditRepo_Curr_WariaiP1, "cxEditRepo_Curr_WariaiP1", 1, QStringLiteral("0.0;-0.0"));
    ratio(cxEditRepo_Curr_WariaiP2, "cxEditRepo_Curr_WariaiP2", 2, QStringLiteral("0.00;-0.00"));
    ratio(cxEditRepo_Curr_WariaiP3, "cxEditRepo_Curr_WariaiP3", 3, QStringLiteral("0.000;-0.000"));
    ratio(cxEditRepo_Curr_WariaiP1_Plus, "cxEditRepo_Curr_WariaiP1_Plus", 1,
          QStringLiteral("0.0;-0.0"));
    // The lower limit rises from -100 to 0, matching the Percentage validator, which pulls typed
    // text into the same range of 0 to 100.
    cxEditRepo_Curr_WariaiP1_Plus.UseDisplayFormatWhenEditing = false;
    cxEditRepo_Curr_WariaiP1_Plus.MinValue = Currency(0);
    cxEditRepo_Curr_WariaiP1_Plus.Validator = TcxValidator::Percentage;

    text(cxEditRepo_Text_KCODE, "cxEditRepo_Text_KCODE", TcxAlignment::Center, imDisable, 4);
    text(cxEditRepo_Text_HCODE, "cxEditRepo_Text_HCODE", TcxAlignment::Center, imDisable, 4);
    text(cxEditRepo_Text_BCODE, "cxEditRepo_Text_BCODE", TcxAlignment::Center, imDisable, 4);
    text(cxEditRepo_Text_SCODE, "cxEditRepo_Text_SCODE", TcxAlignment::Center, imDisable, 2);
    text(cxEditRepo_Text_TCODE, "cxEditRepo_Text_TCODE", TcxAlignment::Center, imDisable, 3);
    text(cxEditRepo_Text_Syohyo, "cxEditRepo_Text_Syohyo", TcxAlignment::Right, imDisable, 6);
    text(cxEditRepo_Text_Name, "cxEditRepo_Text_Name", TcxAlignment::Left, imHira, 28);
    text(cxEditRepo_Text_Tekiyo, "cxEditRepo_Text_Tekiyo", TcxAlignment::Left, imHira, 50);
    text(cxEditRepo_Text_Torihikisaki, "cxEditRepo_Text_Torihikisaki", TcxAlignment::Left, imHira,
         40);

    // In an edit mask 9 is an optional digit and 0 a required one. The part after the first
    // semicolon, 1, keeps the slashes in the text, and the last part is the character shown for
    // blanks.
    mask(cxEditRepo_Text_MMDD, "cxEditRepo_Text_MMDD", QStringLiteral("!99/00;1;_"),
         TcxAlignment::Left);
    // The three date editors share one validator, which relies on their masks: parts of two
    // characters, slashes kept in the text, and a space for an empty position. The tuple is copied
    // but e is a pointer, so the module's own members are changed.
    for (auto [e, name, m] : {std::tuple{&cxEditRepo_Text_Hizuke6, "cxEditRepo_Text_Hizuke6",
                                         QStringLiteral("!99/99/00;1; ")},
                              std::tuple{&cxEditRepo_Text_Hizuke4, "cxEditRepo_Text_Hizuke4",
                                         QStringLiteral("!99/00;1; ")},
                              std::tuple{&cxEditRepo_Text_Hizuke2, "cxEditRepo_Text_Hizuke2",
                                         QStringLiteral("!00;1; ")}}) {
        mask(*e, name, m, TcxAlignment::Center);
        e->ImeMode = imDisable;
        e->Validator = TcxValidator::DatePart;
    }
    mask(cxEditRepo_Text_Seireki, "cxEditRepo_Text_Seireki", QStringLiteral("!0000;1; "),
         TcxAlignment::Right);
    mask(cxEditRepo_Text_Wareki, "cxEditRepo_Text_Wareki", QStringLiteral("!00;1; "),
         TcxAlignment::Right);

    cxEditRepo_Combo_KamokuTaisyaku.Name = QStringLiteral("cxEditRepo_Combo_KamokuTaisyaku");
    cxEditRepo_Combo_KamokuTaisyaku.Kind = TcxEditKind::ComboFixed;
    cxEditRepo_Combo_KamokuTaisyaku.Items = {QStringLiteral("（未選択）"), QStringLiteral("借＋"),
                                             QStringLiteral("借－"), QStringLiteral("貸＋"),
                                             QStringLiteral("貸－")};
    cxEditRepo_Combo_Gengo.Name = QStringLiteral("cxEditRepo_Combo_Gengo");
    cxEditRepo_Combo_Gengo.Kind = TcxEditKind::ComboFixed;

    for (auto [e, name] : {std::pair{&cxEditRepo_Check, "cxEditRepo_Check"},
                           std::pair{&cxEditRepo_Check_Gray, "cxEditRepo_Check_Gray"},
                           std::pair{&cxEditRepo_Check_noImg, "cxEditRepo_Check_noImg"}}) {
        e->Name = QLatin1String(name);
        e->Kind = TcxEditKind::CheckBox;
        e->Alignment = TcxAlignment::Center;
    }
    // cxEditRepo_Check_noImg is left out here on purpose of the loop above: it shares kind and
    // alignment but keeps the default for TwoStateGlyphs.
    cxEditRepo_Check.TwoStateGlyphs = true;
    cxEditRepo_Check_Gray.TwoStateGlyphs = true;
    cxEditRepo_Check_Gray.ReadOnly = true;

    for (auto [e, name, align] :
         {std::tuple{&cxEditRepo_Label_Center, "cxEditRepo_Label_Center", TcxAlignment::Center},
          std::tuple{&cxEditRepo_Label_Left, "cxEditRepo_Label_Left", TcxAlignment::Left},
          std::tuple{&cxEditRepo_Label_Right, "cxEditRepo_Label_Right", TcxAlignment::Right}}) {
        e->Name = QLatin1String(name);
        e->Kind = TcxEditKind::Label;
        e->Alignment = align;
        e->VertCenter = true;
        e->EndEllipsis = true;
    }

    // In the order DesignedImageEditors gives them.
    TcxEditRepositoryItem* const own[] = {&cxEditRepo_Image_Kyouyu, &cxEditRepo_Image_Lock, &cxEditRepo_Image_CloudShare,
                                          &cxEditRepo_Image_Memo, &cxEditRepo_Image_Chosei, &cxEditRepo_Image_Syouhyou,
                                          &cxEditRepo_Image_MemoJimusyo, &cxEditRepo_Image_Fusen, &cxEditRepo_Image_Hyouka,
                                          &cxEditRepo_Image_Hyouka2, &cxEditRepo_Image_Boolean_noDisplay};
    // Checks only the number of pointers in own, not their order nor the length of
    // DesignedImageEditors().
    static_assert(std::size(own) == 11);
    // The whole descriptor is copied, its Name included. If the two orders differed, a member
    // would silently take on another editor's name and images.
    for (std::size_t i = 0; i < std::size(own); ++i) *own[i] = DesignedImageEditors()[qsizetype(i)];
}

// ---------------------------------------------------------------------------------------------
// Validation handlers
// ---------------------------------------------------------------------------------------------

void TDM::cxEditRepo_Curr_Kingaku11PropertiesValidate(QObject*, QVariant& DisplayValue,
                                                      QString& ErrorText, bool& Error) {
    // A lone minus sign is the start of a negative amount, not an error.
    if (DisplayValue.toString() == QLatin1String("-")) {
        // Any other text leaves ErrorText and Error as they came in, so the verdict reached before
        // this handler stands.
        ErrorText.clear();
        Error = false;
    }
}

void TDM::cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate(QObject*, QVariant& DisplayValue,
                                                          QString& ErrorText, bool& Error) {
    // Limits a percentage to 0 through 100: "120" becomes "100" and "-5" becomes "0", and the
    // error is withdrawn. Text that is no number counts as 0, which is within range, so it returns
    // with both the text and the incoming verdict untouched.
    Currency value;
    if (!Currency::tryParse(DisplayValue.toString(), value)) value = Currency(0);
    if (value > Currency(100)) DisplayValue = QStringLiteral("100");
    else if (value < Currency(0)) DisplayValue = QStringLiteral("0");
    else return;
    ErrorText.clear();
    Error = false;
}

void TDM::cxEditRepo_Text_Hizuke6PropertiesValidate(QObject*, QVariant& DisplayValue,
                                                    QString& ErrorText, bool& Error) {
    // Pads each date part to two digits. " 5/ 7/01" is split into three parts, rebuilt as
    // "05/07/01/" and cut back to the 8 characters entered, which drops the surplus slash. A blank
    // part becomes "00". The cut fits only if each part already takes two characters, as the masks
    // provide.
    const QString entered = DisplayValue.toString();
    if (entered.isEmpty()) return;
    QString joined;
    for (const QString& part : entered.split(QLatin1Char('/')))
        joined += (QStringLiteral("00") + part.trimmed()).right(2) + QLatin1Char('/');
    joined.truncate(entered.size());
    // Only a changed text is written back and clears the error; one that was already padded keeps
    // the verdict it came with.
    if (joined != entered) {
        DisplayValue = joined;
        ErrorText.clear();
        Error = false;
    }
}

// Runs the handler chosen by the descriptor's Validator. The caller passes in its own verdict; the
// handlers may correct the text and withdraw an error but never raise one. They ignore the sender,
// hence nullptr.
void TDM::Validate(const TcxEditRepositoryItem& AItem, QVariant& DisplayValue, QString& ErrorText,
                   bool& Error) {
    switch (AItem.Validator) {
    case TcxValidator::None: break;
    case TcxValidator::Amount:
        cxEditRepo_Curr_Kingaku11PropertiesValidate(nullptr, DisplayValue, ErrorText, Error);
        break;
    case TcxValidator::Percentage:
        cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate(nullptr, DisplayValue, ErrorText, Error);
        break;
    case TcxValidator::DatePart:
        cxEditRepo_Text_Hizuke6PropertiesValidate(nullptr, DisplayValue, ErrorText, Error);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Warm-up and events
// ---------------------------------------------------------------------------------------------

void TDM::GetZandakaCash(Integer AValue) {
    // -1 marks both sets of balance tables as already counted, so later calls skip the warm-up,
    // and removes six history entries stored under this OPCODE2. It returns before any counting.
    if (AValue == -1) {
        AccInf.CashOn_ToukiZan = true;
        AccInf.CashOn_KakoZan = true;
        const QString key = QString::number(SysDef.OPCODE2);
        for (const char* group : {"仕訳帳＿摘要履歴", "仕訳帳＿取引履歴", "総勘定元帳＿摘要履歴",
                                  "総勘定元帳＿取引履歴", "OvrenⅢ入力＿摘要履歴",
                                  "OvrenⅢ入力＿取引履歴"})
            DeleteAccRegBlob(QString::fromUtf8(group), key, QString());
        return;
    }
    // Counting the balance tables once pulls their pages into the server's cache before the
    // first report needs them; a failure costs only that head start.
    try {
        TransactionScope scope(IBTransactionDAT);
        // Catches its own failures, so one table that cannot be counted does not keep the others
        // from being tried. The count itself is not used; running the query is the purpose.
        auto count = [this](const char* sql) {
            try {
                TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
                q.SetSQL(QString::fromLatin1(sql));
                q.ExecQuery();
                q.Close();
                return true;
            } catch (...) {
                return false;
            }
        };
        if (!AccInf.CashOn_ToukiZan) {
            // Both counts run before they are tested, so a failure on the first table does not
            // skip the second. The flag is set only if both succeed; otherwise a later call tries
            // again.
            const bool ms = count("SELECT COUNT(*) FROM KAMOKU_MS");
            const bool sz = count("SELECT COUNT(*) FROM KAMOKU_SZ");
            if (ms && sz) AccInf.CashOn_ToukiZan = true;
        }
        // KAKOZAN is counted only on request, with AValue 1; for 0 just the two tables above are
        // read.
        if (AValue == 1 && !AccInf.CashOn_KakoZan) {
            if (count("SELECT COUNT(*) FROM KAKOZAN")) AccInf.CashOn_KakoZan = true;
        }
        scope.Commit();
    } catch (...) {
    }
}

// Records one event through SP_SETEVENT. The caller is not told of a failure, since exceptions end
// here; do not use this for anything whose success matters.
void TDM::SETEVENT(Integer EVENTNO, Integer OPCODE, const QString& TXT) {
    try {
        TransactionScope scope(IBTransactionDEF);
        IBStoredProcPUTEVENT.ParamByName(QStringLiteral("EVENTNO")).setInteger(EVENTNO);
        IBStoredProcPUTEVENT.ParamByName(QStringLiteral("OPCODE")).setInteger(OPCODE);
        IBStoredProcPUTEVENT.ParamByName(QStringLiteral("TXT")).setString(TXT);
        IBStoredProcPUTEVENT.ExecProc();
        // Listeners hear of the event only when it is committed, so it is committed at once,
        // together with whatever the definition transaction holds.
        IBTransactionDEF.Commit();
    } catch (...) {
        // Recording an event is a courtesy to the log; it never disturbs the operation (a
        // transaction begun here is rolled back, a caller's is left to the caller).
    }
}

// ---------------------------------------------------------------------------------------------
// Names and settings
// ---------------------------------------------------------------------------------------------

bool TDM::IsRemoteHost(const QString& AHostName) {
    return AppType != mqatSA && AHostName != QLatin1String("127.0.0.1");
}

// ARemote alone decides the form: the bare path for a local file, host/port:path for a server.
// AHostName is ignored when ARemote is false.
QString TDM::DataBaseName(const QString& AHostName, const QString& AFolder, const QString& AFile,
                          bool ARemote) {
    const QString path = joinPath(AFolder, AFile);
    if (!ARemote) return path;
    return QStringLiteral("%1/%2:%3").arg(AHostName).arg(DbPort).arg(path);
}

QString TDM::DbaPassword() {
    // The administrator password the product ships with, kept only as the default of the setting.
    static const QString kDefault = QStringLiteral("quillbrex");
    const platform::IniFile ini(QDir(platform::settingsRoot()).filePath(QStringLiteral("secrets.ini")));
    const QString value = ini.readString(QStringLiteral("Secrets"), QStringLiteral("DbaPassword"));
    return value.isEmpty() ? kDefault : value;
}

// Read from SysDef on each call, so a changed user applies to the next connection while those
// already open keep theirs.
QStringList TDM::connectionParams() {
    return {QStringLiteral("user_name=") + SysDef.IBUSER, QStringLiteral("password=") + SysDef.PASWORD,
            QStringLiteral("lc_ctype=") + DbCharSet};
}

void TDM::connectDatabase(TIBDatabase& ADatabase, const QString& AName, const QString& ARoot) {
    // Dialect, name and parameters must all be in place before OpenPinned, which opens the
    // attachment with them. Dialect 3 makes double quotes delimit identifiers, so string literals
    // in SQL need single quotes.
    ADatabase.SQLDialect = 3;
    ADatabase.Params.clear();
    ADatabase.DatabaseName = AName;
    ADatabase.Params = connectionParams();
    // Engines open a file by its name: one of this computer is pinned first and the attachment
    // must hold that very file.
    platform::ibx::OpenPinned(ADatabase, ARoot);
}
