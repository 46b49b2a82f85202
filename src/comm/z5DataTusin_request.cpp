// Requests to the member web service: the name keys, the request steps, the time line and the
// slot list.
#include <QByteArray>


#include "comm/z5DataTusin.h"
#include "comm/z5DataTusin_transfer.h"
#include "core/uAccFunction2.h"
#include "platform/net/tls_lines.h"
#include "platform/win/system_info.h"

using tusin_transfer::errorBox;

namespace {

// Both limits are in milliseconds: 100 seconds to connect and 500 seconds to read. The read limit
// goes to each readLine call and also, through Tusin_Connect, to the connection itself.
constexpr int kConnectTimeoutMs = 100000;
constexpr int kReadTimeoutMs = 500000;

const QString kMsgNoConnect = QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ");
const QString kMsgCheckId = QStringLiteral("　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ");

QString serverErrorText(const QString& code) {
    return QStringLiteral("　\r\nサーバーエラー(") + code + QStringLiteral(")\r\n ");
}


// Trims what the platform's Trim removes: control characters and half-width blanks.
QString trimBlanks(const QString& s) {
    // b and e close in from both ends. A text of blanks alone ends with b == e and gives an empty
    // string. The full-width blank (U+3000) lies above 0x20 and stays.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// The result is put straight into the GET line, and Base64 can contain "+", "/" and "=", which
// have meanings of their own in a query string. Hence the escape as the last step.
QString base64Param(const QString& text) {
    return EscapeBase64Param(QString::fromLatin1(text.toUtf8().toBase64()));
}

QString fromBase64Utf8(const QString& value) {
    return QString::fromUtf8(QByteArray::fromBase64(value.trimmed().toLatin1()));
}

// "yyyy/mm/dd hh:nn" (with seconds: "yyyy/mm/dd hh:nn:ss") of a raw slot-list time.
QString slotTime(const QString& raw, bool withSeconds) {
    // Only fixed positions are read, so the separators of the raw time don't matter: "2024-03-05
    // 14:07:09" gives "2024/03/05 14:07". A raw text that is too short still yields the slashes
    // and the blank, so the result is not empty for an empty input.
    return raw.mid(0, 4) + QLatin1Char('/') + raw.mid(5, 2) + QLatin1Char('/') + raw.mid(8, 2) +
           QLatin1Char(' ') + raw.mid(11, withSeconds ? 8 : 5);
}

// The era form of the date of a raw time; the plain text when it is no date.
QString eraDate(const QString& raw, const QString& plain) {
    TDateTime d = 0;
    // toInt gives 0 for text that is no number, so a blank or zero date fails the encoding here
    // and falls back to the plain text.
    if (!TryEncodeDate(raw.mid(0, 4).toInt(), raw.mid(5, 2).toInt(), raw.mid(8, 2).toInt(), d)) return plain;
    return fnDateToText(QStringLiteral("yy/mm/dd"), 2, d);
}

// The display form of a send or receive time: era date and "hh:nn" with the era switch on.
QString dayDisplay(const QString& raw, const QString& plain) {
    if (SysDef.NengoSwitch == 0) return plain;
    // An empty string is passed as the fallback so that a failed conversion can be told from a
    // real era date. The caller's plain text is then returned whole, time included.
    const QString era = eraDate(raw, QString());
    return era.isEmpty() ? plain : era + QLatin1Char(' ') + raw.mid(11, 5);
}

// The six numbers are the start positions of year, month, day, hour, minute and second, so one
// parser serves both reply layouts. sHizuke and sWHizuke are set from whatever arrived; only
// tHizuke tells whether it was a real time, and it is 0 when it was not.
bool setHizuke(TfmDataTusin& f, const QString& value, int y, int m, int d, int h, int n, int s) {
    const QString yy = value.mid(y, 4), mm = value.mid(m, 2), dd = value.mid(d, 2), hh = value.mid(h, 2),
                  nn = value.mid(n, 2), ss = value.mid(s, 2);
    f.sHizuke = value;
    f.sWHizuke = yy + QLatin1Char('/') + mm + QLatin1Char('/') + dd + QLatin1Char(' ') + hh + QLatin1Char(':') +
                 nn + QLatin1Char(':') + ss;
    // The width test catches a truncated value, and the digit test catches signs and blanks, which
    // toInt alone would accept: " 5" would otherwise pass as 5.
    const auto digits = [](const QString& part, int width) {
        if (part.size() != width) return false;
        for (QChar c : part)
            if (!c.isDigit()) return false;
        return true;
    };
    TDateTime date = 0, time = 0;
    if (!digits(yy, 4) || !digits(mm, 2) || !digits(dd, 2) || !digits(hh, 2) || !digits(nn, 2) || !digits(ss, 2) ||
        !TryEncodeDate(yy.toInt(), mm.toInt(), dd.toInt(), date) ||
        !TryEncodeTime(hh.toInt(), nn.toInt(), ss.toInt(), 0, time)) {
        f.tHizuke = 0;
        return false;
    }
    // A TDateTime counts whole days, with the time of day as the fraction, so the two parts can
    // simply be added; noon adds 0.5.
    f.tHizuke = date + time;
    return true;
}

} // namespace

// Prepares the operator and computer names, each as plain text (the M fields) and as a ready
// request parameter. It has to run before Tusin_Request1834 or the cloud end request, which append
// fOpName and fPcName as they stand.
bool TfmDataTusin::MakeOpPcName() {
    try {
        fOpCode.clear();
        fOpName.clear();
        fPcName.clear();
        // The code is padded to four characters, or cut to its last four: 7 gives "   7" and 12345
        // gives "2345". trimBlanks then drops the leading pad from the joined name, so 7 with
        // "abc" becomes "7abc".
        fOpCode = QString::number(SysDef.OPCODE).rightJustified(4, QLatin1Char(' ')).right(4);
        fOpNameM = trimBlanks(fOpCode + SysDef.OPNAME);
        fOpName = base64Param(fOpNameM);
        // The name as a 16-character buffer holds it: at most 15 characters.
        fPcNameM = trimBlanks(platform::computerName().left(15));
        fPcName = base64Param(fPcNameM);
        return true;
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("コンピュータ名取得エラー\r\n") + TusinExceptionText(e));
        return false;
    }
}

