#pragma once
// Company data sets with known rows for the backup, restore and validation tests (embedded and
// server suites), and the means to read them back and to damage a copy.
#include "DataModuleFixture.h"

#include <QFileInfo>

namespace dmtest {

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    QByteArray old_;
};

inline const QString kDb = QStringLiteral("/vmacc2.fdb");

class BackupFixture : public DataModuleFixture {
protected:
    // A company data set with ARows tax-master rows and two operator records.
    QString companyWithRows(const QString& name, int ARows = 3) {
        const QString dir = makeCompany(name);
        TIBDatabase db;
        open(db, dir + kDb);
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL q(&db, &t);
        q.SetSQL(QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH) "
                                "VALUES (:C, :G, :N, :U)"));
        for (int i = 0; i < ARows; ++i) {
            q.ParamByName(QStringLiteral("C")).setInteger(100 + i);
            q.ParamByName(QStringLiteral("G")).setString(QStringLiteral("仮受"));
            q.ParamByName(QStringLiteral("N")).setString(QStringLiteral("課税売上'%1' 髙﨑①").arg(i));
            q.ParamByName(QStringLiteral("U")).setInteger(i % 3);
            q.ExecQuery();
        }
        q.SetSQL(QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (:C, :J)"));
        for (int i = 1; i <= 2; ++i) {
            q.ParamByName(QStringLiteral("C")).setInteger(10010 + i);
            q.ParamByName(QStringLiteral("J")).setString(QStringLiteral("仕訳入力"));
            q.ExecQuery();
        }
        t.Commit();
        db.Close();
        return dir;
    }

    static void open(TIBDatabase& db, const QString& path) {
        db.DatabaseName = testsupport::databaseName(path);
        db.Params = credentials();
        db.Open();
    }

    // The tax-master rows of a database as one text.
    static QString rowsOf(const QString& path) {
        TIBDatabase db;
        open(db, path);
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL q(&db, &t);
        q.SetSQL(QStringLiteral("SELECT TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH FROM TAXMST ORDER BY TAX_CODE"));
        q.ExecQuery();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(q.Fields(0).AsInteger())
                        .arg(q.Fields(1).AsString(), q.Fields(2).AsString())
                        .arg(q.Fields(3).AsInteger());
        q.Close();
        t.Commit();
        db.Close();
        return rows.join(QLatin1Char('\n'));
    }

    static int count(const QString& path, const QString& sql) {
        TIBDatabase db;
        open(db, path);
        const int n = scalar(db, sql).toInt();
        db.Close();
        return n;
    }

    static void execOn(const QString& path, const QString& sql) {
        TIBDatabase db;
        open(db, path);
        exec(db, sql);
        db.Close();
    }

    static QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Overwrites the record index of the first data page of ATable in the (closed) database
    // file. Pages are 16384 bytes; a data page has type 5 in its first byte and its relation id
    // at offset 20; its record index starts at offset 24.
    static void corruptDataPageOf(const QString& path, const QString& ATable) {
        const int relation = count(path, QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS "
                                                        "WHERE RDB$RELATION_NAME='%1'").arg(ATable));
        ASSERT_GT(relation, 0);
        constexpr qint64 pageSize = 16384;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        for (qint64 page = 0; page * pageSize < f.size(); ++page) {
            ASSERT_TRUE(f.seek(page * pageSize));
            const QByteArray head = f.read(24);
            const int type = static_cast<unsigned char>(head.at(0));
            const int rel = static_cast<unsigned char>(head.at(20)) | static_cast<unsigned char>(head.at(21)) << 8;
            if (type != 5 || rel != relation) continue;
            ASSERT_TRUE(f.seek(page * pageSize + 24));
            f.write(QByteArray(64, '\xff'));
            return;
        }
        FAIL() << "no data page of " << ATable.toStdString();
    }
};

} // namespace dmtest
