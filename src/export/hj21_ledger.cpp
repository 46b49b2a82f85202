// The general ledger of the intermediate file (HJ00780S): every account with journal lines in the
// period range, its opening and closing balance and each line with its running balance.
#include "export/hj21.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "balance/uAccZanCmp1.h"
#include "core/VemmerWarekiLib.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction_dberror.h"
#include "export/LedgerLines.h"
#include "platform/ibx/ibx.h"
#include "platform/progress/progress_pump.h"
#include "platform/signals/ending_signals.h"
#include "platform/threads/thread_start.h"

using platform::ibx::TIBField;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

Currency fnMotochoFugou(Currency AAmount, Integer ADac, bool AIsLine, Integer ATaishaku) {
    // Balances as the statements show them: the deducted sides (2 and 4) negated.
    const bool negated = ADac == 2 || ADac == 4;
    if (!AIsLine)
        return negated ? -AAmount : AAmount;
    if (ATaishaku != 1 && ATaishaku != 2)
        return AAmount;
    // A line raises the account's own balance on its own side (debit for 1 and 4, credit for
    // the others) and is then shown with the balance's sign, so the lines add up to the
    // movement between the two shown balances.
    const bool debitSide = ADac == 1 || ADac == 4;
    const Currency movement = (ATaishaku == 1) == debitSide ? AAmount : -AAmount;
    return negated ? -movement : movement;
}

TMotochoLinesSQL fnMotochoLinesSQL(const QString& AKCode, Integer AZeiKbn) {
    const bool receivedTax = AZeiKbn == 1 && AKCode == AccInf.KARIUKEZ;
    const bool paidTax = AZeiKbn == 1 && !receivedTax && AKCode == AccInf.KARIHARAIZ;
    const bool merged = receivedTax || paidTax;
    // Every line of the account is listed: a counter account missing from the account table
    // leaves the line in with an empty counter name, instead of dropping a line of the account.
    // Whether it is missing is looked up in the account codes read once (R_KCODE), not joined
    // per line.
    const QString select = QStringLiteral(
        "SELECT S.TAISHAKU,S.HIZUKE,S.DNUM,S.HNAME,S.NUK,S.ZEI,S.R_KCODE,S.R_KNAME,S.R_HNAME,S.TEKTEXT%1\n"
        "FROM SIWAKE S\n"
        "WHERE (S.DELFLG+0=0) AND (S.MNUM+0>=:MNUM1 AND S.MNUM+0<=:MNUM2)\n")
                               .arg(merged ? QStringLiteral(",S.KESSAN,S.SCODE,S.SDAYNUM,S.SWKNO") : QString());
    // The periods are compared as "MNUM+0" so that the engine cannot take the index on account
    // and period, which would leave it all rows to sort, and "DELFLG+0" keeps it off the index of
    // the deletion flag, which would make it walk every valid row: with the account (or the tax
    // kind) fixed, it walks the journal's index in the ledger's order instead. Without that index
    // the engine sorts, with the same result.
    const QString order = QStringLiteral("\nORDER BY S.HIZUKE,S.KESSAN,S.SCODE,S.SDAYNUM,S.SWKNO,S.TAISHAKU");
    TMotochoLinesSQL r;
    r.Own = select + QStringLiteral("AND (S.KCODE=:KCODE)") + order;
    // The tax parts are the lines of the other accounts only, so no line is listed twice.
    if (merged)
        r.TaxParts = select +
                     QStringLiteral("AND (S.TAXUH=%1 AND S.ZEI>0) AND (S.KCODE<>:KCODE OR S.KCODE IS NULL)")
                         .arg(receivedTax ? 1 : 2) +
                     order;
    return r;
}

QStringList fnSnapshotParams() {
    return {QStringLiteral("concurrency"), QStringLiteral("nowait"), QStringLiteral("read")};
}

QString fnMotochoScanSQL() {
    // The periods and the deletion flag compared as "MNUM+0" and "DELFLG+0" leave no index to the
    // engine: it reads the table once in its natural order.
    return QStringLiteral("SELECT S.KCODE,S.TAXUH,S.TAISHAKU,S.HIZUKE,S.DNUM,S.HNAME,S.NUK,S.ZEI,S.R_KCODE,"
                          "S.R_KNAME,S.R_HNAME,S.TEKTEXT,S.KESSAN,S.SCODE,S.SDAYNUM,S.SWKNO\n"
                          "FROM SIWAKE S\n"
                          "WHERE (S.DELFLG+0=0) AND (S.MNUM+0>=:MNUM1 AND S.MNUM+0<=:MNUM2)");
}

