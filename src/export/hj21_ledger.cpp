// The general ledger of the intermediate file (HJ00780S): every account with journal lines in the
// period range, its opening and closing balance and each line with its running balance.
#include "export/hj21.h"

#include <stdexcept>

#include "balance/uAccZanCmp1.h"
#include "core/VemmerWarekiLib.h"
#include "core/uAccFunction.h"
#include "platform/ibx/ibx.h"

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

QString fnMotochoLinesSQL(const QString& AKCode, Integer AZeiKbn) {
    const bool receivedTax = AZeiKbn == 1 && AKCode == AccInf.KARIUKEZ;
    const bool paidTax = AZeiKbn == 1 && !receivedTax && AKCode == AccInf.KARIHARAIZ;
    QString filter = QStringLiteral("AND (S.KCODE=:KCODE)");
    if (receivedTax)
        filter = QStringLiteral("AND ((S.KCODE=:KCODE) OR (S.TAXUH=1 AND S.ZEI>0))");
    else if (paidTax)
        filter = QStringLiteral("AND ((S.KCODE=:KCODE) OR (S.TAXUH=2 AND S.ZEI>0))");
    // Every line of the account is listed: a counter account missing from the account table
    // leaves the line in (with an empty counter name) instead of dropping a counted line.
    return QStringLiteral(
               "SELECT S.REC,S.SWKREC,S.SWKNO,S.DELFLG,S.TAISHAKU,S.HIZUKE,S.MNUM,S.KESSAN,S.DNUM,S.SNUM,S.SDAYNUM,S.MDAYNUM,S.SCODE,S.SITREC,\n"
               "S.KGROUP,S.KCODE,K1.USERCODE AS UKCODE,K1.DAC,S.HCODE,S.BCODE,S.KNAME,S.HNAME,S.BNAME,S.TAXCODE,S.TAXUH,S.TAXDC,S.NUK,S.ZEI,S.RIT,S.SIKIN,\n"
               "S.R_KGROUP,S.R_KCODE,K2.USERCODE AS R_UKCODE,K2.DAC AS R_DAC,S.R_HCODE,S.R_BCODE,S.R_KNAME,S.R_HNAME,S.R_BNAME,S.R_TAXCODE,S.R_TAXUH,S.R_TAXDC,S.R_NUK,S.R_ZEI,S.R_RIT,S.R_SIKIN,\n"
               "S.KINGAKU,S.ZEIGAKU,S.ZEIRITUNO,S.AUTCALCU,S.TAXCALCU,S.OLDRATE,S.TEKCODE,S.TEKTEXT\n"
               "FROM SIWAKE S\n"
               "LEFT JOIN KAMOKUMST K1 ON (S.KCODE   = K1.KCODE)\n"
               "LEFT JOIN KAMOKUMST K2 ON (S.R_KCODE = K2.KCODE)\n"
               "WHERE (S.DELFLG=0) AND (S.MNUM>=:MNUM1 AND S.MNUM<=:MNUM2)\n") +
           filter + QStringLiteral("\nORDER BY S.HIZUKE,S.KESSAN,S.SCODE,S.SDAYNUM,S.SWKNO,S.TAISHAKU");
}

namespace {

const QString None;

QString twoDigits(int AValue) {
    if (AValue >= 0 && AValue < 10)
        return QString(QLatin1Char('0')) + QChar(u'0' + AValue);
    return QString::number(AValue);
}

// "%s%.2d年%.2d月%.2d日" of the date's era; journal lines come in date order, so the last text is
// kept for the next line.
class EraDateText {
public:
    const QString& operator()(TDateTime ADate) {
        if (ADate != last_ || text_.isNull()) {
            const TWarekiRec w = DateToWareki(ADate);
            text_ = w.Gengo + twoDigits(w.ee) + QStringLiteral("年") + twoDigits(w.mm) + QStringLiteral("月") +
                    twoDigits(w.dd) + QStringLiteral("日");
            last_ = ADate;
        }
        return text_;
    }

private:
    TDateTime last_ = 0;
    QString text_;
};

struct Account {
    QString KCODE;
    QString KNAME;
    QString GROUPNAME;
    Integer DAC = 0;
};

QString fieldText(const TIBField& AField) { return AField.IsNull() ? QString() : AField.AsString(); }

class LedgerWriter {
public:
    LedgerWriter(TXmlSaveDoc& ADoc, TIBSQL& ALines, Integer AZeiKbn, Integer AStartMNum, Integer AEndMNum)
        : doc_(ADoc), q_(ALines), zeiKbn_(AZeiKbn), mnum1_(AStartMNum + 1), mnum2_(AEndMNum + 1),
          startMNum_(AStartMNum), endMNum_(AEndMNum) {
        const QString root = XmlTagNames[6];
        for (const char* suffix : {"01", "0010", "0020", "0030", "0040", "02", "0050", "0060", "0070",
                                   "0080", "0090", "0100", "0110", "0120"})
            names_.push_back(root + QLatin1String(suffix));
    }