// Starts each request on a fresh connection and drops any earlier one first. Failure comes as an
// exception, not a return value, so callers wrap it in a try block.
void TfmDataTusin::Tusin_Connect() {
    Tusin_FreeClient();
    IdTCPClient = std::make_unique<platform::net::TlsLineConnection>();
    if (FService.Host.isEmpty()) throw platform::net::NetError("接続: 通信サービスの接続先が設定されていません。");
    // One request per connection: its whole reply is bounded by the read time-out as well.
    IdTCPClient->connect(FService.Host, FService.Port, kConnectTimeoutMs,
                         platform::net::TlsSettings{FService.CAFile}, kReadTimeoutMs);
}

// AKeys is appended directly after the name and so must be empty or begin with "&". The text is
// sent as Latin-1, which cannot hold Japanese characters; such values must arrive already encoded,
// as Tusin_NameParam returns them.
void TfmDataTusin::Tusin_WriteRequest(const QString& AScode, const QString& AFName, const QString& AKeys,
                                      bool AExtraBlankLine) {
    if (!IdTCPClient) throw platform::net::NetError("送受信: サーバーに接続していません。");
    QString text = QStringLiteral("GET /request.php?Scode=") + AScode + QStringLiteral("&sSno=") + Sserial +
                   QStringLiteral("&sFName=") + AFName + AKeys + QStringLiteral(" HTTP/1.0\r\n");
    text += QStringLiteral("Host: ") + FService.Host + QStringLiteral("\r\n");
    text += QStringLiteral("User-Agent: Tevalon\r\n");
    text += QStringLiteral("Connection: Close\r\n");
    text += QStringLiteral("\r\n");
    if (AExtraBlankLine) text += QStringLiteral("\r\n");
    IdTCPClient->write(text.toLatin1());
}

QString TfmDataTusin::Tusin_ReadLine() {
    if (!IdTCPClient) throw platform::net::NetError("送受信: サーバーに接続していません。");
    return QString::fromLatin1(IdTCPClient->readLine(kReadTimeoutMs));
}

// Empty lines before the first text are skipped, but after it blank lines count too. For "", A, B,
// "", C, D the result is D, the fifth line counted from A.
QString TfmDataTusin::Tusin_ReadToLine5() {
    QString line = Tusin_ReadLine();
    while (line.isEmpty()) line = Tusin_ReadLine();
    for (int i = 2; i <= 5; ++i) line = Tusin_ReadLine();
    return line;
}

void TfmDataTusin::Tusin_FreeClient() {
    // The field is emptied before the connection goes, so nothing can reach a half-freed one.
    std::unique_ptr<platform::net::TlsLineConnection> client = std::move(IdTCPClient);
    IdTCPClient.reset();
    client.reset();
}

// A line of ten characters or fewer gives an empty status. That differs from "000", so the callers
// treat a cut-off reply as an error.
QString TfmDataTusin::Tusin_Status(const QString& ALine) { return ALine.mid(10, 3); }

