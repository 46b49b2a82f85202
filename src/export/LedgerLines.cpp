#include "export/LedgerLines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/uAccFunction2.h"
#include "export/XMLSaveDoc.h"

namespace ledgerlines_detail {
// The spill's writes; a test puts a full disk in its place.
ssize_t (*pwriteCall)(int, const void*, size_t, off_t) = ::pwrite;
} // namespace ledgerlines_detail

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

// The longest text: a name of 100 characters, each written as a character reference of 9 bytes
// (the section code and the cut description are shorter); and the longest record.
constexpr std::size_t MaxText = 1024;
constexpr std::size_t MaxRecord = sizeof(Head) + 5 * MaxText + 8;
constexpr std::size_t ReadBuffer = std::size_t(1) << 20;
constexpr std::size_t PrefetchAhead = 8;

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

// The part of the order after account and date that fits 64 bits: the settlement flag, the
// section code's rank, the day number and the journal number, in that order. A smaller key is an
// earlier line; equal keys leave the order to compare().
constexpr int KessanBits = 3, SectionBits = 17, SDayNumBits = 22, SwkNoBits = 22;
constexpr int SDayNumShift = SwkNoBits, SectionShift = SDayNumShift + SDayNumBits,
              KessanShift = SectionShift + SectionBits;
static_assert(KessanShift + KessanBits == 64);

// A field's code: 0 for a null, then the values in order. A value the field cannot tell from its
// neighbours (a negative one, or one past the field's room) has the code 1 or the field's top,
// and the fields after it stay out of the key.
std::uint64_t fieldCode(bool null, std::int64_t v, int bits) {
    const std::int64_t top = (std::int64_t(1) << bits) - 1;
    return null ? 0 : v < 0 ? 1 : v > top - 3 ? std::uint64_t(top) : std::uint64_t(v) + 2;
}
bool lossy(std::uint64_t code, int bits) { return code == 1 || code == (std::uint64_t(1) << bits) - 1; }

// The key without the section code's rank, which is known only when the arena is sorted.
std::uint64_t partKey(const Line& l) {
    const std::uint64_t kessan = fieldCode(l.Nulls & Line::NullKessan, l.Kessan, KessanBits);
    if (lossy(kessan, KessanBits))
        return kessan << KessanShift;
    const std::uint64_t day = fieldCode(l.Nulls & Line::NullSDayNum, l.SDayNum, SDayNumBits);
    const std::uint64_t number =
        lossy(day, SDayNumBits) ? 0 : fieldCode(l.Nulls & Line::NullSwkNo, l.SwkNo, SwkNoBits);
    return kessan << KessanShift | day << SDayNumShift | number;
}

