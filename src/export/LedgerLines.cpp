#include "export/LedgerLines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "core/uAccFunction2.h"
#include "export/XMLSaveDoc.h"

namespace ledgerlines {

namespace {

// A line as kept: this fixed part, then its texts one after the other, the whole padded to 8
// bytes so that the next record's fixed part is aligned, in memory and in a buffer read back.
struct Head {
    std::uint32_t account, seq;
    std::int32_t day, kessan, sdaynum, swkno, taishaku, dnum;
    std::int64_t amount;
    std::uint32_t size; // the whole record
    std::uint16_t len[5];
    std::uint8_t nulls, source;
};
static_assert(sizeof(Head) % 8 == 0);

// The longest record: the texts are at most 10 (code), three times 100 (names) and 60 (the cut
// description) characters of up to 4 bytes.
constexpr std::size_t MaxRecord = sizeof(Head) + 4 * (10 + 3 * 100 + 60) + 8;
constexpr std::size_t ReadBuffer = std::size_t(1) << 20;

std::size_t recordSize(const Line& l) {
    const std::size_t n =
        sizeof(Head) + l.SCode.size() + l.HName.size() + l.RKName.size() + l.RHName.size() + l.TekText.size();
    return (n + 7) & ~std::size_t(7);
}

void store(const Line& l, unsigned char* at, std::size_t size) {
    Head h{};
    h.account = l.Account;
    h.seq = l.Seq;
    h.day = l.Day;
    h.kessan = l.Kessan;
    h.sdaynum = l.SDayNum;
    h.swkno = l.SwkNo;
    h.taishaku = l.Taishaku;
    h.dnum = l.DNum;
    h.amount = l.Amount;
    h.size = std::uint32_t(size);
    h.nulls = l.Nulls;
    h.source = l.Source;
    unsigned char* p = at + sizeof(Head);
    int i = 0;
    for (const std::string_view s : {l.SCode, l.HName, l.RKName, l.RHName, l.TekText}) {
        h.len[i++] = std::uint16_t(s.size());
        if (!s.empty())
            std::memcpy(p, s.data(), s.size());
        p += s.size();
    }
    std::memcpy(at, &h, sizeof h);
}

void load(const unsigned char* at, Line& l) {
    const Head& h = *reinterpret_cast<const Head*>(at);
    l.Account = h.account;
    l.Seq = h.seq;
    l.Day = h.day;
    l.Kessan = h.kessan;
    l.SDayNum = h.sdaynum;
    l.SwkNo = h.swkno;
    l.Taishaku = h.taishaku;
    l.DNum = h.dnum;
    l.Amount = h.amount;
    l.Nulls = h.nulls;
    l.Source = h.source;
    const char* p = reinterpret_cast<const char*>(at + sizeof(Head));
    std::string_view* texts[] = {&l.SCode, &l.HName, &l.RKName, &l.RHName, &l.TekText};
    for (int i = 0; i < 5; ++i) {
        *texts[i] = std::string_view(p, h.len[i]);
        p += h.len[i];
    }
}

int compareInt(const Line& a, const Line& b, std::uint8_t flag, std::int32_t x, std::int32_t y) {
    const bool an = a.Nulls & flag, bn = b.Nulls & flag;
    if (an || bn)
        return int(bn) - int(an);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Codes compare as the journal's index orders them: bytes, without trailing blanks.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

int compare(const Line& a, const Line& b) {
    if (a.Account != b.Account)
        return a.Account < b.Account ? -1 : 1;
    if (const int c = compareInt(a, b, Line::NullDay, a.Day, b.Day))
        return c;
    if (const int c = compareInt(a, b, Line::NullKessan, a.Kessan, b.Kessan))
        return c;
    {
        const bool an = a.Nulls & Line::NullSCode, bn = b.Nulls & Line::NullSCode;
        if (an || bn) {
            if (const int c = int(bn) - int(an))
                return c;
        } else if (const int c = trimmed(a.SCode).compare(trimmed(b.SCode))) {
            return c < 0 ? -1 : 1;
        }
    }
    if (const int c = compareInt(a, b, Line::NullSDayNum, a.SDayNum, b.SDayNum))
        return c;
    if (const int c = compareInt(a, b, Line::NullSwkNo, a.SwkNo, b.SwkNo))
        return c;
    if (const int c = compareInt(a, b, Line::NullTaishaku, a.Taishaku, b.Taishaku))
        return c;
    if (a.Source != b.Source)
        return a.Source < b.Source ? -1 : 1;
    return a.Seq < b.Seq ? -1 : a.Seq > b.Seq ? 1 : 0;
}

struct Sorter::Impl {
    QString folder;
    std::size_t capacity;
    std::unique_ptr<unsigned char[]> arena;
    std::size_t used = 0;
    // The records in the arena, sorted before use. Account and date lead the order and settle
    // most comparisons, so they ride along with the offset and the record is read only on a tie.
    struct Entry {
        std::uint64_t key;
        std::uint32_t offset;
    };
    std::vector<Entry> offsets;
    int fd = -1;
    off_t fileEnd = 0;
    std::vector<std::pair<off_t, off_t>> runs; // each spilled run's bytes in the file

    // The merge: one source per run and one for the arena, each with its current line.
    struct Source {
        off_t at = 0, end = 0;        // a run: what is left of it in the file
        std::size_t next = 0;         // the arena: the next record
        std::unique_ptr<unsigned char[]> buffer;
        std::size_t pos = 0, filled = 0;
        Line line;
    };
    std::vector<Source> sources;
    std::vector<std::size_t> heap; // sources with a line, the first line on top
    std::size_t last = SIZE_MAX;   // the source whose line was handed out last
    bool finished = false;

    ~Impl() {
        if (fd >= 0)
            ::close(fd);
    }

    void sortArena() {
        // By account and date first, keeping the journal's order within them; the journal is
        // mostly written in date order, so a group of one account and date is mostly in order
        // already and is only checked, reading its records front to back.
        std::stable_sort(offsets.begin(), offsets.end(),
                         [](const Entry& x, const Entry& y) { return x.key < y.key; });
        Line a, b;
        const auto less = [&](const Entry& x, const Entry& y) {
            load(arena.get() + x.offset, a);
            load(arena.get() + y.offset, b);
            return compare(a, b) < 0;
        };
        for (auto group = offsets.begin(); group != offsets.end();) {
            const auto end = std::find_if(group, offsets.end(), [&](const Entry& e) { return e.key != group->key; });
            if (end - group > 1 && !std::is_sorted(group, end, less))
                std::sort(group, end, less);
            group = end;
        }
    }

    void writeAll(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::pwrite(fd, data, size, fileEnd);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw spillWriteError(folder, errno);
            }
            data += n;
            size -= std::size_t(n);
            fileEnd += n;
        }
    }