// The request code decides where the status stands: on the line after the time for 1810, 1821 and
// 1824, on the line after the fifth for 1831, and on the fifth line itself otherwise. Times are
// stored before the status is read, so callers must test the returned status before relying on
// them.
QString TfmDataTusin::Tusin_ReadReply(const QString& AScode, int ASlotIndex) {
    const QString line5 = Tusin_ReadToLine5();
    const std::size_t k = std::size_t(qBound(0, ASlotIndex, SlotCount - 1));
    if (AScode == QLatin1String("1810") || AScode == QLatin1String("1821") || AScode == QLatin1String("1824")) {
        const QString value = line5.mid(7);
        if (AScode == QLatin1String("1824")) {
            SetHizuke1824(value);
            Dn_Day[k] = Dn_Day2[k] = QStringLiteral("-");
        } else if (AScode == QLatin1String("1821")) {
            Up_Day[k] = value;
            // A new send makes the earlier receive time of the slot meaningless, so both receive
            // fields go back to "-".
            Dn_Day[k] = Dn_Day2[k] = QStringLiteral("-");
        } else {
            Up_Day[0] = value;
        }
        return Tusin_Status(Tusin_ReadLine());
    }
    if (AScode == QLatin1String("1831")) return Tusin_Status(Tusin_ReadLine());
    return Tusin_Status(line5);
}

// Sends the start request and takes the service's time into the Hizuke fields. The connection must
// already be open and stays open; freeing it is the caller's task.
QString TfmDataTusin::Tusin_Request1834(Integer ASlot, bool AExtraBlankLine, bool* ATimeless) {
    Tusin_WriteRequest(QStringLiteral("1834"), AccInf.WEB_HOLDER,
                       QStringLiteral("&fSname=") + Tusin_SlotParam(ASlot) + QStringLiteral("&fOpName=") + fOpName +
                           QStringLiteral("&fPcName=") + fPcName,
                       AExtraBlankLine);
    if (ATimeless) *ATimeless = false;
    const QString line5 = Tusin_ReadToLine5();
    // Seven characters of label and four of year make 11, so a shorter line holds no time. Callers
    // that pass ATimeless get the flag and an empty status, with the rest of the reply left
    // unread.
    if (ATimeless && line5.size() < 11) {
        *ATimeless = true;
        return {};
    }
    SetHizuke1834(line5.mid(7));
    return Tusin_Status(Tusin_ReadLine());
}

// Slot 3 gives "03" and slot 12 gives "12"; only the last two digits are kept.
QString TfmDataTusin::Tusin_SlotParam(Integer ASlot) { return QString::number(ASlot).rightJustified(2, QLatin1Char('0')).right(2); }

QString TfmDataTusin::Tusin_NameParam(const QString& AText) { return base64Param(trimBlanks(AText)); }

// The day alone is used, whatever time ADate carries: 1 April 2024 gives "202404010000".
QString TfmDataTusin::Tusin_DateParam(TDateTime ADate) {
    return DateTimeToQDate(ADate).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
}

QString TfmDataTusin::Tusin_VersionParam(Integer AMajor, Integer AMinor) {
    return QString::asprintf("%2.2d%2.2d", int(AMajor), int(AMinor));
}

// These positions fit a time with separators, such as "2024-03-05 14:07:09"; those of
// SetHizuke1824 fit the packed "20240305140709".
bool TfmDataTusin::SetHizuke1834(const QString& AValue) { return setHizuke(*this, AValue, 0, 5, 8, 11, 14, 17); }

bool TfmDataTusin::SetHizuke1824(const QString& AValue) { return setHizuke(*this, AValue, 0, 4, 6, 8, 10, 12); }