namespace {

const QString None;

using Column = TMotochoLinesSQL::Column;

// "%s%.2d年%.2d月%.2d日" of the date's era as UTF-8; journal lines come in date order, so the
// last text is kept for the next line. From the day number: no time of day, no time zone.
class EraDateText {
public:
    std::string_view operator()(int ADay) {
        if (ADay != last_ || text_.empty()) {
            const TWarekiRec w = DateToWareki(TDateTime(ADay));
            text_ = QString::asprintf("%.2d年%.2d月%.2d日", int(w.ee), int(w.mm), int(w.dd))
                        .prepend(w.Gengo)
                        .toStdString();
            last_ = ADay;
        }
        return text_;
    }
    // The same, encoded for TXmlSaveDoc::appendLeafEncoded.
    std::string_view encoded(int ADay) {
        if (ADay != encodedDay_ || encoded_.empty()) {
            encoded_ = encode_((*this)(ADay));
            encodedDay_ = ADay;
        }
        return encoded_;
    }

private:
    int last_ = 0;
    std::string text_;
    int encodedDay_ = 0;
    std::string encoded_;
    TXmlSaveDoc::LeafEncoder encode_;
};

// fnCutDisplayWidthLeft(text, AWidth, 1) of a UTF-8 text: what it keeps is always one piece of
// the text (a left part, trimmed), so the piece is answered without making a copy. False when
// the bytes are no UTF-8.
bool cutDisplayWidthLeftUtf8(std::string_view AText, int AWidth, std::string_view& AResult) {
    const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
    const std::size_t n = AText.size();
    std::size_t i = 0;
    int total = 0;
    while (i < n && total < AWidth) {
        const unsigned char b = p[i];
        std::size_t len = 1;
        char32_t cp = b;
        if (b >= 0x80) {
            if (b >= 0xC2 && b <= 0xDF)
                len = 2, cp = b & 0x1F;
            else if (b >= 0xE0 && b <= 0xEF)
                len = 3, cp = b & 0x0F;
            else if (b >= 0xF0 && b <= 0xF4)
                len = 4, cp = b & 0x07;
            else
                return false;
            if (i + len > n)
                return false;
            for (std::size_t k = 1; k < len; ++k) {
                if ((p[i + k] & 0xC0) != 0x80)
                    return false;
                cp = cp << 6 | (p[i + k] & 0x3F);
            }
            if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
                return false;
        }
        // fnGetCharWidth's widths: printable ASCII and half-width katakana 1, all else 2 (a
        // character outside the BMP is a surrogate pair of width 2).
        const int width = (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xFF61 && cp <= 0xFF9F) ? 1 : 2;
        if (total + width > AWidth)
            break;
        total += width;
        i += len;
    }
    // The padding the cut adds is trimmed away again with the text's own blanks and controls.
    std::size_t b = 0, e = i;
    while (b < e && p[b] <= 0x20)
        ++b;
    while (e > b && p[e - 1] <= 0x20)
        --e;
    AResult = AText.substr(b, e - b);
    return true;
}

// The description as the ledger writes it: cut to a display width of 60 and trimmed. A piece of
// the text where it can be, else a copy in AStorage.
std::string_view cutDescription(std::string_view AText, std::string& AStorage) {
    std::string_view cut;
    if (cutDisplayWidthLeftUtf8(AText, 60, cut))
        return cut;
    AStorage = fnCutDisplayWidthLeft(QString::fromUtf8(AText.data(), qsizetype(AText.size())), 60, 1).toStdString();
    return AStorage;
}

struct Account {
    QString KCODE;
    QString KNAME;
    QString GROUPNAME;
    Integer DAC = 0;
};

QString fieldText(const TIBField& AField) { return AField.IsNull() ? QString() : AField.AsString(); }

// Codes compare as the engine compares them: without trailing blanks.
std::string_view trimmedCode(std::string_view ACode) {
    while (!ACode.empty() && ACode.back() == ' ')
        ACode.remove_suffix(1);
    return ACode;
}

// The accounts of the ledger in its order, the sundry account ASundry left out, read in the
// transaction ATransaction (active).
std::vector<Account> readAccounts(platform::ibx::TIBDatabase* ADatabase, TIBTransaction* ATransaction,
                                  const QString& ASundry) {
    TIBSQL q(ADatabase, ATransaction);
    q.SetSQL(QStringLiteral("SELECT KM.KCODE,KM.USERCODE,KM.KNAME,KM.DAC,A3.GROUPNAME\n"
                            "FROM KAMOKUMST KM\n"
                            "LEFT JOIN ACCDEF3 A3 ON (KM.GROUPM0=A3.KGROUP)\n"
                            "WHERE (KM.KCODE<>:KCODE)\n"
                            "ORDER BY KM.GROUPM0,KM.KCODE"));
    q.ParamByName(QStringLiteral("KCODE")).setString(ASundry);
    std::vector<Account> accounts;
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        Account a;
        a.KCODE = fieldText(q.FieldByName(QStringLiteral("KCODE")));
        a.KNAME = fieldText(q.FieldByName(QStringLiteral("KNAME")));
        a.GROUPNAME = fieldText(q.FieldByName(QStringLiteral("GROUPNAME")));
        const TIBField& dac = q.FieldByName(QStringLiteral("DAC"));
        a.DAC = dac.IsNull() ? 0 : dac.AsInteger();
        accounts.push_back(std::move(a));
    }
    q.Close();
    return accounts;
}

