#pragma once
// Process-wide state every subsystem reads: the environment and operator record SysDef, the open
// company's record AccInf, the mode bytes, the shared date and time formats, the built-in product
// file and folder names, the small record types the units exchange, and the two value types the
// whole program counts with: Currency (exact money) and TDateTime (days since 1899-12-30).
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/codec/codec.h"

class QObject;

// ---------------------------------------------------------------------------------------------
// Basic value types
// ---------------------------------------------------------------------------------------------

using Integer = std::int32_t;
using Byte = std::uint8_t;
using Word = std::uint16_t;
using TColor = std::int32_t; // $00BBGGRR as the stored colour columns hold it

// Raised where the original run-time library raised its conversion error (invalid date parts,
// text that is no amount).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Named roundings. Amounts are rounded on purpose, never as a side effect of floating point.
enum class TRoundingMode {
    Truncate,         // toward zero
    HalfAwayFromZero, // 0.5 -> 1, -0.5 -> -1
    UpAwayFromZero,   // any fraction moves away from zero
    HalfEven,         // banker's rounding, as the original run-time rounds
    Floor,            // toward minus infinity
    Ceiling,          // toward plus infinity
};

// A money amount: a 64-bit integer in units of 1/10,000. Sums and differences are exact;
// products and quotients keep 128 bits internally and round once, with a named rounding.
class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    // Whole units convert implicitly (`Currency x = 0;`); doubles never do.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    constexpr Currency(T whole) : raw_(static_cast<std::int64_t>(whole) * Scale) {}

    static constexpr Currency fromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }
    constexpr std::int64_t raw() const { return raw_; }

    // Explicit bridges to floating point, for ratios and for values the database hands over as
    // doubles. The double is rounded to 4 decimals with the given rounding.
    static Currency fromDouble(double value, TRoundingMode mode = TRoundingMode::HalfEven);
    double toDouble() const { return static_cast<double>(raw_) / Scale; }

    // Whole units with the given rounding.
    std::int64_t toInt64(TRoundingMode mode = TRoundingMode::Truncate) const;
    // Rounded to `decimals` (0..4) places.
    Currency rounded(int decimals, TRoundingMode mode) const;

    // Shortest decimal text, like the original CurrToStr: "1234.5", "-0.25", "0".
    QString toString() const;
    // Fixed number of decimals (0..4), rounded half away from zero; `thousands` adds ",".
    QString toString(int decimals, bool thousands = false) const;
    // Reads "-1234.5678", "+12", " 3.5 " (surrounding blanks ignored). More than four decimals
    // are rounded half-even. False (and `out` untouched) for anything else or on overflow.
    static bool tryParse(const QString& text, Currency& out);
    // As tryParse; raises EConvertError for text that is no amount.
    static Currency fromString(const QString& text);

    constexpr Currency operator-() const { return fromRaw(-raw_); }
    constexpr Currency& operator+=(Currency o) { raw_ += o.raw_; return *this; }
    constexpr Currency& operator-=(Currency o) { raw_ -= o.raw_; return *this; }
    Currency& operator*=(std::int64_t k) { raw_ *= k; return *this; }

    friend constexpr Currency operator+(Currency a, Currency b) { return fromRaw(a.raw_ + b.raw_); }
    friend constexpr Currency operator-(Currency a, Currency b) { return fromRaw(a.raw_ - b.raw_); }
    friend Currency operator*(Currency a, std::int64_t k) { return fromRaw(a.raw_ * k); }
    friend Currency operator*(std::int64_t k, Currency a) { return fromRaw(a.raw_ * k); }
    // Product of two amounts, rounded half-even at the fourth decimal like the original.
    friend Currency operator*(Currency a, Currency b) { return mulDiv(a, b, Currency(1)); }
    // Quotients, rounded half-even at the fourth decimal. Division by zero raises.
    friend Currency operator/(Currency a, std::int64_t k);
    friend Currency operator/(Currency a, Currency b) { return mulDiv(a, Currency(1), b); }

    // a * b / c in one step with 128-bit intermediates and the given rounding at 4 decimals.
    static Currency mulDiv(Currency a, Currency b, Currency c,
                           TRoundingMode mode = TRoundingMode::HalfEven);

    friend constexpr bool operator==(Currency a, Currency b) = default;
    friend constexpr auto operator<=>(Currency a, Currency b) = default;

private:
    std::int64_t raw_ = 0;
};

// Days since 1899-12-30; the fraction is the time of day. 0 means "no date" in the records.
// Kept as a plain double because the callers compare, add and truncate dates as numbers.
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double HoursPerDay = 24.0;