// The whole key: `part` with the section's rank plus one (0 for a null) put in.
std::uint64_t restKey(std::uint64_t part, std::uint64_t section) {
    if (lossy(part >> KessanShift, KessanBits))
        return part;
    const std::uint64_t top = (std::uint64_t(1) << SectionBits) - 1;
    if (section >= top)
        return (part >> KessanShift) << KessanShift | top << SectionShift;
    return part | section << SectionShift;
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

    // Lines kept in memory: their records one after the other, and the entries that sort them.
    struct Arena {
        std::unique_ptr<unsigned char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
        // The records, sorted before use. The keys ride along with the offset, so that a record
        // is read only on a tie: `key` holds the account and the date, `rest` a prefix of the
        // order after them (restKey) once the section codes are ranked.
        struct Entry {
            std::uint64_t key;
            std::uint64_t rest;
            std::uint32_t offset;
            std::uint32_t section; // the section code's number in `sections`; NoSection for a null
        };
        static constexpr std::uint32_t NoSection = UINT32_MAX;
        std::vector<Entry> offsets;
        // The distinct section codes (trimmed) of the arena's lines, numbered as they come; the
        // last one looked up is remembered, as lines of one section mostly follow each other.
        std::deque<std::string> sections; // a deque never moves what it holds
        std::unordered_map<std::string_view, std::uint32_t> sectionIndex;
        std::uint32_t lastSection = NoSection;

        explicit Arena(std::size_t size) : capacity(size) {}

        // Empty again for the next lines, keeping its memory: memory touched for the first time
        // costs more than the copies into it, and a spill would otherwise pay for all of it anew.
        void clear() {
            used = 0;
            offsets.clear();
        }

        bool fits(std::size_t size) const {
            // The entries count against the room too.
            return offsets.empty() || used + size + sizeof(Entry) * (offsets.size() + 1) <= capacity;
        }

        void add(const Line& line, std::size_t size) {
            if (!data) {
                data.reset(new unsigned char[capacity]);
                offsets.reserve(capacity / (sizeof(Head) + sizeof(Entry)) + 1);
            }
            store(line, data.get() + used, size);
            // A null date first, then the dates in order.
            const std::uint64_t day =
                line.Nulls & Line::NullDay ? 0 : std::uint64_t(std::int64_t(line.Day) + 0x80000000LL) + 1;
            offsets.push_back({std::uint64_t(line.Account) << 33 | day, partKey(line), std::uint32_t(used),
                               sectionOf(line)});
            used += size;
        }

        std::uint32_t sectionOf(const Line& l) {
            if (l.Nulls & Line::NullSCode)
                return NoSection;
            const std::string_view code = trimmed(l.SCode);
            if (lastSection != NoSection && sections[lastSection] == code)
                return lastSection;
            const auto it = sectionIndex.find(code);
            if (it != sectionIndex.end())
                return lastSection = it->second;
            // The index keeps views of the strings, which never move once made.
            sections.emplace_back(code);
            lastSection = std::uint32_t(sections.size() - 1);
            sectionIndex.emplace(sections.back(), lastSection);
            return lastSection;
        }

        void sort() {
            // The section codes' ranks in the order's byte order, a null first.
            std::vector<std::uint32_t> byCode(sections.size()), rank(sections.size());
            for (std::uint32_t i = 0; i < byCode.size(); ++i)
                byCode[i] = i;
            std::sort(byCode.begin(), byCode.end(),
                      [&](std::uint32_t x, std::uint32_t y) { return sections[x] < sections[y]; });
            for (std::uint32_t r = 0; r < byCode.size(); ++r)
                rank[byCode[r]] = r;
            for (Entry& e : offsets)
                e.rest = restKey(e.rest, e.section == NoSection ? 0 : std::uint64_t(rank[e.section]) + 1);
            std::sort(offsets.begin(), offsets.end(), [](const Entry& x, const Entry& y) {
                return x.key != y.key ? x.key < y.key : x.rest < y.rest;
            });
            // Lines the keys do not tell apart are put in order reading their records.
            Line a, b;
            const auto less = [&](const Entry& x, const Entry& y) {
                load(data.get() + x.offset, a);
                load(data.get() + y.offset, b);
                return compare(a, b) < 0;
            };
            for (auto group = offsets.begin(); group != offsets.end();) {
                const auto end = std::find_if(group + 1, offsets.end(), [&](const Entry& e) {
                    return e.key != group->key || e.rest != group->rest;
                });
                if (end - group > 1)
                    std::sort(group, end, less);
                group = end;
            }
            sections.clear();
            sectionIndex.clear();
            lastSection = NoSection;
        }

        // Asks for the record of entry `i` to be brought near.
        void prefetch(std::size_t i) const {
            if (i >= offsets.size())
                return;
            const unsigned char* at = data.get() + offsets[i].offset;
            __builtin_prefetch(at);
            __builtin_prefetch(at + 64);
            __builtin_prefetch(at + 128);
        }
    };
    using Entry = Arena::Entry;

    // The arena lines are added to. Once the lines outgrow it, it is sorted and written to the
    // spill file as one run, and the lines go on into it, emptied.
    Arena filling;
    std::vector<unsigned char> spillBuffer; // a run's records on their way to the file
    std::size_t spills = 0;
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
    // A spill or the merge failed: the lines are incomplete and the entries may no longer match
    // the section table, so the sorter takes and gives nothing more.
    std::exception_ptr broken;

    explicit Impl(std::size_t budget) : filling(budget) {}

    void check() const {
        if (broken)
            std::rethrow_exception(broken);
    }

    // Sorter::next's work.
    bool take(Line& line);

    ~Impl() {
        if (fd >= 0)
            ::close(fd);
    }

    void writeAll(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ledgerlines_detail::pwriteCall(fd, data, size, fileEnd);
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

    // Sorts the arena and writes it to the spill file as one more run; empties it.
    void spillArena(Arena& a) {
        a.sort();
        if (fd < 0)
            fd = createSpillFile(folder);
        const off_t begin = fileEnd;
        std::vector<unsigned char>& out = spillBuffer;
        out.clear();
        out.reserve(ReadBuffer + MaxRecord);
        for (const Entry& e : a.offsets) {
            const unsigned char* r = a.data.get() + e.offset;
            const std::uint32_t size = reinterpret_cast<const Head*>(r)->size;
            out.insert(out.end(), r, r + size);
            if (out.size() >= ReadBuffer) {
                writeAll(out.data(), out.size());
                out.clear();
            }
        }
        writeAll(out.data(), out.size());
        runs.emplace_back(begin, fileEnd);
        a.clear();
    }

    // The full arena goes to the spill file; the lines go on into it again.
    void spill() {
        try {
            ++spills;
            spillArena(filling);
        } catch (...) {
            if (!broken)
                broken = std::current_exception();
            throw;
        }
    }

    // The source's next line into its `line`; false at its end.
    bool advance(std::size_t i) {
        Source& s = sources[i];
        if (!s.buffer) {
            if (s.next >= filling.offsets.size())
                return false;
            // The records are read in the order's sequence, all over the arena: the ones a few
            // lines ahead are asked for now, so that their reading from memory overlaps.
            filling.prefetch(s.next + PrefetchAhead);
            load(filling.data.get() + filling.offsets[s.next++].offset, s.line);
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
        spillBuffer = {};
        filling.sort();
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

Sorter::Sorter(QString folder, std::size_t budget)
    : d(std::make_unique<Impl>(std::max(budget, 2 * MaxRecord))) {
    d->folder = std::move(folder);
}

Sorter::~Sorter() = default;

void Sorter::add(const Line& line) {
    d->check();
    for (const std::string_view t : {line.SCode, line.HName, line.RKName, line.RHName, line.TekText})
        if (t.size() > MaxText)
            throw std::length_error("総勘定元帳の明細の文字列が、項目の長さを超えています。");
    const std::size_t size = recordSize(line);
    if (!d->filling.fits(size))
        d->spill();
    d->filling.add(line, size);
}

bool Sorter::next(Line& line) {
    d->check();
    try {
        return d->take(line);
    } catch (...) {
        d->broken = std::current_exception();
        throw;
    }
}

bool Sorter::Impl::take(Line& line) {
    if (!finished)
        finish();
    const auto order = [this](std::size_t x, std::size_t y) { return later(x, y); };
    if (last != SIZE_MAX && advance(last)) {
        heap.push_back(last);
        std::push_heap(heap.begin(), heap.end(), order);
    }
    last = SIZE_MAX;
    if (heap.empty())
        return false;
    std::pop_heap(heap.begin(), heap.end(), order);
    last = heap.back();
    heap.pop_back();
    line = sources[last].line;
    return true;
}

bool Sorter::spilled() const { return d->spills > 0; }

} // namespace ledgerlines