// Every account code of the company, trimmed and sorted: whether a counter account exists.
std::vector<std::string> readAccountCodes(platform::ibx::TIBDatabase* ADatabase, TIBTransaction* ATransaction) {
    std::vector<std::string> codes;
    TIBSQL q(ADatabase, ATransaction);
    q.RawRows = true;
    q.SetSQL(QStringLiteral("SELECT KCODE FROM KAMOKUMST"));
    for (q.ExecQuery(); !q.Eof(); q.Next())
        codes.emplace_back(trimmedCode(q.RawText(0)));
    q.Close();
    std::sort(codes.begin(), codes.end());
    return codes;
}

bool accountExists(const std::vector<std::string>& ACodes, std::string_view ACode) {
    return std::binary_search(ACodes.begin(), ACodes.end(), trimmedCode(ACode));
}

// Waits until ADone holds, keeping a progress window painting meanwhile (only the thread that
// owns the window's pump paints).
template <class Done>
void waitPainting(std::unique_lock<std::mutex>& ALock, std::condition_variable& AChanged, Done ADone) {
    const auto interval = std::chrono::milliseconds(platform::PumpInterval);
    while (!AChanged.wait_for(ALock, interval, ADone)) {
        ALock.unlock();
        platform::progressPoint();
        ALock.lock();
    }
}

// The sort keys of the ledger's line order, as the engine orders them (nulls first, texts
// compared without their trailing blanks).
int compareLines(const TIBSQL& A, const TIBSQL& B) {
    const auto nulls = [&](int c) { return int(B.RawIsNull(c)) - int(A.RawIsNull(c)); };
    const auto ints = [&](int c) -> int {
        if (const int n = nulls(c); n != 0 || A.RawIsNull(c))
            return n;
        const qint64 x = A.RawInt64(c), y = B.RawInt64(c);
        return x < y ? -1 : x > y ? 1 : 0;
    };
    if (const int n = nulls(Column::HIZUKE); n != 0)
        return n;
    if (const int d = A.RawDayNumber(Column::HIZUKE) - B.RawDayNumber(Column::HIZUKE); d != 0)
        return d < 0 ? -1 : 1;
    if (const int k = ints(Column::KESSAN); k != 0)
        return k;
    if (const int n = nulls(Column::SCODE); n != 0)
        return n;
    if (const int c = trimmedCode(A.RawText(Column::SCODE)).compare(trimmedCode(B.RawText(Column::SCODE))); c != 0)
        return c < 0 ? -1 : 1;
    for (const int c : {int(Column::SDAYNUM), int(Column::SWKNO), int(Column::TAISHAKU)})
        if (const int k = ints(c); k != 0)
            return k;
    return 0;
}

// The ledger's lines from one pass over the journal: each line goes to its account and, in
// tax-excluded mode, a line with a tax part also to the provisional tax account of its kind; the
// lines are kept sorted for the writing, account by account in the statements' order.
class LedgerScan {
public:
    // What the pass needs of the caller, taken on the caller's thread.
    struct Settings {
        Integer ZeiKbn = 0, StartMNum = 0, EndMNum = 0;
        QString Sundry, ReceivedTax, PaidTax; // the company's account codes
        QString SpillFolder;
        std::size_t Budget = 0;
        bool Encoded = false; // texts encoded for a content that goes out as it is written
    };
    static Settings settings(const TXmlSaveDoc& ADoc, Integer AZeiKbn, Integer AStartMNum, Integer AEndMNum) {
        Settings s;
        s.ZeiKbn = AZeiKbn;
        s.StartMNum = AStartMNum;
        s.EndMNum = AEndMNum;
        s.Sundry = AccInf.SHOKUTI;
        if (AZeiKbn == 1) {
            s.ReceivedTax = AccInf.KARIUKEZ;
            s.PaidTax = AccInf.KARIHARAIZ;
        }
        s.SpillFolder = ADoc.spillFolder().isEmpty() ? SysDef.TEMP : ADoc.spillFolder();
        s.Budget = MotochoMemoryBudget;
        // A document with a spill folder streams the ledger's content (streamChildren).
        s.Encoded = !ADoc.spillFolder().isEmpty();
        return s;
    }

    explicit LedgerScan(Settings ASettings) : Given(std::move(ASettings)), Lines(Given.SpillFolder, Given.Budget) {}