// Conversions to and from Qt. A TDateTime before 1899-12-30 has a negative whole part and a
// positive time fraction, as in the original run-time library.
QDate DateTimeToQDate(TDateTime value);
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateToDateTime(const QDate& date);           // invalid date -> 0
TDateTime QDateTimeToDateTime(const QDateTime& value);  // invalid -> 0; local wall clock

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day); // EConvertError when invalid
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
TDateTime EncodeTime(int hour, int minute, int second, int msec); // EConvertError when invalid
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime value, Word& hour, Word& minute, Word& second, Word& msec);
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
TDateTime DateOf(TDateTime value); // the date part (time 00:00)
TDateTime TimeOf(TDateTime value); // the time part
TDateTime IncDay(TDateTime value, int days);
TDateTime IncMonth(TDateTime value, int months); // day clamped to the target month
bool SameDate(TDateTime a, TDateTime b);

// The clock. Tests pin it through SetClock; an empty function restores the system clock.
void SetClock(std::function<QDateTime()> clock);
TDateTime Now();
TDateTime Date();
TDateTime Time();

// ---------------------------------------------------------------------------------------------
// Format settings
// ---------------------------------------------------------------------------------------------

// One era of the platform's Japanese calendar as the formatting routines see it.
struct TEraInfo {
    QString EraName;      // "令和"
    QString EraShortName; // "令"
    QString EraSign;      // "R"
    int EraOffset = 0;    // western year of era year 1
    TDateTime EraStart = 0;
};

struct TFormatSettings {
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    QString LongDateFormat = QStringLiteral("yyyy年MM月dd日");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("午前");
    QString TimePMString = QStringLiteral("午後");
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QStringList ShortMonthNames; // "1月".."12月"
    QStringList LongMonthNames;
    QStringList ShortDayNames;   // "日".."土", Sunday first
    QStringList LongDayNames;
    QList<TEraInfo> EraInfo;     // newest era first

    TFormatSettings();
};

// The process-wide settings (the original's global format variables) and the unit's copy taken
// after start-up.
extern TFormatSettings FormatSettings;
extern TFormatSettings SharedFormat;

// The platform's date-time formatting. Letters (case-insensitive): yyyy yy y, mmmm mmm mm m
// (minutes right after an hour), dddddd ddddd dddd ddd dd d, c, hh h, nn n, ss s, zzz z,
// am/pm a/p ampm, gg g (era name, first letter of the name), ee e (era year), "/" and ":" (the
// settings' separators), 'quoted' and "quoted" literals; anything else is copied.
QString FormatDateTime(const QString& format, TDateTime value,
                       const TFormatSettings& settings = FormatSettings);
QString DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings);
QString TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings);
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings);
// Reads a date (and optional time) in the order of ShortDateFormat with the date separator
// (also "-" and "/"); the year may have 1-2 digits (current century) or 4.
bool TryStrToDate(const QString& text, TDateTime& out,
                  const TFormatSettings& settings = FormatSettings);
bool TryStrToDateTime(const QString& text, TDateTime& out,
                      const TFormatSettings& settings = FormatSettings);

// ---------------------------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------------------------

enum TMqAppType : Byte { mqatSA, mqatCS, mqatSBC };
enum TMqZaimuDataType : Byte { mqztBasic, mqztTessivo };
enum TMqSitenList : Byte { mqslHoujin, mqslGroup, mqslSiten, mqslBumon };
using TMqSitenListSet = Byte; // bit (1 << TMqSitenList)
enum TMqSortType : Byte { mqstAsc, mqstDesc };
enum TMqPrintModalResult : Byte {
    mqprNone, mqprPrint, mqprPreview, mqprCopy, mqprText, mqprCsv, mqprExcel
};
enum TMqKamokuCodeLen : Byte { mqkcLen4, mqkcLen2, mqkcLen3 };
enum TMqKobetuGenkaCodeLen : Byte { mqkbLen3, mqkbLen4, mqkbLen5, mqkbLen6 };
enum TMqSwkHizukeFocus : Byte { mqsfYY, mqsfMM, mqsfDD };
enum TMqCloudShare : Byte { mqcsUnUse, mqcsUse };
enum TsdiDaialogShowPlace : Byte { dsFree, dsCenter, dsOwnerCenter, dsScreenCenter };
enum TMqStatusType : Byte { mqstNone, mqstInformation, mqstWarning, mqstError };
enum TWindowState : Byte { wsNormal, wsMinimized, wsMaximized };

