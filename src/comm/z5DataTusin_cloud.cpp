// Cloud sharing: receiving a data set from its slot, sending it back, the slot's in-use flag and
// the slot choice.
#include <QApplication>
#include <QDir>

#include <memory>

#include "comm/z5DataTusin.h"
#include "comm/z5DataTusin_transfer.h"
#include "comm/z5WaitMess2.h"
#include "core/uAccFunction2.h"
#include "platform/net/ftp_client.h"

using tusin_transfer::errorBox;
using tusin_transfer::infoBox;
using tusin_transfer::normalCursor;
using tusin_transfer::warningBox;

namespace {

const QString kCheckRunning = QStringLiteral("クラウドシェア認証チェック　実行中");
const QString kCheckDone = QStringLiteral("クラウドシェア認証チェック　終了");



// The slot's last send time "yyyy/mm/dd hh:nn:ss" as a date-time; false when it is none.
bool readSlotTime(const QString& AText, TDateTime& ATime) {
    // Fields are taken by position and the separators are not examined: the year starts at 0, the
    // month at 5, the day at 8, the hour at 11, the minute at 14 and the second at 17. Trimming
    // first keeps padding from shifting these positions.
    const QString t = AText.trimmed();
    TDateTime date = 0, time = 0;
    if (t.size() < 10 || !TryEncodeDate(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt(), date))
        return false;
    // A text of 10 to 18 characters counts as a date alone and the time stays at midnight. From 19
    // characters on, the time must be valid too, or the whole text is rejected.
    if (t.size() >= 19 && !TryEncodeTime(t.mid(11, 2).toInt(), t.mid(14, 2).toInt(), t.mid(17, 2).toInt(), 0, time))
        return false;
    // A date-time is whole days plus a fraction of a day, so the two parts are simply added:
    // 12:00:00 adds 0.5. ATime is written only here, so the caller keeps its own value on failure.
    ATime = date + time;
    return true;
}

// The form's progress list of the cloud-share check, freed with its owner scope.
class TCloudCheck {
public:
    explicit TCloudCheck(QWidget* AOwner, int APixelsPerInch) {
        WaitMess2Owner = AOwner;
        FForm = std::make_unique<TfmWaitMess2>(AOwner);
        // The base size is meant for 96 pixels per inch and is scaled with integer division: at
        // 120 it becomes 543 by 242.
        FForm->resize(435 * APixelsPerInch / 96, 194 * APixelsPerInch / 96);
        FForm->SetStep(FForm->CheckBox1, kCheckRunning, wsRunning);
        FForm->show();
        FForm->Refresh();
    }
    // Does nothing once free has run, so the order of the two calls cannot reach a destroyed form.
    void done() {
        if (!FForm) return;
        FForm->SetStep(FForm->CheckBox1, kCheckDone, wsDone);
        FForm->Refresh();
    }
    void free() { FForm.reset(); }

private:
    std::unique_ptr<TfmWaitMess2> FForm;
};

} // namespace

// Tells the operator who holds a slot, and leaves the holder's code and name in Value, sOperetacd
// and sOperetamei.
void TfmDataTusin::Cloud_SiyouchuMessage(int AIndex) {
    // The index is clamped to the slot range, so a value outside it shows the nearest slot and
    // never reads past the arrays.
    const std::size_t k = std::size_t(qBound(0, AIndex, SlotCount - 1));
    const QString holder = Op_Name[k];
    if (holder.isEmpty()) {
        infoBox(QStringLiteral("現在使用中のため選択できません。 "));
        return;
    }
    // The holder text is a four-character code followed directly by the name. "0012ABC" gives the
    // name "ABC" and the code "12", since passing through a number drops the leading zeros.
    sOperetamei = holder.mid(4);
    bool ok = false;
    const QString code = holder.left(4).trimmed();
    Value = code.toInt(&ok);
    // A code that is not a number is shown as blank, and Value becomes 0.
    sOperetacd = ok ? QString::number(Value) : QString();
    if (!ok) Value = 0;
    infoBox(QStringLiteral("現在使用中のため選択できません。\r\nオペレータコード: [ ") + sOperetacd + QStringLiteral(" ]") +
            QStringLiteral("\r\n") + QStringLiteral("オペレータ名:     [ ") + sOperetamei + QStringLiteral(" ]") +
            QStringLiteral("\r\n") + QStringLiteral("コンピュータ名:   [ ") + Pc_Name[k] + QStringLiteral(" ]"));
}