    void account(XmlElement* ARoot, const Account& A) {
        // No separate count of the lines first: with every line listed, the account has a node
        // exactly when this statement gives a row, and counting would read every line twice.
        q_.SetSQL(fnMotochoLinesSQL(A.KCODE, zeiKbn_));
        bind(A.KCODE);
        q_.ExecQuery();
        if (q_.Eof()) {
            q_.Close();
            return; // an account without lines in the range is not written
        }
        Currency opening = fnGetKamokuZandaka(None, None, A.KCODE, None, startMNum_, zeiKbn_);
        Currency closing = fnGetKamokuZandaka(None, None, A.KCODE, None, endMNum_ + 1, zeiKbn_);
        opening = fnMotochoFugou(opening, A.DAC, false, 0);
        closing = fnMotochoFugou(closing, A.DAC, false, 0);
        XmlElement* node = doc_.fnXmlNewChildNode(ARoot, names_[0], None, None);
        bottom(node, 1, A.KNAME);
        bottom(node, 2, A.GROUPNAME);
        bottom(node, 3, fnFormatCurrSharp(opening));
        bottom(node, 4, fnFormatCurrSharp(closing));

        const TIBField& fTaishaku = q_.FieldByName(QStringLiteral("TAISHAKU"));
        const TIBField& fHizuke = q_.FieldByName(QStringLiteral("HIZUKE"));
        const TIBField& fDnum = q_.FieldByName(QStringLiteral("DNUM"));
        const TIBField& fKcode = q_.FieldByName(QStringLiteral("KCODE"));
        const TIBField& fHname = q_.FieldByName(QStringLiteral("HNAME"));
        const TIBField& fNuk = q_.FieldByName(QStringLiteral("NUK"));
        const TIBField& fZei = q_.FieldByName(QStringLiteral("ZEI"));
        const TIBField& fRUkcode = q_.FieldByName(QStringLiteral("R_UKCODE"));
        const TIBField& fRDac = q_.FieldByName(QStringLiteral("R_DAC"));
        const TIBField& fRKname = q_.FieldByName(QStringLiteral("R_KNAME"));
        const TIBField& fRHname = q_.FieldByName(QStringLiteral("R_HNAME"));
        const TIBField& fTektext = q_.FieldByName(QStringLiteral("TEKTEXT"));
        const bool taxAccount = A.KCODE == AccInf.KARIUKEZ || A.KCODE == AccInf.KARIHARAIZ;

        Currency balance = opening;
        while (!q_.Eof()) {
            const Currency nuk = Currency::fromRaw(fNuk.IsNull() ? 0 : fNuk.AsCurrency());
            const Currency zei = Currency::fromRaw(fZei.IsNull() ? 0 : fZei.AsCurrency());
            Currency amount;
            if (zeiKbn_ == 0)
                amount = nuk + zei;
            else if (taxAccount && fieldText(fKcode) != A.KCODE)
                amount = zei; // a line taken for its tax part
            else
                amount = nuk;
            amount = fnMotochoFugou(amount, A.DAC, true, fTaishaku.IsNull() ? 0 : fTaishaku.AsInteger());
            balance += amount;

            // The left join found no counter account: both of its columns are empty.
            const bool counterMissing = fRUkcode.IsNull() && fRDac.IsNull();
            XmlElement* line = doc_.fnXmlNewChildNode(node, names_[5], None, None);
            bottom(line, 6, fDnum.IsNull() ? QStringLiteral("0") : QString::number(fDnum.AsInteger()));
            bottom(line, 7, eraDate_(fHizuke.IsNull() ? 0 : fHizuke.AsTDateTime()));
            bottom(line, 8, fieldText(fHname));
            bottom(line, 9, counterMissing ? QString() : fieldText(fRKname));
            bottom(line, 10, fieldText(fRHname));
            bottom(line, 11, fnCutDisplayWidthLeft(fieldText(fTektext), 60, 1));
            bottom(line, 12, fnFormatCurrSharp(amount));
            bottom(line, 13, fnFormatCurrSharp(balance));
            q_.Next();
        }
        q_.Close();
    }

private:
    void bind(const QString& AKCode) {
        q_.ParamByName(QStringLiteral("MNUM1")).setInteger(mnum1_);
        q_.ParamByName(QStringLiteral("MNUM2")).setInteger(mnum2_);
        q_.ParamByName(QStringLiteral("KCODE")).setString(AKCode);
    }
    void bottom(XmlElement* AParent, std::size_t AName, const QString& AValue) {
        doc_.fnXmlNewChildBottomNodeA(AParent, names_[AName], noAttrs_, AValue);
    }