// A font as the records keep it; the widget layer builds its QFont from this.
struct TFontInfo {
    QString Name;
    Integer Size = 0;
    Integer Style = 0; // 0 regular, 1 bold, 2 italic, 3 bold italic
    Integer CharSet = 0;
    Integer Height = 0;
    TColor Color = 0;
};

// Arrays indexed from Lo to Hi as the records declare them (the period arrays run -32..19).
template <class T, int Lo, int Hi>
struct TRangeArray {
    static constexpr int Low = Lo;
    static constexpr int High = Hi;
    std::array<T, Hi - Lo + 1> Items{};
    T& operator[](int i) { return Items.at(static_cast<std::size_t>(i - Lo)); }
    const T& operator[](int i) const { return Items.at(static_cast<std::size_t>(i - Lo)); }
    void fill(const T& v) { Items.fill(v); }
};

// ---------------------------------------------------------------------------------------------
// SysDef
// ---------------------------------------------------------------------------------------------

struct TSystemDef {
    // Environment and paths
    Integer GROUPID = 0;
    QString APPINI;
    QString SYSUSER, SYSTEM, USER, APPDATA, ROOT, EXEPATH, FORM, IMAGE, HELP, SQL, CONF, INI, LOG,
        APPTEMP, TEMP, TEMP_IMAGE, PROGRAMFILES, EVIEW_DATA;
    QString IBPATHDEF;
    QString IBPATHDAT;
    QString SERVERNAME;
    bool GOGLOBAL = false, GROUP = false, ANONYMOUS = false, PLURALDB = false;
    QString IBUSER, PASWORD, ROLE;
    QString SERIAL, PCNAME;

    // Operator
    Integer OPCODE = 0, OPCODE2 = 0;
    QString OPNAME;
    Integer OPLevel = 0;
    bool OPAccount = false;
    QString OPSCODE;
    bool OPMyNumberAdm = false, OPSyouninsya = false;
    Integer ACCCLAS = 0;
    QString DEFOPSCODE;
    Integer ACCTIME = 0;
    bool GENKAOPTION = false;
    QString USERNAME, POST, ADD1, ADD2, TEL, MAIL;