    // Reads the accounts and the journal with AQuery, in its transaction (active), in one pass.
    void run(TIBSQL& AQuery) {
        prepare(AQuery);
        scan(AQuery);
    }

private:
    // The accounts and the codes the pass looks lines up by, read with AQuery, in its transaction
    // (active).
    void prepare(TIBSQL& AQuery) {
        Accounts = readAccounts(AQuery.Database(), AQuery.Transaction(), Given.Sundry);
        codes_ = readAccountCodes(AQuery.Database(), AQuery.Transaction());
        // Account codes compare as the engine compares them: without trailing blanks.
        for (std::uint32_t i = 0; i < Accounts.size(); ++i) {
            const QString& code = Accounts[i].KCODE;
            byCode_.emplace_back(std::string(trimmedCode(code.toStdString())), i);
            if (Given.ZeiKbn == 1 && code == Given.ReceivedTax)
                received_ = i;
            else if (Given.ZeiKbn == 1 && code == Given.PaidTax)
                paid_ = i;
        }
        std::sort(byCode_.begin(), byCode_.end());
        for (const auto& [code, index] : byCode_) {
            if (index == received_)
                taxCodes_[0] = code;
            if (index == paid_)
                taxCodes_[1] = code;
        }
        WithLines.assign(Accounts.size(), false);
    }

    // The journal's valid lines of the periods, read with AQuery in its transaction (active), each
    // kept for its account and, in tax-excluded mode, a line with a tax part also for the
    // provisional tax account of its kind.
    void scan(TIBSQL& AQuery) {
        enum { KCODE, TAXUH, TAISHAKU, HIZUKE, DNUM, HNAME, NUK, ZEI, R_KCODE, R_KNAME, R_HNAME, TEKTEXT,
               KESSAN, SCODE, SDAYNUM, SWKNO }; // the columns of fnMotochoScanSQL
        const auto find = [&](std::string_view ACode) -> std::uint32_t {
            const auto it = std::lower_bound(byCode_.begin(), byCode_.end(), ACode,
                                             [](const auto& e, std::string_view c) { return e.first < c; });
            return it != byCode_.end() && it->first == ACode ? it->second : UINT32_MAX;
        };
        TIBSQL& q = AQuery;
        q.RawRows = true;
        q.SetSQL(fnMotochoScanSQL());
        q.ParamByName(QStringLiteral("MNUM1")).setInteger(Given.StartMNum + 1);
        q.ParamByName(QStringLiteral("MNUM2")).setInteger(Given.EndMNum + 1);
        std::string cutStorage;
        // Where the ledger goes out as it is written, its texts are encoded for the file here,
        // while the engine reads on, rather than when they are written.
        TXmlSaveDoc::LeafEncoder encodeHName, encodeRKName, encodeRHName, encodeTekText;
        // The journal's order, for the lines the ledger's keys do not tell apart.
        std::uint32_t seq = 0;
        q.ExecQuery();
        {
            // The engine reads the next rows on a thread of its own while this one sorts these.
            platform::ibx::TIBRowReader reader(q);
            platform::ibx::TIBRawRow r;
            for (; reader.next(r); ++seq) {
                const bool kcodeNull = r.RawIsNull(KCODE);
                const std::string_view kcode = trimmedCode(r.RawText(KCODE));
                const std::uint32_t own = kcodeNull ? UINT32_MAX : find(kcode);
                const bool taxed = Given.ZeiKbn == 1 && !r.RawIsNull(TAXUH) && r.RawCurrency(ZEI) > 0;
                const std::int64_t taxuh = taxed ? r.RawInt64(TAXUH) : 0;
                // The provisional tax account of this kind, when the line is not its own.
                std::uint32_t tax = UINT32_MAX;
                if (taxuh == 1 && received_ != UINT32_MAX && (kcodeNull || kcode != taxCodes_[0]))
                    tax = received_;
                else if (taxuh == 2 && paid_ != UINT32_MAX && (kcodeNull || kcode != taxCodes_[1]))
                    tax = paid_;
                if (own == UINT32_MAX && tax == UINT32_MAX)
                    continue;

                ledgerlines::Line l;
                l.Seq = seq;
                const auto integer = [&](int AColumn, std::uint8_t ANull, std::int32_t& AValue) {
                    if (r.RawIsNull(AColumn))
                        l.Nulls |= ANull;
                    else
                        AValue = std::int32_t(r.RawInt64(AColumn));
                };
                if (r.RawIsNull(HIZUKE))
                    l.Nulls |= ledgerlines::Line::NullDay;
                l.Day = r.RawDayNumber(HIZUKE);
                integer(KESSAN, ledgerlines::Line::NullKessan, l.Kessan);
                if (r.RawIsNull(SCODE))
                    l.Nulls |= ledgerlines::Line::NullSCode;
                else
                    l.SCode = r.RawText(SCODE);
                integer(SDAYNUM, ledgerlines::Line::NullSDayNum, l.SDayNum);
                integer(SWKNO, ledgerlines::Line::NullSwkNo, l.SwkNo);
                integer(TAISHAKU, ledgerlines::Line::NullTaishaku, l.Taishaku);
                l.DNum = r.RawIsNull(DNUM) ? 0 : std::int32_t(r.RawInt64(DNUM));
                l.HName = r.RawText(HNAME);
                l.RKName = accountExists(codes_, r.RawText(R_KCODE)) ? r.RawText(R_KNAME) : std::string_view();
                l.RHName = r.RawText(R_HNAME);
                l.TekText = cutDescription(r.RawText(TEKTEXT), cutStorage);
                if (Given.Encoded) {
                    l.HName = encodeHName(l.HName);
                    l.RKName = encodeRKName(l.RKName);
                    l.RHName = encodeRHName(l.RHName);
                    l.TekText = encodeTekText(l.TekText);
                }
                const Currency nuk = Currency::fromRaw(r.RawCurrency(NUK));
                const Currency zei = Currency::fromRaw(r.RawCurrency(ZEI));
                const Integer taishaku = Integer(r.RawInt64(TAISHAKU));
                if (own != UINT32_MAX) {
                    WithLines[own] = true;
                    l.Account = own;
                    l.Source = 0;
                    l.Amount =
                        fnMotochoFugou(Given.ZeiKbn == 0 ? nuk + zei : nuk, Accounts[own].DAC, true, taishaku).raw();
                    Lines.add(l);
                }
                if (tax != UINT32_MAX) {
                    WithLines[tax] = true;
                    l.Account = tax;
                    l.Source = 1;
                    l.Amount = fnMotochoFugou(zei, Accounts[tax].DAC, true, taishaku).raw();
                    Lines.add(l);
                }
            }
        }
        q.Close();
    }

public:
    const Settings Given;
    std::vector<Account> Accounts;
    std::vector<bool> WithLines; // per account: whether it has lines
    ledgerlines::Sorter Lines;

private:
    std::vector<std::string> codes_;
    std::vector<std::pair<std::string, std::uint32_t>> byCode_;
    std::uint32_t received_ = UINT32_MAX, paid_ = UINT32_MAX; // the provisional tax accounts
    std::string taxCodes_[2];
};