// Closes whatever data set is connected before connecting the one at HIBPATHDAT. The two steps
// have separate messages, and false means that the receive must stop.
bool TfmDataTusin::reconnectForReceive() {
    if (!Tusin_DatDisConnect()) {
        errorBox(QStringLiteral("DBの切断に失敗したので、クラウドシェアの受信ができません。"));
        return false;
    }
    if (!Tusin_DatConnect()) {
        errorBox(QStringLiteral("受信先データの接続に失敗したので、クラウドシェアの受信ができません。"));
        return false;
    }
    return true;
}

// Common start of both receives. The path, backup name and link flag are stored before connecting
// because the connection works from them. True means that the data set is connected and the slot
// information has been fetched, so AccInf and the slot arrays may be read.
bool TfmDataTusin::openCloudReceive(const QString& JdataPath, Integer iNinsyou) {
    HIBPATHDAT = JdataPath;
    _DataBackupFile_2 = QStringLiteral("zuvor.fbk3");
    bRendou = iNinsyou != 0;
    if (!reconnectForReceive()) return false;
    // Taken only after the reconnect, because until then AccInf belongs to the data set read
    // earlier.
    HENTTEXT = AccInf.ENTTEXT;
    return Chukei_Jyouhou() != 0;
}

// Shows the error and drops the FTP client, so a connection that broke half-way is not used by the
// next request.
void TfmDataTusin::cloudReceiveFailed(const std::exception& e) {
    errorBox(QStringLiteral("クラウドシェアデータ受信処理中にエラーになりました。\r\n") + TusinExceptionText(e));
    IdFTP1.reset();
}

// Answers 0 when the data is ready, 1 when it was not received, and 5 when the slot is in use in a
// case that iCopy treats separately. An iCopy of 0 or 2 will not receive a slot in use; other
// values go on and report 5.
Integer TfmDataTusin::Cloud_Jyusin(const QString& JdataPath, Integer iNinsyou, Integer iCopy) {
    FProcType = 21;
    Tusin_CloudGridLayout();
    MakeOpPcName();
    Integer result = 1;
    if (JdataPath.isEmpty()) return result;
    std::unique_ptr<TCloudCheck> check;
    try {
        check = std::make_unique<TCloudCheck>(this, PixelsPerInch);
        // The steps run in a lambda so that each early return leaves only the steps. The result
        // then stays at 1, and the disconnect and clean-up below still run.
        [&] {
            if (!openCloudReceive(JdataPath, iNinsyou)) return;
            const Integer slot = AccInf.CLOUD_LINE;
            if (slot <= 0 || slot > SlotCount) {
                infoBox(QStringLiteral("クラウド領域を選択していません。"));
                return;
            }
            // Slot numbers count from 1 and the arrays from 0, so slot 3 is read at index 2.
            const int k = int(slot) - 1;
            if (Data_Name[std::size_t(k)].isEmpty()) {
                infoBox(QStringLiteral("設定された領域にはデータがありません。 "));
                return;
            }
            check->done();
            const bool inUse = Data_Share[std::size_t(k)] == QLatin1String("2");
            const bool forUseOrCopy = iCopy == 0 || iCopy == 2;
            // Worked out once for both ways to succeed, with or without a transfer. With iCopy 1
            // and a share flag of "2" it is 5; with iCopy 0 it is 0, because a slot in use is then
            // dealt with separately.
            const Integer doneResult = (!forUseOrCopy && inUse) ? 5 : 0;
            const QString W = Wp_Day[std::size_t(k)];
            bool receive = false;
            // A text starting with "0000" or shorter than a date means that no send time is
            // recorded. There is nothing to compare, so the slot is received unless it is in use
            // and iCopy is 0 or 2.
            if (W.startsWith(QLatin1String("0000")) || W.size() < 10) {
                if (inUse && forUseOrCopy) {
                    Cloud_SiyouchuMessage(k);
                    return;
                }
                receive = true;
            } else {
                TDateTime when = 0;
                readSlotTime(W, when);
                tHizuke = when;
                // Both sides hold whole seconds; compared in milliseconds so that the two ways
                // of building the same time cannot differ in their last binary digit.
                bool current = qRound64(when * MSecsPerDay) == qRound64(AccInf.CLOUD_TIME * MSecsPerDay);
                if (current && iCopy == 2 && inUse) {
                    warningBox(QStringLiteral("現在使用中のため、先にデータを選択して、クラウドシェア領域へ送信してください。"));
                    result = 5;
                    return;
                }
                // For application types other than mqatSA an equal time is not enough: the slot
                // must also name this computer and this operator, or leave them blank. Otherwise
                // the data counts as different and is received, or refused if in use.
                if (current && AppType != mqatSA) {
                    const QString pc = Pc_Name[std::size_t(k)], op = Op_Name[std::size_t(k)];
                    current = (pc == fPcNameM || pc.trimmed().isEmpty()) && (op == fOpNameM || op.trimmed().isEmpty());
                }
                if (current) {
                    // The local data already matches the slot, so nothing is transferred. If
                    // starting the use fails, the result stays at 1.
                    if (!Cloud_SiyouKaisi()) return;
                    result = doneResult;
                    return;
                }
                if (inUse && forUseOrCopy) {
                    Cloud_SiyouchuMessage(k);
                    return;
                }
                receive = true;
            }
            if (receive) {
                check->free();
                // Chukei_Jyusin answers true when the receive did not complete, so this return
                // keeps the result at 1.
                if (Chukei_Jyusin()) return;
                result = doneResult;
            }
        }();
    } catch (const std::exception& e) {
        cloudReceiveFailed(e);
        result = 1;
    }
    Tusin_DatDisConnect();
    check.reset();
    normalCursor();
    return result;
}