    // Display and print settings
    bool FormSizeInit = false;
    QString FontName;
    Integer FontSize = 0, FontStyle = 0, FontCharSet = 0, FontHeight = 0;
    Integer GridResize = 0, ShowHint = 0, GridMaxRow = 0, GridRsiz = 0;
    Integer PanelColor = 0, PanelBackColor = 0, MenuPrintSw = 0;
    TColor ColHeaderColor = 0, FixedTopColor = 0, RowHeaderColor = 0, FixedLeftColor = 0,
           ActiveColor = 0, ClientColor = 0, ClientColor1 = 0, ClientColor2 = 0, ClientColor3 = 0,
           TotalColor = 0, ColHeaderGradColor1 = 0, ColHeaderGradColor2 = 0, ForeColor = 0,
           BorderColor = 0, ThruBorderColor = 0;
    QString PrinterName;
    Integer PreviewZOOM = 0, PrintFontType = 0;
    TColor NetColor1 = 0, NetColor2 = 0, LineColor1 = 0, LineColor2 = 0;
    Integer HojWait = 0;
    Integer DicSwitch = 0, DicTekAuto = 0, DicTorAuto = 0, DicUsednt = 0, DicType = 0, DicNum1 = 0,
            DicNum2 = 0, DicSortType = 0, DicTekAutoAdd = 0, DicTorAutoAdd = 0;
    Integer UserPrint = 0, SwkTotal = 0, SwkLine = 0, SwkTorokuKakunin = 0, ZeigakuSanko = 0,
            KingakuPlus = 0, ZeroPrint = 0, SankakuPlus = 0;
    Integer FusainoBuKaiPage = 0, KessansyoSotowaku = 0;
    Integer Reserve1 = 0, Reserve2 = 0, Reserve3 = 0, Reserve4 = 0, Reserve5 = 0;
    QString SSTR;
    QString AppName, AppPsName, AppNameA, AppVersion;
    Integer AppVerMajor = 0, AppVerMinor = 0, AppVerRev = 0, AppVerBuild = 0, AppVersionUp = 0;
    Integer AppTop = 0, AppLeft = 0, AppWidth = 0, AppHeight = 0;
    QString DataVersion;
    Integer OSVersion = 0;
    TFontInfo DefaultFont, NowFont;
    Integer MenuBarHeight = 0, ControlBarHeight = 0, FlameHeight = 0, TittleHeight = 0,
            ChoseiPixcel = 0;
    Integer ShowDataSentaku = 0;
    QString ZenkaiDrive;
    Integer LastMenu = 0;
    QString OneTimeDataPath;
    TWindowState ZenkaiMenuWinState = wsNormal;
    bool DataUpFlg = false;
    QString Jimusho, JimushoAddr, JimushoTel;
    Integer JimushoPrint = 0, JimushoPrintItem = 0, JimushoPrintItem02 = 0;
    Integer KyoyuDataAutoCopy = 0, KyoyuListKousin = 0, SyohyoKirikae = 0, SotaiSiwakeNoHyoji = 0,
            BunsekiOutputGyoChosei = 0, MotochoSaisyuGyoZanOut = 0, SiwakeDefHizukeHyoji = 0,
            MotochoInputModeZanHyoji = 0, NengoSwitch = 0, BunsekiNendoOrder = 0;
    Integer DataSeigenNasi = 0;
    Integer NextItemKeyPlus = 0;
    TMqKamokuCodeLen KCodeLenMode = mqkcLen4, HCodeLenMode = mqkcLen4, BCodeLenMode = mqkcLen4;
    TMqSwkHizukeFocus SwkHizukeFocus = mqsfYY;
    Integer DataHasonFlg = 0, DataHasonCheck = 0;
    Integer SisanhyoSyukei_OutputKbn = 0, MotochoTitle_OutputKbn = 0, SisanhyoBS_KaipageKbn = 0,
            SisanhyoTitle_OutputKbn = 0;
    QString SisanhyoTitle;
    std::array<QString, 3> SisanhyoSubTitle_BS, SisanhyoSubTitle_Sisan, SisanhyoSubTitle_PL,
        SisanhyoSubTitle_Fusai, SisanhyoSubTitle_Hanbai;
    Integer DataPlaceRec = 0;
    Integer TekiyoEditMode = 0;
    Integer Motocho1Gyo = 0, MotochoFusenMark = 0, RensoJisyoFilterKbn = 0;
    Integer SisanhyoJigyoNendo_OutputKbn = 0;
    QString IBPATHDAT_Kyoyu;
    Integer DicTekiyoNasi = 0, DicTorihikiNasi = 0;
    Integer SiwakechoUramenKeisen = 0, SiwakechoTCodeOut = 0;
    Integer KessansyoTegataSosai = 0, KessansyoHanbaihiKumikomi = 0, SisanhyoOutputGyoChosei = 0;
    TColor OPSitenColor = 0;
    Integer RensoDicInputKbn = 0, RensoDicSortType = 0;
    QString SERVER_TEMP;
    Integer SystemDBVerMajor = 0, SystemDBVerMinor = 0, SystemDBVerRev = 0;
    Integer SisanhyoKikan_OutputKbn = 0;
    QString Sisanhyo2KiTitle;
    Integer SiwakeGroupTeisei = 0;
    std::array<Integer, 2> ImpCtrl_Jisyo{}, ImpCtrl_JisyoRenso{}, ImpCtrl_JisyoAuto{},
        ImpCtrl_JisyoNasi{};
    QObject* AnimeDialog = nullptr; // not owned
    Integer SeizoGenkaGokei_OutputKbn = 0;
    Integer Sisanhyo_ClipboardFormType = 0;
};

// ---------------------------------------------------------------------------------------------
// AccInf
// ---------------------------------------------------------------------------------------------