// Gives a transaction the parameters of a read-only snapshot for its start, and its own back.
class SnapshotParams {
public:
    explicit SnapshotParams(TIBTransaction& ATransaction) : tr_(ATransaction), saved_(ATransaction.Params) {
        tr_.Params = fnSnapshotParams();
    }
    ~SnapshotParams() { tr_.Params = saved_; }
    SnapshotParams(const SnapshotParams&) = delete;
    SnapshotParams& operator=(const SnapshotParams&) = delete;

private:
    TIBTransaction& tr_;
    QStringList saved_;
};

class LedgerWriter {
public:
    LedgerWriter(TXmlSaveDoc& ADoc, TIBSQL& ALines, Integer AZeiKbn, Integer AStartMNum, Integer AEndMNum)
        : doc_(ADoc), own_(ALines), taxParts_(ALines.Database(), ALines.Transaction()), zeiKbn_(AZeiKbn),
          mnum1_(AStartMNum + 1), mnum2_(AEndMNum + 1), startMNum_(AStartMNum), endMNum_(AEndMNum) {
        const QString root = XmlTagNames[6];
        for (const char* suffix : {"01", "0010", "0020", "0030", "0040", "02", "0050", "0060", "0070",
                                   "0080", "0090", "0100", "0110", "0120"})
            names_.push_back(doc_.streamedName(root + QLatin1String(suffix)));
    }

    // The lines of account A through its statements; AAccountCodes tells which counter accounts
    // exist.
    void account(XmlElement* ARoot, const Account& A, const std::vector<std::string>& AAccountCodes) {
        const TMotochoLinesSQL sql = fnMotochoLinesSQL(A.KCODE, zeiKbn_);
        openQuery(own_, sql.Own, A.KCODE);
        const bool merged = !sql.TaxParts.isEmpty();
        if (merged)
            openQuery(taxParts_, sql.TaxParts, A.KCODE);
        // No separate count of the lines first: with every line listed, the account has a node
        // exactly when a statement gives a row, and counting would read every line twice.
        if (own_.Eof() && (!merged || taxParts_.Eof())) {
            own_.Close();
            taxParts_.Close();
            return; // an account without lines in the range is not written
        }
        Currency balance;
        XmlElement* node = head(ARoot, A, balances(A), balance);

        // The two reads merged in the line order; on equal keys the account's own line first.
        for (;;) {
            const bool ownLeft = !own_.Eof(), taxLeft = merged && !taxParts_.Eof();
            if (!ownLeft && !taxLeft)
                break;
            const bool fromOwn = ownLeft && (!taxLeft || compareLines(own_, taxParts_) <= 0);
            TIBSQL& q = fromOwn ? own_ : taxParts_;
            const Currency nuk = Currency::fromRaw(q.RawCurrency(Column::NUK));
            const Currency zei = Currency::fromRaw(q.RawCurrency(Column::ZEI));
            Currency amount;
            if (zeiKbn_ == 0)
                amount = nuk + zei;
            else
                amount = fromOwn ? nuk : zei; // a line taken for its tax part
            amount = fnMotochoFugou(amount, A.DAC, true, Integer(q.RawInt64(Column::TAISHAKU)));
            balance += amount;
            std::string cutStorage;
            line(node, q.RawIsNull(Column::DNUM) ? 0 : int(q.RawInt64(Column::DNUM)), q.RawDayNumber(Column::HIZUKE),
                 q.RawText(Column::HNAME),
                 accountExists(AAccountCodes, q.RawText(Column::R_KCODE)) ? q.RawText(Column::R_KNAME)
                                                                          : std::string_view(),
                 q.RawText(Column::R_HNAME), cutDescription(q.RawText(Column::TEKTEXT), cutStorage), amount, balance);
            q.Next();
        }
        own_.Close();
        taxParts_.Close();
    }