// A receive without the time comparison: whatever the slot holds is fetched, and a slot in use is
// always refused. It answers only 0 for success or 1 for anything else.
Integer TfmDataTusin::Cloud_Jyusin2(const QString& JdataPath, Integer iNinsyou) {
    FProcType = 22;
    Tusin_CloudGridLayout();
    MakeOpPcName();
    Integer result = 1;
    std::unique_ptr<TCloudCheck> check;
    try {
        check = std::make_unique<TCloudCheck>(this, PixelsPerInch);
        if (!JdataPath.isEmpty()) {
            FJDPath = QDir(fnExcludeBackslash(SysDef.APPTEMP)).filePath(QStringLiteral("receive"));
            [&] {
                // Without the data set in hand, AccInf still describes the one read before, whose
                // slot would be received in its place.
                if (!openCloudReceive(JdataPath, iNinsyou)) return;
                check->done();
                const Integer slot = AccInf.CLOUD_LINE;
                // The exception is caught by the handler below, so a data set without a valid slot
                // takes the same path as a failed transfer: error box, FTP client dropped, result
                // 1.
                if (slot < 1 || slot > SlotCount) throw std::out_of_range("the data set has no cloud-share slot");
                const int k = int(slot) - 1;
                if (Data_Share[std::size_t(k)] == QLatin1String("2")) {
                    Cloud_SiyouchuMessage(k);
                    return;
                }
                check->free();
                result = Chukei_Jyusin() ? 1 : 0;
            }();
        }
    } catch (const std::exception& e) {
        cloudReceiveFailed(e);
        result = 1;
    }
    // With an empty path nothing was connected here, so another connection is not disturbed.
    if (!JdataPath.isEmpty()) Tusin_DatDisConnect();
    check.reset();
    normalCursor();
    return result;
}