struct TACCINF {
    Integer GROUPID = 0;
    QString ENTTEXT, SERIAL;
    Integer TANTOU = 0, GYOUSHU = 0;
    Integer DATATYPE = 0;
    QString DATATYPENAME;
    Integer CODETYPE = 0;
    QString CODETYPENAME;
    Integer SISETCNT = 0, BUMCNT = 0;
    QString SCODE1, SCODE2, SKANA, SHOUGOU, POST, ADD1, ADD2, TEL, MAIL;
    QString AO_ADD1, AO_ADD2, AO_KANA, AO_SIMEI, AO_GYOUSHU, AO_YAGO, AO_KANYU, AO_TEL,
        AO_SHOKUGYO1, AO_SHOKUGYO2;
    TDateTime zzKISHU = 0, zKISHU = 0;
    Integer NENDO = 0;
    TDateTime KISHU = 0, KIMATU = 0, KAISI = 0;
    Integer SIME = 0;
    Integer KAISINO = 0;
    Integer StartMNum = 0, EndMNum = 0, StartMNum12 = 0, EndMNum12 = 0;
    Integer GENGOU_FLG = 0, GENGOU_HOSEI = 0;
    QString GENGOU_NAME;
    std::array<QString, 3> YAKUMEI;
    std::array<Currency, 5> OLD_TAX_RATE{}, NEW_TAX_RATE{};
    std::array<TDateTime, 5> CHG_DAYS{};
    TDateTime KANSA_FIXDATE = 0;
    bool KANSA_FIXKessanSiwake = false;
    TDateTime KANSA_DATE = 0;
    Integer CALCU = 0, TAXU_HASUU = 0, TAXH_HASUU = 0, TAXDEFUH = 0, TAXKANNI = 0, TAXJIGYOU = 0;
    Integer GENKAPRINT = 0, KANSA_LOCK = 0, TEGATADICSW = 0;
    Integer KESSAN_KIKAN = 0, CASHFLOW_KIKAN1 = 0, CASHFLOW_KIKAN2 = 0, CASHFLOW_SYUKEI = 0;
    Integer SDAI_HASUU1 = 0, SDAI_HASUU2 = 0, SDAI_HASUU3 = 0;
    Integer CONVERT = 0, SHOUHYOU = 0, ShouhyouEcho = 0;
    Integer SITEN_KANRI = 0, BUMON_KANRI = 0, DATALOCK = 0;
    Integer SEIZOGENKA_USE = 0;
    QString SEIZOGENKA_TITLE, SEIZOGENKA_TOUKISEIZOGENKA, SEIZOGENKA_ZAIRYOHI, SEIZOGENKA_ROUMUHI,
        SEIZOGENKA_SEIZOKEIHI;
    QString SEIZOGENKA_TOUKISEIZOGENKA_SUM, SEIZOGENKA_ZAIRYOHI_SUM, SEIZOGENKA_ROUMUHI_SUM,
        SEIZOGENKA_SEIZOKEIHI_SUM, SEIZOGENKA_TOUKISEIZOHIYOU_SUM;
    QString PASWORD, WEB_HOLDER;
    std::array<QString, 6> PASWORD2, WEB_HOLDER2;
    QString GENKIN, KARIHARAIZ, KARIUKEZ, SHOKUTI, ZENKIKURIKOSI, JIGYOKASI, JIGYOKARI, MOTOIREKIN,
        KYUYO, SYOYO, SYOYO_HIKIATE, TAISYOKU_KYUFU;
    QString UC_GENKIN, UC_KARIHARAIZ, UC_KARIUKEZ, UC_SHOKUTI, UC_ZENKIKURIKOSI, UC_JIGYOKASI,
        UC_JIGYOKARI, UC_MOTOIREKIN, UC_KYUYO, UC_SYOYO, UC_SYOYO_HIKIATE, UC_TAISYOKU_KYUFU;
    QString FUMEI_KCODE, UC_FUMEI_KCODE;
    Integer SWKNO_KIRIKAE = 0;
    TMqZaimuDataType ZaimuDataType = mqztBasic;
    Integer SITEN_HonbuUse = 0;
    std::array<TDateTime, 3> KISHU_A{}, KIMATU_A{}, KAISI_A{};
    std::array<Integer, 3> KikanTsukisu{};
    Integer KakoMeisaiUse = 0;
    Byte GassanDataKbn = 0;
    Integer GassanChildCnt = 0;
    TMqKamokuCodeLen KCodeLenMode = mqkcLen4, HCodeLenMode = mqkcLen4, BCodeLenMode = mqkcLen4;
    bool CashOn_ToukiZan = false, CashOn_KakoZan = false;
    Integer KimatuZeinukiKbn = 0, KimatuZeinukiSeiseiZumi = 0;
    QString DataPassword;
    Integer PrintKikanUse = 0;
    TDateTime PrintKISHU = 0, PrintKIMATU = 0;
    QString UKETORI_TEGATA, WARIBIKI_TEGATA, URAGAKI_TEGATA;
    QString UC_UKETORI_TEGATA, UC_WARIBIKI_TEGATA, UC_URAGAKI_TEGATA;
    std::array<Integer, 3> TAXDEFUH_A{};
    QString SEIZOGENKA_GAICHUHI, SEIZOGENKA_GAICHUHI_SUM;
    Integer DataVerMajor = 0, DataVerMinor = 0, DataVerRev = 0;
    Integer KobetuGenka_Use = 0;
    QString KobetuGenkaAlias;
    TMqKobetuGenkaCodeLen KobetuGenkaLenMode = mqkbLen3;
    Integer UseMyNumberKbn = 0;
    QString MyNumberPassWord, MyNumber;
    Integer UseKelvashCloudKbn = 0;
    Integer OutputSwkRecKbn = 0;
    Integer CLOUD_LINE = 0;
    TDateTime CLOUD_TIME = 0;
    std::array<bool, 5> UseZeiritu{};
    Integer Read_Only = 0;
    std::array<TDateTime, 4> KessanHizuke{};
    bool UseVemmerClub_RendoCD = false;
};