// Reads one slot of the list: nine lines for a relay slot, twelve for a cloud slot. The mid
// offsets cut off the label of each line. ACloud must match the list that was requested, or every
// later block is read from the wrong line.
void TfmDataTusin::readSlotBlock(int i, bool ACloud) {
    const std::size_t k = std::size_t(i);
    Fol_Name[k] = Tusin_ReadLine().mid(13);
    Data_Name[k] = fromBase64Utf8(Tusin_ReadLine().mid(10));
    const bool has = !Data_Name[k].trimmed().isEmpty();
    const bool era = SysDef.NengoSwitch != 0;

    const QString nendo = Tusin_ReadLine().mid(10);
    const QString rawSta = Tusin_ReadLine().mid(11);
    const QString rawEnd = Tusin_ReadLine().mid(11);
    const QString rawUp = Tusin_ReadLine().mid(10);
    const QString pas = Tusin_ReadLine().mid(10);
    const QString ver = Tusin_ReadLine().mid(12);
    const QString rawDn = Tusin_ReadLine().mid(10);
    QString share, opName, pcName;
    if (ACloud) {
        share = Tusin_ReadLine().mid(13);
        opName = Tusin_ReadLine().mid(14);
        pcName = Tusin_ReadLine().mid(14);
    }
    // This test stands after the last read because an empty slot sends its lines as well. Leaving
    // earlier would shift the following slots. The fields below keep their former values for an
    // empty slot, so look at Data_Name first.
    if (!has) return;

    Kaikei_Nend[k] = nendo;
    Sta_Kikan[k] = slotTime(rawSta, false);
    End_Kikan[k] = slotTime(rawEnd, false);
    Sta_Kikan2[k] = era ? eraDate(rawSta, Sta_Kikan[k]) : Sta_Kikan[k];
    End_Kikan2[k] = era ? eraDate(rawEnd, End_Kikan[k]) : End_Kikan[k];
    Up_Day[k] = slotTime(rawUp, false);
    if (ACloud) Wp_Day[k] = slotTime(rawUp, true);
    Up_Day2[k] = dayDisplay(rawUp, Up_Day[k]);
    Pas_Word[k] = pas;
    Data_Ver[k] = ver;
    const bool never = rawDn.mid(0, 4) == QLatin1String("0000");
    // The times run from year to minute at fixed width, so comparing them as text orders them by
    // time. A relay slot shows its receive time only when that is later than the send; sent at
    // 10:00 and received at 09:00 the same day shows "-".
    if (ACloud || rawUp < rawDn) {
        Dn_Day[k] = slotTime(rawDn, false);
        Dn_Day2[k] = never ? QStringLiteral("-") : dayDisplay(rawDn, Dn_Day[k]);
    } else {
        Dn_Day2[k] = QStringLiteral("-");
    }
    if (ACloud) {
        Data_Share[k] = share;
        Op_Name[k].clear();
        Pc_Name[k].clear();
        if (share == QLatin1String("2")) {
            Op_Name[k] = fromBase64Utf8(opName);
            Pc_Name[k] = fromBase64Utf8(pcName);
        }
    }
}

// Returns 1 when the list was read and 0 otherwise, after showing its own message, so callers only
// need to stop. FProcType selects the list, and the slot arrays are overwritten in place.
Integer TfmDataTusin::Chukei_Jyouhou() {
    QString scode, keys;
    const bool partner = OemEdition == 1;
    // The relay dispatcher's kinds 3 to 10 read the relay list too, so they ask for it; a kind
    // with no list of its own would only wait for a reply that never comes.
    if (FProcType >= 1 && FProcType <= 10) {
        scode = QStringLiteral("1721");
        if (partner) keys = QStringLiteral("&sTRKubn=10");
    } else if (FProcType == 20 || FProcType == 21 || FProcType == 22 || FProcType == 25 || FProcType == 26) {
        scode = QStringLiteral("1726");
        keys = partner ? QStringLiteral("&sTRKubn=10")
                       : (bRendou ? QStringLiteral("&sRendou=1") : QStringLiteral("&sRendou=0"));
    }
    Integer result = 0;
    try {
        // This throw lands in the handler below, so the user sees the same message as for a failed
        // connection.
        if (scode.isEmpty()) throw platform::net::NetError("この処理には中継サーバーのデータ一覧がありません。");
        Tusin_Connect();
        Tusin_WriteRequest(scode, AccInf.WEB_HOLDER, keys, false);
        const QString status = Tusin_Status(Tusin_ReadToLine5());
        if (status == QLatin1String("000")) {
            Ftp_Add = Tusin_ReadLine().mid(7);
            Ftp_Pass = Tusin_ReadLine().mid(7);
            Tusin_ReadLine();
            // The kinds above 19 that get this far are those that asked for 1726, whose blocks
            // carry the three extra cloud lines.
            for (int i = 0; i < SlotCount; ++i) readSlotBlock(i, FProcType > 19);
            result = 1;
        } else {
            // The connection is dropped before the box opens, so it isn't held while the user
            // reads. The repeated call at the end then finds an empty pointer and does nothing.
            Tusin_FreeClient();
            hideProgress();
            errorBox(status == QLatin1String("920") ? kMsgCheckId : serverErrorText(status));
        }
    } catch (const std::exception&) {
        Tusin_FreeClient();
        hideProgress();
        errorBox(kMsgNoConnect);
        F5Enabled = false;
        F12Enabled = false;
        result = 0;
    }
    Tusin_FreeClient();
    return result;
}