// Sends the data set at SdataPath to its slot and answers 0 on success, 1 otherwise. The order
// matters: connect first so that AccInf describes this data set, then record its version, check
// its slot, fetch the slot information and send.
Integer TfmDataTusin::Cloud_Sousin(const QString& SdataPath, const QString& SCaption, Integer iNinsyou) {
    FProcType = 20;
    Tusin_CloudGridLayout();
    MakeOpPcName();
    Integer result = 1;
    if (SdataPath.isEmpty()) return result;
    try {
        HIBPATHDAT = SdataPath;
        HCAPTION = SCaption;
        _DataBackupFile_2 = QStringLiteral("zuvor.fbk3");
        bRendou = iNinsyou != 0;
        [&] {
            if (!Tusin_DatDisConnect()) {
                errorBox(QStringLiteral("DBの切断に失敗したので、クラウドシェアの送信ができません。"));
                return;
            }
            if (!Tusin_DatConnect()) {
                errorBox(QStringLiteral("送信するデータの接続に失敗したので、クラウドシェアの送信ができません。"));
                return;
            }
            HENTTEXT = AccInf.ENTTEXT;
            // With true this only reads the data version into the itDataVer fields; it does not
            // clear the slot number.
            if (!Cloud_Crear(true)) {
                warningBox(QStringLiteral("データバージョンが取得できません。"));
                return;
            }
            if (AccInf.CLOUD_LINE == 0) {
                warningBox(QStringLiteral("クラウドシェア領域が選択されていません。"));
                return;
            }
            if (Chukei_Jyouhou() == 0) return;
            // As with the receive, true from Chukei_Sousin means that the send did not complete.
            result = Chukei_Sousin() ? 1 : 0;
        }();
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("クラウドシェアデータ送信処理中にエラーになりました。\r\n") + TusinExceptionText(e));
        IdFTP1.reset();
        result = 1;
    }
    Tusin_DatDisConnect();
    normalCursor();
    return result;
}

namespace {
// Sets the share flag of the slot without connecting to SdataPath. The slot number therefore comes
// from whatever AccInf holds at the call, and the right data set must already have been read.
Integer cloudFlag(TfmDataTusin& f, const QString& SdataPath, Integer AShare) {
    f.FProcType = 23;
    f.Tusin_CloudGridLayout();
    f.MakeOpPcName();
    Integer result = 1;
    if (SdataPath.isEmpty()) return result;
    f.HIBPATHDAT = SdataPath;
    f._DataBackupFile_2 = QStringLiteral("zuvor.fbk3");
    try {
        if (AccInf.CLOUD_LINE == 0) {
            warningBox(QStringLiteral("クラウドシェア領域が設定されていません。"));
        } else {
            // Here true means success, the reverse of Chukei_Sousin and Chukei_Jyusin, so the
            // mapping to 0 and 1 is reversed as well.
            result = f.Cloud_ShareKousin(AccInf.CLOUD_LINE, AShare) ? 0 : 1;
        }
    } catch (const std::exception& e) {
        // A lost connection of the request: the flag is unchanged.
        errorBox(QStringLiteral("クラウドシェアデータ処理中にエラーになりました。\r\n") + TusinExceptionText(e));
        result = 1;
    }
    // Reached on success, refusal and error alike, so the client does not outlive the request.
    f.Tusin_FreeClient();
    normalCursor();
    return result;
}
} // namespace

Integer TfmDataTusin::Cloud_Kousin(const QString& SdataPath) { return cloudFlag(*this, SdataPath, 1); }

// The value 2 is the one both receives test for as in use, while Cloud_Kousin writes 1.
Integer TfmDataTusin::Cloud_Kousin2(const QString& SdataPath) { return cloudFlag(*this, SdataPath, 2); }

namespace {
// Opens the slot list as a modal dialog. Only kind 26 fetches the slot information first, and it
// answers 1 when there is none; every other path answers 0, including one ended by an error
// message.
Integer cloudChoice(TfmDataTusin& f, const QString& SdataPath, Integer AProcType) {
    f.FProcType = AProcType;
    f.Tusin_CloudGridLayout();
    f.HIBPATHDAT = SdataPath;
    f.bRendou = false;
    f._DataBackupFile_2 = QStringLiteral("zuvor.fbk3");
    try {
        if (AProcType == 26 && f.Chukei_Jyouhou() == 0) {
            normalCursor();
            return 1;
        }
        // The list is prepared before exec, which does not return until the dialog is closed.
        f.Chukei_ListJyunbi();
        f.exec();
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("クラウドシェアデータ処理中にエラーになりました。\r\n") + TusinExceptionText(e));
        f.IdFTP1.reset();
    }
    normalCursor();
    return 0;
}
} // namespace

Integer TfmDataTusin::Cloud_Sentaku(const QString& SdataPath) { return cloudChoice(*this, SdataPath, 25); }

Integer TfmDataTusin::Cloud_Sentaku2(const QString& SdataPath) { return cloudChoice(*this, SdataPath, 26); }