// ---------------------------------------------------------------------------------------------
// Small record types exchanged between units
// ---------------------------------------------------------------------------------------------

struct TKMKREC {
    QString KCODE, USERCODE;
    Integer REC = 0;
    QString GROUPM1, GROUPM2, GROUPR1, GROUPR2, KKANA, KNAME;
    Integer USE = 0, BLDAC = 0;
    Integer DAC = 0; // 1 and 4 debit balances, 2 and 3 credit balances
    Integer ACCCLAS = 0, CLASLOCK = 0, DELFLG = 0, TAX_LCODE = 0, TAX_RCODE = 0, TAX_NUM = 0, FUN_LCODE = 0,
            FUN_RCODE = 0;
    QString HOJOSW;
    QString BPFLG; // "B" balance sheet, "P" profit and loss
    QString KEIHKUBU;
    Integer CFCODE = 0;
    Integer EXT1_KS = 0, EXT1_A4 = 0, EXT1_A3 = 0; // lines of the settlement, A4 and A3 layouts
    Integer EXT2_A4 = 0, EXT2_A3 = 0, EXT3_A4 = 0, EXT3_A3 = 0, EXT4_A4 = 0, EXT4_A3 = 0;
    Integer EXTER1 = 0, EXTER2 = 0, EXTER3 = 0, EXTER4 = 0;
    Integer HOJBAN = 0, USEDEF = 0, ZEIRITUKBN = 0;
};

using TPeriodAmounts = TRangeArray<Currency, -32, 19>;

struct THOJOUTIWAKE {
    QString HCODE, HNAME;
    Integer WFLG = 0;
    Currency WNUM1, WNUM2, WNUM3, WNUM4, WNUM5;
    Currency KAISIZAN;
    TPeriodAmounts KARSUM, KASSUM, EZANDAKA, TZANDAKA;
    std::array<Currency, 20> YOSAN{};
    std::array<Currency, 48> PROYOSAN{};
    std::array<Currency, 16> PROJISSEKI{};
    std::array<Integer, 16> PROJISSEKIKBN{};
    Currency ZENKI, ZENKI_KOUSEI, SAGAKU, ZENKIHI;
    Currency TOUKI_KISHU;
    std::array<Currency, 3> KAISIZAN_A{};
};

struct TSISREC {
    QString SCODE, SNAME, BUMEX, SCLASNAME;
    Integer ACCCLAS = 0, SUBCLAS = 0;
    QString SADD, SNUMBER;
    bool CLASBOOL = false;
};

struct TBUMREC {
    QString BCODE, BNAME;
    Integer ACCCLAS = 0;
    std::array<Currency, 20> HAIBUNRITU{}; // allocation ratios; no loader of the engine fills them
};

struct THOJREC {
    QString KCODE, HCODE, HKANA, HNAME;
    Integer REC = 0;
    Integer TAX_LCODE = 0, TAX_RCODE = 0;
    Integer ZEIRITUKBN = 0;
};

// One statement row of the balance engine.
struct TBALANCE {
    TSISREC SISETU;
    TBUMREC BUMON;
    TKMKREC KAMOKU;
    THOJREC HOJO;
    Currency KAISIZAN;
    // Opening from which the balances of the periods before the start of bookkeeping run.
    Currency KKousei;
    Integer HOJONUM = 0;
    std::vector<THOJOUTIWAKE> HOJOUTIWAKE;
    Integer WMSTREC = 0, WSUBREC = 0, WCNT = 0;
    Integer WFLG = 0;
    Currency WNUM1, WNUM2, WNUM3, WNUM4, WNUM5;
    Currency ZENKI, ZENKI_KOUSEI, SAGAKU, ZENKIHI;
    TPeriodAmounts KARSUM, KASSUM, EZANDAKA, TZANDAKA, KOUSEI;
    std::array<Currency, 20> YOSAN{};
    std::array<Currency, 20> YKOUSEI{};
    std::array<Currency, 48> PROYOSAN{};
    std::array<Currency, 16> PROJISSEKI{};
    std::array<Integer, 16> PROJISSEKIKBN{};
    Integer REFER = 0;
    Currency TOUKI_KISHU;
    std::array<Currency, 3> KAISIZAN_A{};
};

struct TQSORT {
    QString Key;
    Integer Rec = 0;
};

struct TCalcSisanhyoSettingRec {
    QString SCODE;
    Integer SGROUP = 0;
    QString BCODE;
    Integer BGROUP = 0;
    Integer BalanceType = 0, ZeiKbn = 0, BumonHaifu = 0, LayoutKbn = 0, YousikiKbn = 0,
            ZenkiZeiAtukai = 0, JigyoKbn = 0;
};

