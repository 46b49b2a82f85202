#pragma once
// The general ledger's lines gathered from one pass over the journal and handed back account by
// account in the ledger's line order. The lines are kept compact (a fixed part and their texts in
// one record); what does not fit the memory budget goes, sorted, to an unnamed private file in
// the temporary folder and is merged back at the end. Nothing is left on disk on any road out.
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ledgerlines {

// One line of one account. The keys are those of the ledger's order: date, settlement flag,
// section code, day number, journal number, side; a null sorts first. The texts are what the
// ledger writes (the counter name already empty where the counter account is missing, the
// description already cut). `Source` 0 is a line of the account itself, 1 a line taken for its
// tax part, which follows the account's own line on equal keys; `Seq` keeps the journal's order
// for the rest. The texts other than the code are kept as given (UTF-8, or already encoded for
// the file); none may be longer than 1,024 bytes.
struct Line {
    std::uint32_t Account = 0;
    std::uint32_t Seq = 0;
    std::int32_t Day = 0, Kessan = 0, SDayNum = 0, SwkNo = 0, Taishaku = 0;
    std::int32_t DNum = 0;
    std::int64_t Amount = 0; // the signed amount, Currency's raw value
    std::uint8_t Nulls = 0;  // NullDay ... NullTaishaku
    std::uint8_t Source = 0;
    std::string_view SCode, HName, RKName, RHName, TekText;

    enum : std::uint8_t {
        NullDay = 1,
        NullKessan = 2,
        NullSCode = 4,
        NullSDayNum = 8,
        NullSwkNo = 16,
        NullTaishaku = 32,
    };
};

// Negative, zero or positive as `a` comes before, together with or after `b`.
int compare(const Line& a, const Line& b);

class Sorter {
public:
    // `folder` takes the spill file when the lines outgrow `budget` bytes: each time they fill it,
    // they are sorted and written there as one run before the next line is added, so that the
    // memory kept stays within the budget.
    Sorter(QString folder, std::size_t budget);
    ~Sorter();
    Sorter(const Sorter&) = delete;
    Sorter& operator=(const Sorter&) = delete;

    // Keeps a copy of the line (texts included). May spill; a failure raises EFileError.
    void add(const Line& line);

    // After the last add: the lines in order (by account, then the line order). `line` is valid
    // until the next call. False at the end.
    bool next(Line& line);

    // Whether anything went to disk (for the tests).
    bool spilled() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ledgerlines