    // The lines of a pass over the journal written account by account. Each account's balances
    // are read here, on the calling thread (the engine's and the user interface's), in the
    // transaction the pass read its lines in (ABalancesIn, active), while a thread of its own
    // sorts the lines and writes them: it takes each account's balances as they come and touches
    // neither the engine nor the user interface. When that thread cannot start, the balances are
    // read first and the lines written here after them. An error of either side stops both and is
    // raised here; whatever way this ends (a signal's end at a progress point included), the
    // writing thread is stopped and waited for first.
    void writeSorted(XmlElement* ARoot, LedgerScan& AScan, TIBTransaction& ABalancesIn) {
        balancesIn_ = &ABalancesIn;
        Handoff h;
        for (std::uint32_t i = 0; i < AScan.WithLines.size(); ++i)
            if (AScan.WithLines[i])
                h.order.push_back(i);
        h.shown.resize(h.order.size());
        const auto write = [&] {
            try {
                writeInTurn(ARoot, AScan, h);
            } catch (...) {
                h.abandon(std::current_exception());
            }
            std::lock_guard lock(h.mutex);
            h.written = true;
            h.changed.notify_all();
        };
        std::thread writer;
        // Declared after the thread, so it runs first on the way out.
        struct JoinWriter {
            Handoff& h;
            std::thread& writer;
            ~JoinWriter() {
                if (writer.joinable()) {
                    h.abandon(nullptr);
                    writer.join();
                }
            }
        } joinWriter{h, writer};
        try {
            writer = platform::startThread(write);
        } catch (const std::system_error&) {
        }
        for (std::size_t k = 0; k < h.order.size(); ++k) {
            const Balances b = balances(AScan.Accounts[h.order[k]]);
            std::lock_guard lock(h.mutex);
            if (h.stop)
                break;
            h.shown[k] = b;
            ++h.ready;
            h.changed.notify_all();
        }
        if (writer.joinable()) {
            // A progress window keeps painting while the rest of the lines go out.
            {
                std::unique_lock lock(h.mutex);
                waitPainting(lock, h.changed, [&] { return h.written; });
            }
            writer.join();
        } else {
            write();
        }
        if (h.failure)
            std::rethrow_exception(h.failure);
    }

private:
    // The account's opening and closing balance as the ledger shows them.
    struct Balances {
        Currency Opening, Closing;
    };

    // What the thread reading the balances and the threads writing the lines share.
    struct Handoff {
        std::vector<std::uint32_t> order; // the accounts with lines, in the ledger's order
        std::vector<Balances> shown;      // theirs, the first `ready` of them read
        std::mutex mutex;
        std::condition_variable changed;
        // Set with `stop`, read by the writing thread between its lines without the lock.
        std::atomic<bool> stopped{false};
        // Guarded by the mutex:
        std::size_t ready = 0;
        bool stop = false;
        std::exception_ptr failure; // of a writing thread
        bool written = false;       // the lines are all written, or the writing stopped