struct TKamokuRec {
    TKMKREC KAMOKU;
    THOJREC HOJO;
    TBUMREC BUMON;
    bool HojoUmu = false;
    bool BumonUmu = false;
};

// One side (debit LK, credit RK) of a journal row.
struct TSwkBalance {
    QString KGROUP, KCODE, HCODE, BCODE, KNAME, HNAME, BNAME;
    QString TAXCODE;
    Integer TAXUH = 0; // 1 sales tax, 2 purchase tax
    Integer TAXDC = 0;
    Currency NUK;      // amount without tax
    Currency ZEI;      // tax
    Currency RIT;      // rate
    Integer ZEIRITUKBN = 0; // rate index of the side's tax rate
    Integer SIKIN = 0;
};

// One journal row (SIWAKE).
struct TSWKREC {
    Integer REC = 0, SWKREC = 0, SWKNO = 0, DELFLG = 0;
    TDateTime HIZUKE = 0;
    Integer MNUM = 0, KESSAN = 0, DNUM = 0, SNUM = 0, SDAYNUM = 0, MDAYNUM = 0;
    QString SCODE;
    Integer SITREC = 0;
    TSwkBalance LK, RK;
    Currency KINGAKU, ZEIGAKU;
    Integer ZEIRITUNO = 0, AUTCALCU = 0, TAXCALCU = 0, OLDRATE = 0;
    QString TEKCODE, TEKTEXT;
    QString TORTEXT;               // business partner
    TDateTime CTIME = 0;           // audit time; 0 not audited
    TDateTime SYOUNIN_HIZUKE = 0;  // approval time; 0 not approved
    // The columns the journal writer stores and reads back beside the ones above.
    Integer TAISHAKU = 0;          // 1 the debit row of a journal, 2 the credit row
    Integer TORCODE = 0;
    Integer FUSEN1 = 0, FUSEN2 = 0, FUSEN3 = 0, FUSEN4 = 0, FUSEN5 = 0; // sticky notes
    QString COMMENT, AO_COMMENT;   // memo, office memo
    QString LINKKEY;               // "NAME=value" entries separated by ","
    Integer LINKKUB = 0, LINKREC = 0;
    Integer LOCALFLG = 0, RESERVE1 = 0, RESERVE2 = 0;
    TDateTime RTIME = 0;           // last update
    Integer OPCODE = 0;            // operator of the last update
    QString PCNAME;
    Integer SYOUNIN_OPCODE = 0;    // approver
    QString SYOUNIN_OPNAME;
};

// The journal entry record of the entry screens (pairs: debit, credit).
struct TInSWKREC {
    std::array<QString, 2> KCODE, HCODE, BCODE, TCODE;
    std::array<Currency, 2> ZEIRITU{};
    Integer OldRate = 0;
    TDateTime HIZUKE = 0;
    Currency KINGAKU, ZEIGAKU;
};

struct TSystemIniRec {
    Integer Rec = 0;
    QString Info1, Info2, Info3, Info4, Info5;
    QString InfoText;
};

struct TTevalonSyoriInfo {
    QString ID;
    TMqStatusType StatusType = mqstNone;
    Integer StatusCode = 0;
    QString Text;
};
using TTevalonSyoriLog = QList<TTevalonSyoriInfo>;

struct TSWKUPREC {
    Integer Handle = 0, PARAM = 0, Rec = 0, OldRec = 0;
};

struct TSavedMasterInfoRec {
    Integer NowSiwakeCnt = 0, NowYukouSiwakeCnt = 0, NowUpDelSiwakeCnt = 0, NowUseKamokuCnt = 0;
    Currency NowKaisizanSum;
    TDateTime FinalKamokuDate = 0, FinalHojoDate = 0;
};

struct TErrInfomation {
    bool ErrResult = false;
    QString ErrProc, ErrNo, ErrMessage1, ErrMessage2;
};

struct TComListRec_s {
    QString Key, Value;
};

// ---------------------------------------------------------------------------------------------
// Process-wide variables
// ---------------------------------------------------------------------------------------------

