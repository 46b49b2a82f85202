// The services manager: backup, restore, validation and server properties.
#include "fbapi.h"
#include "platform/progress/progress_pump.h"
#include "platform/signals/ending_signals.h"

#include <ibase.h>

#include <algorithm>
#include <atomic>

namespace platform::ibx {
using namespace detail;

namespace {

// Lengths in answers are unsigned: a full buffer's 65530 must not read as -6.
int readInt16(const unsigned char*& p) {
    // The low byte comes first on every platform: the bytes 2, 1 read as 2 + 256 = 258. The
    // pointer is the caller's own and moves past what was read, so successive reads walk through
    // an answer.
    const int v = int(p[0]) | (int(p[1]) << 8);
    p += 2;
    return v;
}

int readInt32(const unsigned char*& p) {
    const int v = int(isc_vax_integer(reinterpret_cast<const char*>(p), 4));
    p += 4;
    return v;
}

QString readString(const unsigned char*& p) {
    // readInt16 has already moved `p` past the two length bytes, so `p` is at the text itself from
    // here on.
    const int len = readInt16(p);
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(p), len);
    p += len;
    return s;
}

} // namespace

TIBCustomService::TIBCustomService() = default;

TIBCustomService::~TIBCustomService() {
    // Detach passes the engine's errors on, and an exception leaving a destructor would end the
    // program. The handle is already given up by the time it throws, so dropping the error leaks
    // nothing.
    try {
        Detach();
    } catch (const EIBError&) {
    }
}

void TIBCustomService::Attach() {
    // A live attachment is kept as it is: changes to Protocol, ServerName or Params take effect
    // only after a Detach.
    if (service_)
        return;
    Xpb spb(Firebird::IXpbBuilder::SPB_ATTACH);
    guarded([&] {
        const QByteArray user = paramValue(Params, "user_name").toUtf8();
        const QByteArray password = paramValue(Params, "password").toUtf8();
        // Declares the block's strings to be UTF-8, which is what toUtf8 makes of the user name
        // and password.
        spb->insertTag(spb.st(), isc_spb_utf8_filename);
        if (!user.isEmpty())
            spb->insertString(spb.st(), isc_spb_user_name, user.constData());
        if (!password.isEmpty())
            spb->insertString(spb.st(), isc_spb_password, password.constData());
    });
    // The plain name reaches the embedded engine's services; with Local, ServerName is ignored.
    QByteArray name = "service_mgr";
    if (Protocol == TProtocol::TCP) {
        if (ServerName.trimmed().isEmpty())
            throwClient(QStringLiteral("No server name given for the services manager"));
        // "dbhost/3051" becomes "dbhost/3051:service_mgr".
        name = ServerName.trimmed().toUtf8() + ":service_mgr";
    }
    Status st;
    // Assigned only when the attach succeeds: after a failure the handle stays null, Active() is
    // false and a later call tries again.
    service_ = guarded([&] {
        const EndingSignalsHeld held;
        return provider()->attachServiceManager(&st, name.constData(), spb.length(), spb.buffer());
    });
    // Nothing runs on a new attachment yet, so reading lines must end at once instead of querying,
    // and lines left from an earlier attachment must not show up.
    eof_ = true;
    pending_.clear();
    partial_.clear();
}

void TIBCustomService::Detach() {
    if (!service_)
        return;
    Firebird::IService* s = service_;
    // Cleared before the call that can fail, so that a second Detach, such as the destructor's,
    // never touches the same handle again.
    service_ = nullptr;
    try {
        Status st;
        guarded([&] { s->detach(&st); });
    } catch (const EIBError&) {
        // A successful detach releases the interface itself; a failed one does not, so the
        // reference is given up here before the error goes on.
        s->release();
        throw;
    }
}

void TIBCustomService::start(const std::vector<unsigned char>& spb) {
    Attach();
    Status st;
    guarded([&] { service_->start(&st, unsigned(spb.size()), spb.data()); });
    // Must follow Attach, which sets the flag to true, and a successful start: after a failed one
    // there is no output to poll for.
    eof_ = false;
    pending_.clear();
    partial_.clear();
}

std::vector<unsigned char> TIBCustomService::query(const std::vector<unsigned char>& items, unsigned bufferSize,
                                                   const std::vector<unsigned char>& send) {
    // Attaches on demand, so the server properties can be fetched without an explicit Attach.
    Attach();
    // The result keeps this full size however short the answer is; GetNextLine and
    // FetchDatabaseInfo find the end by its closing tag.
    std::vector<unsigned char> result(bufferSize, 0);
    Status st;
    guarded([&] {
        // Sent items are laid out as tag, two-byte length and value, low byte first: the 4, 0, 1,
        // 0, 0, 0 after GetNextLine's time-out tag is a length of 4 and the value 1.
        service_->query(&st, unsigned(send.size()), send.empty() ? nullptr : send.data(), unsigned(items.size()),
                        items.data(), unsigned(result.size()), result.data());
    });
    return result;
}

