#pragma once
// Company databases with known rows for the backup worker, and a run of the worker as its
// callers drive it: resumed, then polled with the message-pumping wait until it has ended. The
// same helpers serve the embedded suite and the one against the private server.
#include "../core/DataModule_backup_fixture.h"
#include "core/uAccFunction2.h"
#include "datamgmt/uAccClasses_worker.h"

#include <memory>

namespace bwtest {

template <class Base>
class BackupWorkerFixtureOn : public Base {
protected:
    std::unique_ptr<TBackupRestoreThread> worker(Integer procType, const QString& database, const QString& file) {
        auto w = std::make_unique<TBackupRestoreThread>(true);
        w->ProcType = procType;
        w->ServerName = SysDef.SERVERNAME;
        w->DataBaseName = database;
        w->FileName = file;
        w->RestoreIndex = true;
        return w;
    }
    static void run(TBackupRestoreThread& w) {
        w.Resume();
        while (!w.TerminatedFlg()) fnWaitMilliSec(20);
        w.wait();
    }

    // Puts a My Number in use into the company database of a folder.
    void keepMyNumber(const QString& dir) {
        QString key, value;
        EncodeStoredText(QStringLiteral("pass01"), QString(), 8, key);
        EncodeStoredText(QStringLiteral("123456789018"), QString(), 12, value);
        const QString db = dir + dmtest::kDb;
        Base::execOn(db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃USE', '整数', '1')"));
        Base::execOn(db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃KEY', '文字', '%1')").arg(key));
        Base::execOn(db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃VALUE', '文字', '%1')").arg(value));
    }
    static QString myNumberUse(const QString& db) {
        dmtest::TIBDatabase d;
        Base::open(d, db);
        const QString v = Base::scalar(d, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='＃USE'")).toString();
        d.Close();
        return v;
    }
    static int myNumberValues(const QString& db) {
        return Base::count(db, QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='＃VALUE'"));
    }
};

class BackupWorkerFixture : public BackupWorkerFixtureOn<dmtest::BackupFixture> {};

} // namespace bwtest