extern TSystemDef SysDef;
extern TACCINF AccInf;
extern TMqAppType AppType;
extern Byte ProductKind;   // 0 in this program
extern Byte SbcSolution;   // 0..3, index into SbcSolutionNames
extern Byte OemEdition;    // 1 for the partner edition "HarvoltData"
extern bool DbErrorTerminating;
extern Integer DbPort;     // 3051
extern QString DbCharSet;  // "UTF8"
extern platform::codec::TextEncoding Utf8Encoding;     // UTF-8
extern platform::codec::TextEncoding ShiftJisEncoding; // code page 932
extern QByteArray Utf8Bom;                             // EF BB BF
extern char16_t Utf16Bom;                              // U+FEFF
extern QStringList SharedStrings;
extern QList<TSWKUPREC> JournalUpdateList;
extern Integer DataAccessKbn;
extern Byte DataListFlag;
extern QString DbDataVersion;
extern std::array<Integer, 3> SharedDataVer; // major, minor, revision; never assigned here

// Service hooks the shell installs for the run and clears at its end. Callers test them before
// calling (an empty std::function is the original's nil).
using TMenuQueryFunc = std::function<Integer(Integer ACode, const QString& AText)>;
using TSyoriKidouFunc =
    std::function<Integer(const QString& AProcName, Integer AMode, const QString& AOptions)>;
using TDataKensyouFunc =
    std::function<QVariant(const QString& AHostName, const QString& ADataPath, Integer ASilent)>;
extern TMenuQueryFunc pub_fnMenuQuery;
extern TSyoriKidouFunc pub_fnSyoriKidou;
extern TDataKensyouFunc pub_fnDataKensyou;
// A zoom request of a dialog on its activation (zoom flag, zoom step); nothing installs it here.
using TFormZoomFunc = std::function<void(bool AZoom, Integer AZoomRank)>;
extern TFormZoomFunc pub_pcFormZoom;

// ---------------------------------------------------------------------------------------------
// Constant tables
// ---------------------------------------------------------------------------------------------

extern const std::array<QString, 4> SbcSolutionNames; // "", "GO-Global", "RDS", "XenDesktop"
QString SbcSolutionName(Byte solution);               // empty outside the table
bool IsOemEdition(Byte edition);                      // the set OemEditions = {1, 2}

struct TJigyoKbnRec {
    Byte Bit;
    QString Name;
};
extern const std::array<TJigyoKbnRec, 5> QmJigyoKbnTable; // medical business divisions

extern const std::array<QString, 13> FKeyPrefixes; // "ESC:", "F1:" .. "F12:"
extern const QString SortMarkAsc;                   // "▲"
extern const QString SortMarkDesc;                  // "▼"
extern const QString FontNameMincho;                // "ＭＳ 明朝"
extern const QString FontNameGothic;                // "ＭＳ ゴシック"
extern const std::array<QString, 6> DataTypeNames;  // "法人" .. "個人(農業)"
extern const std::array<QString, 3> SitenListScopeNames;
extern const std::array<QString, 5> QmSisetuKindNames;
extern const std::array<Integer, 3> KamokuCodeLengths;     // by TMqKamokuCodeLen: 4, 2, 3
extern const std::array<Integer, 4> KobetuGenkaCodeLengths; // 3, 4, 5, 6

// Default colours (writable; the partner edition changes three of them at start-up).
extern TColor DefHeaderColor, DefHeaderColor2, DefHeaderGradColor1, DefHeaderGradColor2,
    DefDetailColor, DefOddRowColor, DefEvenRowColor, DefTotalRowColor, DefSelectColor;
// The two previous-period grid colours of the dialogs ($FFF0E1 and $D3EDD9).
extern TColor DefZenkiColor1, DefZenkiColor2;

extern Integer DataListMax; // 120 until the shell sets it from the application settings

// Built-in product names (writable; the shell overwrites most from the application settings).
extern QString CompanyName, CompanyURL, OptionURL, Since;
extern QString AppName;
extern QString HomeDir;      // below the application-data folder
extern QString ViewerDir;
extern QString KelvashDir;
extern QString ShareDir;
extern QString ServerDir;
extern QString ServerTempDir;
extern QString DataDefFile;
extern QString DataFile;
extern QString DataBackupFile;
extern QString DataRestoreFile; // same default as DataBackupFile; serves the restore paths
extern QString DataIniFile;
// Initial databases by data system (11 corporation, 21..24 individual, 31 medical).
extern QString DataInitFile11, DataInitFile21, DataInitFile22, DataInitFile23, DataInitFile24,
    DataInitFile31;
extern QString ViewerExe;
extern QString SuitochoDataDir;
extern QString SuitochoDataBackupFile;

// The unit's start-up and shut-down steps. Start-up runs once (a second call does nothing);
// the globals already hold their start-up values, so calling it is only needed to re-apply the
// formats after a test changed them through FinalizeAccRecord.
void InitializeAccRecord();
void FinalizeAccRecord();