    void spill() {
        sortArena();
        if (fd < 0)
            fd = createSpillFile(folder);
        const off_t begin = fileEnd;
        std::vector<unsigned char> out;
        out.reserve(ReadBuffer + MaxRecord);
        for (const Entry& e : offsets) {
            const unsigned char* r = arena.get() + e.offset;
            const std::uint32_t size = reinterpret_cast<const Head*>(r)->size;
            out.insert(out.end(), r, r + size);
            if (out.size() >= ReadBuffer) {
                writeAll(out.data(), out.size());
                out.clear();
            }
        }
        writeAll(out.data(), out.size());
        runs.emplace_back(begin, fileEnd);
        offsets.clear();
        used = 0;
    }

    // The source's next line into its `line`; false at its end.
    bool advance(std::size_t i) {
        Source& s = sources[i];
        if (!s.buffer) {
            if (s.next >= offsets.size())
                return false;
            load(arena.get() + offsets[s.next++].offset, s.line);
            return true;
        }
        if (s.filled - s.pos < MaxRecord && s.at < s.end) {
            std::memmove(s.buffer.get(), s.buffer.get() + s.pos, s.filled - s.pos);
            s.filled -= s.pos;
            s.pos = 0;
            while (s.filled < ReadBuffer && s.at < s.end) {
                const std::size_t want = std::min<std::size_t>(ReadBuffer - s.filled, std::size_t(s.end - s.at));
                const ssize_t n = ::pread(fd, s.buffer.get() + s.filled, want, s.at);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw spillReadError(folder, n < 0 ? errno : EIO);
                s.filled += std::size_t(n);
                s.at += n;
            }
        }
        if (s.pos >= s.filled)
            return false;
        load(s.buffer.get() + s.pos, s.line);
        s.pos += reinterpret_cast<const Head*>(s.buffer.get() + s.pos)->size;
        return true;
    }

    bool later(std::size_t x, std::size_t y) const { return compare(sources[x].line, sources[y].line) > 0; }

    void finish() {
        finished = true;
        sortArena();
        sources.resize(runs.size() + 1);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            sources[i].at = runs[i].first;
            sources[i].end = runs[i].second;
            sources[i].buffer.reset(new unsigned char[ReadBuffer]);
        }
        const auto order = [this](std::size_t x, std::size_t y) { return later(x, y); };
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (advance(i)) {
                heap.push_back(i);
                std::push_heap(heap.begin(), heap.end(), order);
            }
    }
};

Sorter::Sorter(QString folder, std::size_t budget) : d(std::make_unique<Impl>()) {
    d->folder = std::move(folder);
    d->capacity = std::max(budget, 2 * MaxRecord);
}

Sorter::~Sorter() = default;

void Sorter::add(const Line& line) {
    const std::size_t size = recordSize(line);
    // The entries count against the budget too.
    if (d->used + size + sizeof(Impl::Entry) * (d->offsets.size() + 1) > d->capacity && !d->offsets.empty())
        d->spill();
    if (!d->arena) {
        d->arena.reset(new unsigned char[d->capacity]);
        d->offsets.reserve(d->capacity / (sizeof(Head) + sizeof(Impl::Entry)) + 1);
    }
    store(line, d->arena.get() + d->used, size);
    // A null date first, then the dates in order.
    const std::uint64_t day =
        line.Nulls & Line::NullDay ? 0 : std::uint64_t(std::int64_t(line.Day) + 0x80000000LL) + 1;
    d->offsets.push_back({std::uint64_t(line.Account) << 33 | day, std::uint32_t(d->used)});
    d->used += size;
}

bool Sorter::next(Line& line) {
    if (!d->finished)
        d->finish();
    const auto order = [this](std::size_t x, std::size_t y) { return d->later(x, y); };
    if (d->last != SIZE_MAX && d->advance(d->last)) {
        d->heap.push_back(d->last);
        std::push_heap(d->heap.begin(), d->heap.end(), order);
    }
    d->last = SIZE_MAX;
    if (d->heap.empty())
        return false;
    std::pop_heap(d->heap.begin(), d->heap.end(), order);
    d->last = d->heap.back();
    d->heap.pop_back();
    line = d->sources[d->last].line;
    return true;
}

bool Sorter::spilled() const { return !d->runs.empty(); }

} // namespace ledgerlines
