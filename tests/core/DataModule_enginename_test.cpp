// What the engine and the backup service open is the data set's own database or nothing. A second
// program that flips the data set's folder to a link into another company's folder, and makes
// there every fresh name the program makes in the data set's folder (a folder as a folder, a file
// as a hard link of the other company's database), never gets that database opened by an attach,
// a save or a restore; and where no private name can be made for the engine, a way that others may
// change is refused before anything is opened.
#include "DataModule_backup_fixture.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ibx/pinned_database.h"

using namespace dmtest;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The data set's folder `folder` exchanged, every 0 to 2 ms, with a link to `twin`; every name
// made in `folder` (and in the folders made there) made in `twin` as well, at once; every open of
// `database` (the other company's, through any of its names) counted. Stops, and puts the folder
// back in its place, when it goes.
class FlippedTwin {
public:
    FlippedTwin(const QString& folder, const QString& twin, const QString& database, unsigned seed)
        : folder_(native(folder)), link_(native(folder + QStringLiteral(".flip"))), random_(seed) {
        notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        held_ = ::open(folder_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        opens_ = ::inotify_add_watch(notify_, native(database).constData(), IN_OPEN);
        EXPECT_TRUE(notify_ >= 0 && wake_ >= 0 && held_ >= 0 && opens_ >= 0);
        EXPECT_EQ(::symlink(native(twin).constData(), link_.constData()), 0);
        database_ = native(database);
        watch("/proc/self/fd/" + QByteArray::number(held_), native(twin));
        thread_ = std::thread([this] { run(); });
    }
    ~FlippedTwin() {
        stop_ = true;
        ::eventfd_write(wake_, 1);
        thread_.join();
        if (flipped_) exchange();
        ::unlink(link_.constData());
        for (int fd : {notify_, wake_, held_})
            if (fd >= 0) ::close(fd);
    }
    FlippedTwin(const FlippedTwin&) = delete;
    FlippedTwin& operator=(const FlippedTwin&) = delete;

    int opensOfOther() const { return opened_; }
    int flips() const { return flips_; }

private:
    // Follows the folder `path` (a real folder, reached through the held descriptor) into `twin`;
    // what was made there before the watch took hold is made in the twin too.
    void watch(const QByteArray& path, const QByteArray& twin) {
        const int wd = ::inotify_add_watch(notify_, path.constData(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (wd < 0) return;
        twins_[wd] = {path, twin};
        DIR* dir = ::opendir(path.constData());
        if (!dir) return;
        while (const dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..") mirror(path, twin, name, e->d_type == DT_DIR);
        }
        ::closedir(dir);
    }
    void mirror(const QByteArray& path, const QByteArray& twin, const QByteArray& name, bool folder) {
        const QByteArray there = twin + '/' + name;
        if (!folder) {
            ::link(database_.constData(), there.constData());
            return;
        }
        ::mkdir(there.constData(), 0700);
        watch(path + '/' + name, there);
    }
    void exchange() {
        if (::renameat2(AT_FDCWD, folder_.constData(), AT_FDCWD, link_.constData(), RENAME_EXCHANGE) == 0) {
            flipped_ = !flipped_;
            ++flips_;
        }
    }
    void run() {
        pollfd fds[2] = {{notify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        alignas(inotify_event) char buffer[16384];
        while (!stop_) {
            const int ready = ::poll(fds, 2, int(random_() % 3));
            if (ready == 0) {
                exchange();
                continue;
            }
            if (!(fds[0].revents & POLLIN)) continue;
            const ssize_t n = ::read(notify_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (e->wd == opens_) {
                    ++opened_;
                    continue;
                }
                const auto found = twins_.find(e->wd);
                if (found != twins_.end() && e->len > 0)
                    mirror(found->second.first, found->second.second, QByteArray(e->name), e->mask & IN_ISDIR);
            }
        }
    }

    QByteArray folder_, link_, database_;
    std::mt19937 random_;
    int notify_ = -1, wake_ = -1, held_ = -1, opens_ = -1;
    std::map<int, std::pair<QByteArray, QByteArray>> twins_;
    bool flipped_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0}, flips_{0};
    std::thread thread_;
};

class EngineNameTest : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        other = companyWithRows(QStringLiteral("outside/0009"), 7);
        execOn(other + kDb, QStringLiteral("UPDATE TAXMST SET TAX_GNAM = 'OTHERMARK'"));
        writeFile(other + QStringLiteral("/vmacc2.ini"), "[DATA]\r\nSHOUGOU=other\r\n");
        own = companyWithRows(QStringLiteral("DATA/0001"), 2);
        execOn(own + kDb, QStringLiteral("UPDATE TAXMST SET TAX_GNAM = 'OWNMARK'"));
        ownRows = rowsOf(own + kDb);
        otherDatabase = readFile(other + kDb);
        backup = folder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");
        ASSERT_TRUE(dm->BackupFDB(3, QString(), own + kDb, backup, true)) << messages.lastText().toStdString();
    }

    // The commands, each answering whether it reported success.
    struct Command {
        const char* name;
        std::function<bool()> run;
        // What a success must have produced.
        std::function<void()> check;
    };
    std::vector<Command> commands() {
        const QString saved = tmp.file(QStringLiteral("saved.fbk"));
        return {
            {"attach",
             [this] {
                 const bool attached = dm->fnAccDatConnected(QString(), own, false);
                 dm->fnAccDatDisConnected(own, false, false, false);
                 return attached;
             },
             [] {}},
            {"save",
             [this, saved] {
                 QFile::remove(saved);
                 return dm->BackupFDB(3, QString(), own + kDb, saved, false);
             },
             [saved] {
                 const QByteArray written = readFile(saved);
                 EXPECT_TRUE(written.contains("OWNMARK"));
                 EXPECT_FALSE(written.contains("OTHERMARK"));
             }},
            {"restore", [this] { return dm->RestoreFDB(3, QString(), own + kDb, backup, true); },
             [this] { EXPECT_EQ(rowsOf(own + kDb), ownRows); }},
        };
    }

    QString own, other, backup, ownRows;
    QByteArray otherDatabase;
};

TEST_F(EngineNameTest, AFlippedFolderWhoseTwinFollowsEveryFreshNameNeverGetsTheOtherDatabaseOpened) {
    const unsigned seed = qEnvironmentVariableIsSet("OVREN_TWIN_SEED") ? unsigned(qEnvironmentVariableIntValue("OVREN_TWIN_SEED"))
                                                                       : std::random_device{}();
    const int runs = qEnvironmentVariableIntValue("OVREN_TWIN_RUNS") > 0 ? qEnvironmentVariableIntValue("OVREN_TWIN_RUNS") : 6;
    std::cout << "seed " << seed << ", " << runs << " runs per command\n";
    std::mt19937 random(seed);
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        // Undisturbed, the command does its work.
        ASSERT_TRUE(c.run()) << messages.lastText().toStdString();
        c.check();
        int done = 0, flips = 0;
        for (int run = 0; run < runs; ++run) {
            bool succeeded = false;
            int opens = 0;
            {
                const FlippedTwin twin(own, other, other + kDb, random());
                succeeded = c.run();
                opens = twin.opensOfOther();
                flips += twin.flips();
            }
            EXPECT_EQ(opens, 0) << "run " << run << ": the other company's database was opened";
            EXPECT_EQ(readFile(other + kDb), otherDatabase) << "run " << run;
            EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
            if (succeeded) {
                ++done;
                c.check();
            }
            EXPECT_EQ(rowsOf(own + kDb), ownRows) << "run " << run;
        }
        std::cout << c.name << ": " << done << " of " << runs << " done under " << flips << " flips\n";
        EXPECT_GT(flips, runs);
    }
}

// Makes the engine's private hard link fail while it lives, as on a file system without them.
struct NoHardLinks {
    NoHardLinks() { platform::ibx::PrivateEngineName::setHardLinksRefusedForTests(true); }
    ~NoHardLinks() { platform::ibx::PrivateEngineName::setHardLinksRefusedForTests(false); }
};

TEST_F(EngineNameTest, WithoutHardLinksAWayOthersMayChangeIsRefusedBeforeAnythingOpensAndASafeOneWorks) {
    const NoHardLinks noLinks;
    const QString above = QFileInfo(own).path();
    const auto entries = [this] {
        return QDir(own).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    for (const mode_t mode : {mode_t(0777), mode_t(0755)}) {
        const bool safe = mode == 0755;
        SCOPED_TRACE(safe ? "a safe way" : "a folder on the way writable by all");
        ASSERT_EQ(::chmod(native(above).constData(), mode), 0);
        for (const Command& c : commands()) {
            if (!safe && QLatin1String(c.name) == QLatin1String("restore")) continue; // it needs no link
            SCOPED_TRACE(c.name);
            messages.boxes.clear();
            EXPECT_EQ(c.run(), safe) << messages.lastText().toStdString();
            if (safe) c.check();
            else EXPECT_TRUE(messages.lastText().contains(platform::ibx::unsafeWayText(own + kDb).section('\n', 0, 0)) &&
                             messages.lastText().contains(own + kDb))
                     << messages.lastText().toStdString();
            EXPECT_EQ(entries(), QStringList{QStringLiteral("vmacc2.fdb")});
            EXPECT_EQ(rowsOf(own + kDb), ownRows);
        }
    }
}

} // namespace