QString TIBCustomService::GetNextLine() {
    // A round may bring no whole line, because the service was quiet or its line is still
    // incomplete; the loop then asks again until there is a line or the output ends.
    while (pending_.isEmpty() && !eof_) {
        progressPoint();
        // isc_info_svc_to_eof answers as much output as the buffer holds: a verbose backup
        // writes thousands of lines, and asking for one line per round trip made a small
        // database's backup take many seconds. No data and no mark of more means the end.
        // The server answers after a second at the latest, with what it has by then, so that
        // a long table that writes few lines does not keep the windows waiting.
        const std::vector<unsigned char> r =
            query({isc_info_svc_to_eof}, 65535, {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0});
        const unsigned char* p = r.data();
        const unsigned char* const end = p + r.size();
        bool more = false;
        bool gotData = false;
        while (p < end && *p != isc_info_end) {
            const unsigned char tag = *p++;
            if (tag == isc_info_svc_to_eof) {
                if (end - p < 2)
                    break;
                const int len = int(std::min<std::ptrdiff_t>(readInt16(p), end - p));
                // Kept as raw bytes: an answer can end inside a multi-byte character, so text is
                // decoded only once its line is complete.
                partial_.append(reinterpret_cast<const char*>(p), len);
                p += len;
                gotData = gotData || len > 0;
            } else if (tag == isc_info_truncated || tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
                // Any of these means the service may still write. Without the flag, a second
                // without output would pass for the end of the service.
                more = true;
            } else {
                // The length of an unknown item is unknown too, so nothing after it can be read;
                // what was found so far decides how to go on.
                break;
            }
        }
        // Whole lines only: a line cut at the buffer's end waits for the rest.
        for (qsizetype nl = partial_.indexOf('\n'); nl >= 0; nl = partial_.indexOf('\n')) {
            // With "ab\ncd" held, "ab" is queued and "cd" stays in partial_. Trimming also removes
            // a carriage return and any indentation, and blank lines are dropped.
            const QString line = QString::fromUtf8(partial_.constData(), nl).trimmed();
            partial_.remove(0, nl + 1);
            if (!line.isEmpty())
                pending_ << line;
        }
        if (!gotData && !more) {
            eof_ = true;
            // The last line may lack a newline; no more bytes will complete it, so it is handed
            // out as it stands.
            const QString rest = QString::fromUtf8(partial_).trimmed();
            partial_.clear();
            if (!rest.isEmpty())
                pending_ << rest;
        }
    }
    // Blank lines are never queued, so an empty string here means that the output has ended.
    return pending_.isEmpty() ? QString() : pending_.takeFirst();
}

