#pragma once
// The file and folder operations of the definition database's procedures FILEOPERATION,
// DIRECTORYTEST and LONGTOSHORTFILENAME, kept apart from the engine's interfaces.
//
// Every path a client sends is a path of this machine. It must be absolute, may not contain a ".."
// part, and after every symbolic link in it is followed it must lie inside the configured data
// root; anything else is refused (answer 0 or an empty name), so a client of the database can
// never reach files the data root does not hold. The operation itself then works through
// descriptors opened from the root down without following links, so a link swapped in between
// the check and the use makes it fail instead of leading out of the root.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovren::fileops {

// Where the data root is configured: the environment variable of the engine's process first, then
// the line "DataRoot = <folder>" of the file ConfigFileName in the plugin's own folder.
inline constexpr const char* RootVariable = "OVREN_FILEOPS_ROOT";
inline constexpr const char* ConfigFileName = "ovren_fileops.conf";

// The data root, canonical (every link followed). Without a usable root (none, not a folder, the
// root of the file system or a system folder) the answer is empty and `error` says why.
std::optional<std::filesystem::path> configuredRoot(const std::filesystem::path& pluginFolder,
                                                    std::string& error);

// FILEOPERATION: "FEXIST", "FCOPY" (path1 to path2, replacing the target), "FDEL". 1 when done or
// true, 0 otherwise; an unknown mode touches nothing.
bool isFileMode(std::string_view mode);
int fileOperation(std::string_view mode, const std::string& path1, const std::string& path2,
                  const std::filesystem::path& root);

// DIRECTORYTEST: "DEXIST", "MKDIR" (with every missing parent), "RMDIR" (with its contents).
bool isDirectoryMode(std::string_view mode);
int directoryTest(std::string_view mode, const std::string& path1, const std::filesystem::path& root);

// LONGTOSHORTFILENAME: this file system has no short names, so the answer is the path as the
// operations above resolve it; empty when it is refused.
std::string longToShortName(const std::string& longName, const std::filesystem::path& root);

// SP_FILETOBLOB and SP_BLOBTOFILE of the file-management database move a file of the data root
// into and out of a blob; the engine's blob is reached through these callbacks.
//   A chunk source fills at most `capacity` bytes and answers how many (0 at the end, < 0 on error).
using ChunkSource = std::function<long(char* buffer, std::size_t capacity)>;
using ChunkSink = std::function<bool(const char* data, std::size_t size)>;

// Streams the regular file at `path` into `sink`; false when the path is refused, is no regular
// file or cannot be read, or the sink fails.
bool readFile(const std::string& path, const std::filesystem::path& root, const ChunkSink& sink);

// Writes what `source` yields to `path`, replacing the file there only when complete and on the
// disk. Answers the bytes written, or -1 when the path is refused or the write failed (the old file
// is then left as it was).
long long writeFile(const std::string& path, const std::filesystem::path& root, const ChunkSource& source);

// The path with every symbolic link in it followed (the last part only when followLast), as the
// system would use it, also where the tail does not exist yet; empty when the text is no absolute
// path, holds a ".." part or a NUL, or names a link loop.
std::optional<std::filesystem::path> resolvePath(const std::string& text, bool followLast);
bool isInside(const std::filesystem::path& path, const std::filesystem::path& root);
// "/" and the top-level folders of the system (and a few below them), refused as a data root.
bool isSystemFolder(const std::filesystem::path& canonical);

} // namespace ovren::fileops
