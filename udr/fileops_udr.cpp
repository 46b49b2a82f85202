// The engine's side of the definition database's file procedures. Each procedure answers one row;
// the work itself is in fileops.cpp.
//
//   FILEOPERATION (MODE, FILEPATH1, FILEPATH2) returns (WBOOL)
//   DIRECTORYTEST (MODE, FILEPATH1) returns (WBOOL)
//   LONGTOSHORTFILENAME (LONGNAME) returns (SHORTNAME)
//
// Texts are UTF-8, as the paths of this file system are.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper

#include <ibase.h>
#include <iberror.h>

#include <firebird/UdrCppEngine.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "fileops.h"

namespace {

namespace fs = std::filesystem;

// The engine's number of the UTF8 character set.
constexpr unsigned CharsetUtf8 = 4;
constexpr unsigned ModeChars = 32;
constexpr unsigned PathChars = 1024;

template <unsigned N>
std::string text(const Firebird::FbVarChar<N>& value, FB_BOOLEAN isNull) {
    return isNull ? std::string() : std::string(value.str, value.length);
}

// Valid UTF-8 of at most maxChars characters (a name read from the disk need not be).
bool fitsUtf8(const std::string& s, unsigned maxChars) {
    unsigned chars = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
        if (++chars > maxChars)
            return false;
    }
    return true;
}

fs::path pluginFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&pluginFolder), &info) && info.dli_fname)
        return fs::path(info.dli_fname).parent_path();
    return {};
}

[[noreturn]] void raise(Firebird::ThrowStatusWrapper* status, const std::string& message) {
    const std::string full = "ovren_fileops: " + message;
    const ISC_STATUS vector[] = {isc_arg_gds, isc_random, isc_arg_string,
                                 static_cast<ISC_STATUS>(reinterpret_cast<std::intptr_t>(full.c_str())),
                                 isc_arg_end};
    throw Firebird::FbException(status, vector);
}

// A missing configuration is an error the administrator has to see, not a quiet "no".
fs::path requireRoot(Firebird::ThrowStatusWrapper* status) {
    std::string error;
    auto root = ovren::fileops::configuredRoot(pluginFolder(), error);
    if (!root)
        raise(status, error);
    return *root;
}

// Only the engine's own exceptions may leave a procedure.
template <typename Work>
void guarded(Firebird::ThrowStatusWrapper* status, Work&& work) {
    try {
        work();
    } catch (const Firebird::FbException&) {
        throw;
    } catch (const std::exception& e) {
        raise(status, e.what());
    } catch (...) {
        raise(status, "unexpected failure");
    }
}

} // namespace

FB_UDR_BEGIN_PROCEDURE(fileoperation)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(ModeChars * 4, CharsetUtf8), mode)
        (FB_INTL_VARCHAR(PathChars * 4, CharsetUtf8), filepath1)
        (FB_INTL_VARCHAR(PathChars * 4, CharsetUtf8), filepath2)
    );

    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->wboolNull = FB_FALSE;
        out->wbool = 0;
        guarded(status, [&] {
            const std::string mode = text(in->mode, in->modeNull);
            if (!ovren::fileops::isFileMode(mode))
                return;
            const fs::path root = requireRoot(status);
            out->wbool = ovren::fileops::fileOperation(mode, text(in->filepath1, in->filepath1Null),
                                                       text(in->filepath2, in->filepath2Null), root);
        });
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return !std::exchange(fetched, true);
    }

    bool fetched = false;
FB_UDR_END_PROCEDURE

FB_UDR_BEGIN_PROCEDURE(directorytest)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(ModeChars * 4, CharsetUtf8), mode)
        (FB_INTL_VARCHAR(PathChars * 4, CharsetUtf8), filepath1)
    );

    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->wboolNull = FB_FALSE;
        out->wbool = 0;
        guarded(status, [&] {
            const std::string mode = text(in->mode, in->modeNull);
            if (!ovren::fileops::isDirectoryMode(mode))
                return;
            const fs::path root = requireRoot(status);
            out->wbool = ovren::fileops::directoryTest(mode, text(in->filepath1, in->filepath1Null), root);
        });
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return !std::exchange(fetched, true);
    }

    bool fetched = false;
FB_UDR_END_PROCEDURE

FB_UDR_BEGIN_PROCEDURE(longtoshortfilename)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(PathChars * 4, CharsetUtf8), longname)
    );

    FB_UDR_MESSAGE(OutMessage,
        (FB_INTL_VARCHAR(PathChars * 4, CharsetUtf8), shortname)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->shortnameNull = FB_FALSE;
        out->shortname.length = 0;
        guarded(status, [&] {
            const std::string name = text(in->longname, in->longnameNull);
            if (name.empty())
                return;
            const fs::path root = requireRoot(status);
            const std::string shortName = ovren::fileops::longToShortName(name, root);
            if (!fitsUtf8(shortName, PathChars))
                return;
            out->shortname.length = static_cast<ISC_USHORT>(shortName.size());
            std::memcpy(out->shortname.str, shortName.data(), shortName.size());
        });
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return !std::exchange(fetched, true);
    }

    bool fetched = false;
FB_UDR_END_PROCEDURE

FB_UDR_IMPLEMENT_ENTRY_POINT