QStringList TIBCustomService::ReadAll() {
    QStringList lines;
    while (!Eof()) {
        const QString line = GetNextLine();
        // The end shows only in a final answer without data, so the last call can come back empty.
        // A service that writes nothing gives an empty list.
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

namespace {

// Service start blocks are built by hand: the builder needs the action first, which is a tag.
class SpbStart {
public:
    explicit SpbStart(unsigned char action) : xpb_(Firebird::IXpbBuilder::SPB_START) {
        guarded([&] { xpb_->insertTag(xpb_.st(), action); });
    }
    void text(unsigned char tag, const QString& value) {
        // The local array keeps the encoded bytes alive while the builder reads them through the
        // pointer.
        const QByteArray v = value.toUtf8();
        guarded([&] { xpb_->insertString(xpb_.st(), tag, v.constData()); });
    }
    void number(unsigned char tag, int value) {
        guarded([&] { xpb_->insertInt(xpb_.st(), tag, value); });
    }
    void flag(unsigned char tag) {
        guarded([&] { xpb_->insertTag(xpb_.st(), tag); });
    }
    void byte(unsigned char tag, unsigned char value) {
        // Goes in as one raw byte, unlike number(), which inserts an integer.
        const unsigned char b = value;
        guarded([&] { xpb_->insertBytes(xpb_.st(), tag, &b, 1); });
    }
    std::vector<unsigned char> bytes() {
        const unsigned char* b = xpb_.buffer();
        // Copied because the buffer belongs to the builder, which goes when this object does.
        return std::vector<unsigned char>(b, b + xpb_.length());
    }

private:
    Xpb xpb_;
};

} // namespace

void TIBBackupService::ServiceStart() {
    // Checked before anything is built or attached, so an incomplete request never reaches a
    // server.
    if (DatabaseName.isEmpty() || BackupFile.isEmpty())
        throwClient(QStringLiteral("Backup needs a database and a backup file"));
    SpbStart spb(isc_action_svc_backup);
    spb.text(isc_spb_dbname, DatabaseName);
    spb.text(isc_spb_bkp_file, BackupFile);
    // The switches are bits of one number, sent as a single options item even when none is set.
    int options = 0;
    if (IgnoreLimbo) options |= isc_spb_bkp_ignore_limbo;
    if (NoGarbageCollection) options |= isc_spb_bkp_no_garbage_collect;
    if (NonTransportable) options |= isc_spb_bkp_non_transportable;
    spb.number(isc_spb_options, options);
    if (Verbose)
        spb.flag(isc_spb_verbose);
    // Returns once the service is started, not when the backup is done; GetNextLine or ReadAll
    // follows it to its end.
    start(spb.bytes());
}

namespace {
// One count for all instances in the process, atomic so that restores started from several threads
// are all counted.
std::atomic<int> restoresStarted{0};
} // namespace

int TIBRestoreService::Started() { return restoresStarted.load(); }

void TIBRestoreService::ServiceStart() {
    if (DatabaseName.isEmpty() || BackupFile.isEmpty())
        throwClient(QStringLiteral("Restore needs a database and a backup file"));
    SpbStart spb(isc_action_svc_restore);
    spb.text(isc_spb_bkp_file, BackupFile);
    spb.text(isc_spb_dbname, DatabaseName);
    int options = 0;
    if (Replace) options |= isc_spb_res_replace;
    if (CreateNewDB) options |= isc_spb_res_create;
    if (DeactivateIndexes) options |= isc_spb_res_deactivate_idx;
    // With neither choice made, the restore creates the database, which fails if the file exists,
    // rather than overwriting it.
    if (!Replace && !CreateNewDB) options |= isc_spb_res_create;
    spb.number(isc_spb_options, options);
    // Zero means not set: the item is left out and the page size recorded in the backup applies.
    if (PageSize > 0)
        spb.number(isc_spb_res_page_size, PageSize);
    if (PageBuffers > 0)
        spb.number(isc_spb_res_buffers, PageBuffers);
    spb.byte(isc_spb_res_access_mode, ReadOnly ? isc_spb_res_am_readonly : isc_spb_res_am_readwrite);
    if (Verbose)
        spb.flag(isc_spb_verbose);
    // Counted before the start, so an attach or start that then fails is included; a request
    // refused above is not.
    ++restoresStarted;
    start(spb.bytes());
}

void TIBValidationService::ServiceStart() {
    if (DatabaseName.isEmpty())
        throwClient(QStringLiteral("Validation needs a database"));
    SpbStart spb(isc_action_svc_repair);
    spb.text(isc_spb_dbname, DatabaseName);
    // The check itself is always requested; the flags below only add to it.
    int options = isc_spb_rpr_validate_db;
    if (ValidateFull) options |= isc_spb_rpr_full;
    if (IgnoreChecksum) options |= isc_spb_rpr_ignore_checksum;
    if (MendDB) options |= isc_spb_rpr_mend_db;
    spb.number(isc_spb_options, options);
    start(spb.bytes());
}

TIBServerProperties::DatabaseInfo TIBServerProperties::FetchDatabaseInfo() {
    DatabaseInfo info;
    const std::vector<unsigned char> r = query({isc_info_svc_svr_db_info});
    const unsigned char* p = r.data();
    const unsigned char* end = r.data() + r.size();
    // The items follow this tag directly, without a total length, up to the end flag. An answer
    // that starts otherwise leaves the defaults: zero counts and no names.
    if (p < end && *p == isc_info_svc_svr_db_info) {
        ++p;
        while (p < end && *p != isc_info_flag_end && *p != isc_info_end) {
            const unsigned char tag = *p++;
            // Counts are four bytes with no length before them, while a name carries a two-byte
            // length and its item repeats, once per database.
            if (tag == isc_spb_num_att)
                info.NoOfAttachments = readInt32(p);
            else if (tag == isc_spb_num_db)
                info.NoOfDatabases = readInt32(p);
            else if (tag == isc_spb_dbname)
                info.DbName << readString(p);
            else
                break;
        }
    }
    return info;
}

QString TIBServerProperties::FetchServerVersion() {
    const std::vector<unsigned char> r = query({isc_info_svc_server_version});
    const unsigned char* p = r.data();
    // Steps over the tag so that readString starts at the length. A different tag gives an empty
    // string; an engine error is raised by query instead.
    if (*p++ != isc_info_svc_server_version)
        return {};
    return readString(p);
}

QString TIBServerProperties::FetchRootDirectory() {
    const std::vector<unsigned char> r = query({isc_info_svc_get_env});
    const unsigned char* p = r.data();
    // Same layout as the version answer: the tag, then one string with its length.
    if (*p++ != isc_info_svc_get_env)
        return {};
    return readString(p);
}

} // namespace platform::ibx