        void abandon(std::exception_ptr AError) {
            std::lock_guard lock(mutex);
            if (AError && !failure)
                failure = AError;
            stop = true;
            stopped.store(true, std::memory_order_relaxed);
            changed.notify_all();
        }
        // Waits until the balances of the k-th account with lines are read; false once stopped.
        bool await(std::size_t k) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || ready > k; });
            return !stop;
        }
        void check(std::size_t k, std::uint32_t AAccount) const {
            if (k >= order.size() || order[k] != AAccount)
                throw std::logic_error("総勘定元帳の明細が、明細のない科目を指しています。");
        }
    };

    // The sorted lines one after the other, as the sorter merges them.
    void writeInTurn(XmlElement* ARoot, LedgerScan& AScan, Handoff& AHandoff) {
        const bool encoded = AScan.Given.Encoded;
        ledgerlines::Line l;
        bool more = AScan.Lines.next(l);
        // Encoded lines go out in pieces of many lines each.
        std::string piece;
        for (std::size_t k = 0; more; ++k) {
            const std::uint32_t account = l.Account;
            AHandoff.check(k, account);
            if (!AHandoff.await(k))
                return;
            Currency balance;
            XmlElement* node = head(ARoot, AScan.Accounts[account], AHandoff.shown[k], balance);
            for (; more && l.Account == account; more = AScan.Lines.next(l)) {
                const Currency amount = Currency::fromRaw(l.Amount);
                balance += amount;
                if (!encoded) {
                    line(node, l.DNum, l.Day, l.HName, l.RKName, l.RHName, l.TekText, amount, balance);
                    continue;
                }
                encodedLine(piece, eraDate_, l, amount, balance);
                if (piece.size() >= PieceBytes) {
                    // A stopped ledger is never saved: the rest of a long account is not written.
                    if (AHandoff.stopped.load(std::memory_order_relaxed))
                        return;
                    doc_.appendEncodedContent(node, piece);
                    piece.clear();
                }
            }
            if (!piece.empty()) {
                doc_.appendEncodedContent(node, piece);
                piece.clear();
            }
        }
    }


    void openQuery(TIBSQL& AQuery, const QString& ASql, const QString& AKCode) {
        AQuery.RawRows = true;
        AQuery.SetSQL(ASql);
        AQuery.ParamByName(QStringLiteral("MNUM1")).setInteger(mnum1_);
        AQuery.ParamByName(QStringLiteral("MNUM2")).setInteger(mnum2_);
        AQuery.ParamByName(QStringLiteral("KCODE")).setString(AKCode);
        AQuery.ExecQuery();
    }

    Balances balances(const Account& A) const {
        // One reading of the account's balances gives both, in the transaction the lines are read
        // in: one state of the books, so that the opening balance and the lines add up to the
        // closing balance while other users change the journal.
        TBALANCE row;
        const Currency opening = fnGetKamokuZan(row, None, None, A.KCODE.trimmed(), None, startMNum_, zeiKbn_,
                                                balancesIn_ ? *balancesIn_ : *own_.Transaction());
        const Currency closing = row.TZANDAKA[endMNum_ + 1];
        return {fnMotochoFugou(opening, A.DAC, false, 0), fnMotochoFugou(closing, A.DAC, false, 0)};
    }

    // The account's node with its name, group and balances; ABalance takes the shown opening
    // balance, from which the running balance starts.
    XmlElement* head(XmlElement* ARoot, const Account& A, const Balances& AShown, Currency& ABalance) {
        XmlElement* node = doc_.appendNode(ARoot, names_[0]);
        TXmlNodeAttrs none;
        doc_.fnXmlNewChildBottomNodeA(node, names_[1]->given, none, A.KNAME);
        doc_.fnXmlNewChildBottomNodeA(node, names_[2]->given, none, A.GROUPNAME);
        doc_.fnXmlNewChildBottomNodeA(node, names_[3]->given, none, fnFormatCurrSharp(AShown.Opening));
        doc_.fnXmlNewChildBottomNodeA(node, names_[4]->given, none, fnFormatCurrSharp(AShown.Closing));
        ABalance = AShown.Opening;
        return node;
    }

    // A line of the account's node.
    void line(XmlElement* ANode, int ADNum, int ADay, std::string_view AHName, std::string_view ARKName,
              std::string_view ARHName, std::string_view ATekText, Currency AAmount, Currency ABalance) {
        XmlElement* line = doc_.appendNode(ANode, names_[5]);
        char dnum[24], amount[24], balance[24];
        const auto dnumEnd = std::to_chars(dnum, dnum + sizeof dnum, ADNum).ptr;
        doc_.appendLeafUtf8(line, names_[6], {dnum, std::size_t(dnumEnd - dnum)});
        doc_.appendLeafUtf8(line, names_[7], eraDate_(ADay));
        doc_.appendLeafUtf8(line, names_[8], AHName);
        doc_.appendLeafUtf8(line, names_[9], ARKName);
        doc_.appendLeafUtf8(line, names_[10], ARHName);
        doc_.appendLeafUtf8(line, names_[11], ATekText);
        doc_.appendLeafUtf8(line, names_[12], fnFormatCurrSharpUtf8(AAmount, amount));
        doc_.appendLeafUtf8(line, names_[13], fnFormatCurrSharpUtf8(ABalance, balance));
    }

    // The same line, its texts encoded for the file (LedgerScan::Settings::Encoded), as bytes
    // added to APiece for TXmlSaveDoc::appendEncodedContent. Numbers are digits and a minus
    // sign, the same bytes encoded.
    void encodedLine(std::string& APiece, EraDateText& AEra, const ledgerlines::Line& ALine, Currency AAmount,
                     Currency ABalance) const {
        char dnum[24], amount[24], balance[24];
        const auto dnumEnd = std::to_chars(dnum, dnum + sizeof dnum, ALine.DNum).ptr;
        APiece += names_[5]->start;
        TXmlSaveDoc::encodedLeaf(APiece, names_[6], {dnum, std::size_t(dnumEnd - dnum)});
        TXmlSaveDoc::encodedLeaf(APiece, names_[7], AEra.encoded(ALine.Day));
        TXmlSaveDoc::encodedLeaf(APiece, names_[8], ALine.HName);
        TXmlSaveDoc::encodedLeaf(APiece, names_[9], ALine.RKName);
        TXmlSaveDoc::encodedLeaf(APiece, names_[10], ALine.RHName);
        TXmlSaveDoc::encodedLeaf(APiece, names_[11], ALine.TekText);
        TXmlSaveDoc::encodedLeaf(APiece, names_[12], fnFormatCurrSharpUtf8(AAmount, amount));
        TXmlSaveDoc::encodedLeaf(APiece, names_[13], fnFormatCurrSharpUtf8(ABalance, balance));
        APiece += names_[5]->end;
    }
    static constexpr std::size_t PieceBytes = 64 * 1024;

    TXmlSaveDoc& doc_;
    TIBSQL& own_;
    TIBSQL taxParts_;
    Integer zeiKbn_;
    Integer mnum1_, mnum2_;
    Integer startMNum_, endMNum_;
    std::vector<const TXmlSaveDoc::StreamedName*> names_;
    EraDateText eraDate_;
    TIBTransaction* balancesIn_ = nullptr; // where the balances are read; null: the lines' statements'
};

} // namespace

