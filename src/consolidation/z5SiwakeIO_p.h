#pragma once
// What the writer's units share: the transaction convention of its operations and the trimming of
// codes.
#include <optional>
#include <type_traits>

#include "consolidation/z5SiwakeIO.h"
#include "core/uAccFunction.h"
#include "platform/ibx/ibx.h"

// Trimmed of blanks and control characters at both ends, as codes are compared.
inline QString trimSiwakeCode(const QString& S) {
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 0x20) ++b;
    while (e > b && S[e - 1].unicode() <= 0x20) --e;
    return S.mid(b, e - b);
}

template <class F>
auto TSiwakeWrite::Operation(const char* AName, bool AHandler, F&& ABody) -> decltype(ABody()) {
    // The flag covers this operation only: the lookups it makes on the way run inside it.
    const bool own = TransStart;
    TransStart = false;
    try {
        // With the flag the operation is its own unit of work, but only when no transaction is
        // active: a caller's transaction (an import, a consolidation run) is never ended here.
        std::optional<platform::ibx::TransactionScope> scope;
        if (own && FIBTransaction) scope.emplace(*FIBTransaction);
        if constexpr (std::is_void_v<decltype(ABody())>) {
            ABody();
            EndOperation(scope);
        } else {
            auto result = ABody();
            EndOperation(scope);
            return result;
        }
    } catch (const platform::ibx::EIBError& e) {
        if (AHandler)
            HandleDbError(e, QStringLiteral("TSiwakeWrite.") + QLatin1String(AName), QString(), true);
        CloseQuietly();
        throw;
    } catch (...) {
        CloseQuietly();
        throw;
    }
}