    TXmlSaveDoc& doc_;
    TIBSQL& q_;
    Integer zeiKbn_;
    Integer mnum1_, mnum2_;
    Integer startMNum_, endMNum_;
    std::vector<QString> names_;
    TXmlNodeAttrs noAttrs_;
    EraDateText eraDate_;
};

} // namespace

Integer fnMotochoXmlSakusei(TXmlSaveDoc& XmlSaveDoc, XmlElement* ADataNode, Integer FMotochoSakusei,
                            TIBSQL& FIBSQL1, TIBSQL& FIBSQL2, Integer FZeiKbn, Integer FStartMNum,
                            Integer FEndMNum) {
    if (FMotochoSakusei != 1)
        return 1;
    XmlElement* root = XmlSaveDoc.fnXmlNewChildNode(ADataNode, XmlTagNames[6], None, None);

    TIBTransaction* tr = FIBSQL1.Transaction();
    bool started = false;
    try {
        if (!tr)
            throw std::runtime_error("the ledger's statements have no transaction");
        if (!tr->Active()) {
            tr->StartTransaction();
            started = true;
        }
        // A ledger can hold millions of elements: where the document may spill, its content goes
        // to disk as it is written instead of staying in memory until the save.
        XmlSaveDoc.streamChildren(root);
        FIBSQL1.Close();
        FIBSQL1.SetSQL(QStringLiteral("SELECT KM.KCODE,KM.USERCODE,KM.KNAME,KM.DAC,A3.GROUPNAME\n"
                                      "FROM KAMOKUMST KM\n"
                                      "LEFT JOIN ACCDEF3 A3 ON (KM.GROUPM0=A3.KGROUP)\n"
                                      "WHERE (KM.KCODE<>:KCODE)\n"
                                      "ORDER BY KM.GROUPM0,KM.KCODE"));
        FIBSQL1.ParamByName(QStringLiteral("KCODE")).setString(AccInf.SHOKUTI);
        FIBSQL1.ExecQuery();
        LedgerWriter writer(XmlSaveDoc, FIBSQL2, FZeiKbn, FStartMNum, FEndMNum);
        while (!FIBSQL1.Eof()) {
            Account a;
            a.KCODE = fieldText(FIBSQL1.FieldByName(QStringLiteral("KCODE")));
            a.KNAME = fieldText(FIBSQL1.FieldByName(QStringLiteral("KNAME")));
            a.GROUPNAME = fieldText(FIBSQL1.FieldByName(QStringLiteral("GROUPNAME")));
            const TIBField& dac = FIBSQL1.FieldByName(QStringLiteral("DAC"));
            a.DAC = dac.IsNull() ? 0 : dac.AsInteger();
            writer.account(root, a);
            FIBSQL1.Next();
        }
        FIBSQL1.Close();
        if (started)
            tr->Commit();
        return 1;
    } catch (const std::exception& e) {
        const auto* ib = dynamic_cast<const platform::ibx::EIBError*>(&e);
        const QString text = ib ? ib->Message() : QString::fromLocal8Bit(e.what());
        try {
            FIBSQL2.Close();
            FIBSQL1.Close();
            if (started && tr->Active())
                tr->Rollback();
        } catch (const std::exception&) {
        }
        pcShowErrorDetail(QStringLiteral("例外エラー（総勘定元帳の作成）"), text, mtError);
        return MotochoFailed;
    }
}
