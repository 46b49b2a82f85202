// The engine's side of the definition database's file procedures. Each procedure answers one row;
// the work itself is in fileops.cpp.
//
//   FILEOPERATION (MODE, FILEPATH1, FILEPATH2) returns (WBOOL)
//   DIRECTORYTEST (MODE, FILEPATH1) returns (WBOOL)
//   LONGTOSHORTFILENAME (LONGNAME) returns (SHORTNAME)
//
// and the file-management database's functions
//
//   SP_FILETOBLOB (FILEPATH) returns BLOB: the file's contents, NULL when it cannot be read
//   SP_BLOBTOFILE (FILEPATH, CONTENT) returns BIGINT: the bytes written, 0 for no content, -1 when
//   the file could not be written (an existing file is then left as it was)
//
// Texts are UTF-8, as the paths of this file system are.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper

#include <ibase.h>
#include <iberror.h>

#include <firebird/UdrCppEngine.h>

#include <dlfcn.h>

#include <algorithm>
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

// The engine's objects handed out by the context are counted references.
template <typename T>
struct Released {
    T* object;
    explicit Released(T* o) : object(o) {}
    ~Released() {
        if (object)
            object->release();
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    T* operator->() const { return object; }
};

// A blob segment holds at most 64 KiB - 1 bytes.
constexpr std::size_t SegmentBytes = 32768;

} // namespace

FB_UDR_BEGIN_FUNCTION(filetoblob)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(PathChars * 4, CharsetUtf8), filepath)
    );

    FB_UDR_MESSAGE(OutMessage,
        (FB_BLOB, content)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        out->contentNull = FB_TRUE;
        guarded(status, [&] {
            const std::string path = text(in->filepath, in->filepathNull);
            if (path.empty())
                return;
            const fs::path root = requireRoot(status);
            Released<Firebird::IAttachment> attachment(context->getAttachment(status));
            Released<Firebird::ITransaction> transaction(context->getTransaction(status));
            Firebird::IBlob* blob = attachment->createBlob(status, transaction.object, &out->content, 0, nullptr);
            bool done = false;
            try {
                done = ovren::fileops::readFile(path, root, [&](const char* data, std::size_t size) {
                    for (std::size_t at = 0; at < size; at += SegmentBytes)
                        blob->putSegment(status, unsigned(std::min(SegmentBytes, size - at)), data + at);
                    return true;
                });
            } catch (...) {
                blob->cancel(status);
                throw;
            }
            if (!done) {
                // A file that is refused or unreadable gives no content at all, not a part of it.
                blob->cancel(status);
                return;
            }
            blob->close(status);
            out->contentNull = FB_FALSE;
        });
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(blobtofile)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(PathChars * 4, CharsetUtf8), filepath)
        (FB_BLOB, content)
    );

    FB_UDR_MESSAGE(OutMessage,
        (FB_BIGINT, written)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        out->writtenNull = FB_FALSE;
        out->written = -1;
        guarded(status, [&] {
            const std::string path = text(in->filepath, in->filepathNull);
            if (path.empty())
                return;
            if (in->contentNull) {
                out->written = 0;
                return;
            }
            const fs::path root = requireRoot(status);
            Released<Firebird::IAttachment> attachment(context->getAttachment(status));
            Released<Firebird::ITransaction> transaction(context->getTransaction(status));
            Firebird::IBlob* blob = attachment->openBlob(status, transaction.object, &in->content, 0, nullptr);
            // An engine error inside the write is raised only after the half-written file is gone.
            std::exception_ptr failure;
            long long written = -1;
            bool empty = true;
            bool noContent = false;
            try {
                written = ovren::fileops::writeFile(path, root, [&](char* buffer, std::size_t capacity) -> long {
                    try {
                        std::size_t filled = 0;
                        while (filled < capacity) {
                            unsigned length = 0;
                            const int result = blob->getSegment(status, unsigned(std::min(SegmentBytes, capacity - filled)),
                                                                buffer + filled, &length);
                            if (result == Firebird::IStatus::RESULT_NO_DATA)
                                break;
                            filled += length;
                        }
                        // No content replaces nothing: the write is abandoned and answers 0.
                        if (filled == 0 && empty) {
                            noContent = true;
                            return -1;
                        }
                        empty = false;
                        return long(filled);
                    } catch (...) {
                        failure = std::current_exception();
                        return -1;
                    }
                });
            } catch (...) {
                blob->close(status);
                throw;
            }
            blob->close(status);
            if (failure)
                std::rethrow_exception(failure);
            out->written = noContent ? 0 : written;
        });
    }
FB_UDR_END_FUNCTION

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