Integer fnMotochoXmlSakusei(TXmlSaveDoc& XmlSaveDoc, XmlElement* ADataNode, Integer FMotochoSakusei,
                            TIBSQL& FIBSQL1, TIBSQL& FIBSQL2, Integer FZeiKbn, Integer FStartMNum, Integer FEndMNum,
                            QString* AFailure) {
    if (FMotochoSakusei != 1)
        return 1;
    XmlElement* root = XmlSaveDoc.fnXmlNewChildNode(ADataNode, XmlTagNames[6], None, None);

    TIBTransaction* tr = FIBSQL1.Transaction();
    try {
        if (!tr)
            throw std::logic_error("総勘定元帳の読込にトランザクションがありません。");
        // Started here, the transaction is a read-only snapshot: the accounts, the lines and the
        // balances come from one state of the books while other users change the journal.
        std::optional<SnapshotParams> snapshot;
        if (!tr->Active())
            snapshot.emplace(*tr);
        platform::ibx::TransactionScope scope(*tr);
        snapshot.reset();
        // A ledger can hold millions of elements: where the document may spill, its content goes
        // to disk as it is written instead of staying in memory until the save.
        XmlSaveDoc.streamChildren(root);
        FIBSQL1.Close();
        LedgerWriter writer(XmlSaveDoc, FIBSQL2, FZeiKbn, FStartMNum, FEndMNum);
        if (MotochoRoad == TMotochoRoad::Statements) {
            const std::vector<std::string> codes = readAccountCodes(FIBSQL1.Database(), tr);
            for (const Account& a : readAccounts(FIBSQL1.Database(), tr, AccInf.SHOKUTI))
                writer.account(root, a, codes);
        } else {
            LedgerScan::Settings settings = LedgerScan::settings(XmlSaveDoc, FZeiKbn, FStartMNum, FEndMNum);
            settings.Encoded = XmlSaveDoc.streamsContent(root);
            LedgerScan scan(std::move(settings));
            scan.run(FIBSQL2);
            writer.writeSorted(root, scan, *tr);
        }
        scope.Commit();
        return 1;
    } catch (const platform::EndedBySignal&) {
        // Stopped, not failed: the program's end says so once, and no file is made.
        try {
            FIBSQL2.Close();
            FIBSQL1.Close();
        } catch (const std::exception&) {
        }
        throw;
    } catch (const std::exception& e) {
        const auto* ib = dynamic_cast<const platform::ibx::EIBError*>(&e);
        QString text;
        if (ib) {
            text = fnDbErrorDetail(*ib); // the engine's code and its explanation
            if (AFailure)
                *AFailure = fnDbErrorCodeText(*ib);
        }
        else if (dynamic_cast<const std::bad_alloc*>(&e))
            text = QStringLiteral("メモリが足りません。");
        else
            text = QString::fromUtf8(e.what());
        try {
            FIBSQL2.Close();
            FIBSQL1.Close();
        } catch (const std::exception&) {
        }
        pcShowErrorDetail(QStringLiteral("例外エラー（総勘定元帳の作成）"), text, mtError);
        return MotochoFailed;
    }
}
