#!/usr/bin/env bash
# scripts/check-sources on the tree as it is (it passes) and on a scratch copy of a data-management
# and a consolidation file: each by-name form, put as a line of its own into a function of both,
# fails the check, which names each file and line; marked with a reason it passes; and lines that
# handle names only, or call the door, pass unmarked.
#
#   check_sources_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "${1:?source folder}" && pwd)
check="$source_dir/scripts/check-sources"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-sources-test-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! out=$("$check" "$source_dir" 2>&1); then
  fail "the tree as it is does not pass:"
  echo "$out" >&2
fi

files=(src/datamgmt/z5DataSentaku.cpp src/consolidation/z5GassanSyori.cpp)
for f in "${files[@]}"; do
  mkdir -p "$scratch/$(dirname "$f")"
  cp "$source_dir/$f" "$scratch/$f.orig"
done

# Puts `line` (which may span lines) into a new function at the end of `file`; prints the number
# of the line it starts on.
put() {
  local file=$1 line=$2
  cp "$scratch/$file.orig" "$scratch/$file"
  printf '\nvoid scratchForTheCheck() {\n' >>"$scratch/$file"
  wc -l <"$scratch/$file" | awk '{ print $1 + 1 }'
  printf '    %s\n}\n' "$line" >>"$scratch/$file"
}

for f in "${files[@]}"; do
  cp "$scratch/$f.orig" "$scratch/$f"
done
if ! out=$("$check" "$scratch" 2>&1); then
  fail "the scratch copy as it is does not pass:"
  echo "$out" >&2
fi

caught=(
  # the C library and the kernel by name, with and without `::` or `std::`, spaces before the
  # parenthesis, a call over two lines
  'rename(a, b);'
  '::rename(a, b);'
  'std::rename(a, b);'
  'remove(name);'
  'std::remove (name);'
  'int fd = open(name, O_RDONLY);'
  'const int fd = ::open(name, O_RDONLY | O_CLOEXEC);'
  'open64(name, O_RDONLY);'
  'mkdir(name, 0700);'
  ':: mkdir (name, 0700);'
  'stat(name, &st);'
  'if (::lstat(name, &st) == 0) return;'
  'chmod(name, 0600);'
  'chown(name, 0, 0);'
  'symlink(target, name);'
  'link(a, b);'
  'truncate(name, 0);'
  'unlink(name);'
  '::unlink(name);'
  'rmdir(name);'
  'access(name, R_OK);'
  'DIR* d = opendir(name);'
  'realpath(name, buffer);'
  'readlink(name, buffer, sizeof buffer);'
  'creat(name, 0600);'
  'FILE* f = fopen(name, "r");'
  'std::fopen(name, "r");'
  'freopen(name, "r", stdin);'
  'mkfifo(name, 0600);'
  'utimes(name, times);'
  'statvfs(name, &fs);'
  'mkstemp(pattern);'
  'mkdtemp(pattern);'
  'chdir(name);'
  $'ok = ::rename(QFile::encodeName(a).constData(),\n                  b) == 0;'
  # the *at calls from the working folder, AT_FDCWD or -100 in any place
  'openat(AT_FDCWD, name, O_RDONLY);'
  'renameat(fd, a, AT_FDCWD, b);'
  'renameat(AT_FDCWD, a, fd, b);'
  'renameat(fd, a, -100, b);'
  'renameat2(fd, a, - 100, b, RENAME_NOREPLACE);'
  'linkat(fd, a, AT_FDCWD, b, 0);'
  'linkat(-100, a, fd, b, 0);'
  'symlinkat(target, AT_FDCWD, name);'
  'symlinkat(target, -100, name);'
  'unlinkat(-100, name, 0);'
  'mkdirat(-100, name, 0700);'
  'fchmodat(AT_FDCWD, name, 0600, 0);'
  'statx(-100, name, 0, STATX_BASIC_STATS, &sx);'
  'const int here = AT_FDCWD;'
  'syscall(SYS_renameat2, -100, a, fd, b, 0);'
  'syscall(SYS_unlink, name);'
  # programs run by name
  'system(command);'
  'std::system(command);'
  'FILE* p = popen(command, "r");'
  'execvp(program, argv);'
  'posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);'
  'QProcess::execute(program, arguments);'
  'QProcess::startDetached(program, arguments);'
  'QProcess process;'
  'auto process = std::make_unique<QProcess>();'
  'QDesktopServices::openUrl(QUrl::fromLocalFile(name));'
  # streams and std::filesystem
  'std::ifstream in(name);'
  'std::ofstream out(name);'
  'std::fstream io(name);'
  'std::wofstream out(name);'
  'std::wifstream in(name);'
  'std::basic_ofstream<char> out(name);'
  'ofstream out(name);'
  'std::filebuf buffer;'
  'std::filesystem::remove_all(p);'
  'fs::rename(a, b);'
  # Qt: static calls, objects made on a name, temporaries used on the spot
  'QFile::remove(p);'
  'QFile::remove (p);'
  'QFile :: rename(a, b);'
  'QFile::copy(a, b);'
  'QFile::link(a, b);'
  'QFile::exists(p);'
  'QFile::setPermissions(p, QFileDevice::ReadOwner);'
  'QFileInfo::exists(p);'
  'QDir::setCurrent(p);'
  'QDir::home().mkpath(p);'
  'QFile f(p);'
  'QFile f;'
  'QFile f {p};'
  'QDir d{p};'
  'QDir{p}.removeRecursively();'
  'auto d = QDir(p);'
  'QFile(p).remove();'
  'QFileInfo(p).isDir();'
  'QFileInfo (p).exists();'
  'QDir(p).entryList();'
  'QDir().mkdir(p);'
  'auto* f = new QFile(p);'
  'auto f = std::make_unique<QFile>(p);'
  'return QFileInfo(p);'
  'QSettings s(p, QSettings::IniFormat);'
  'QDirIterator it(p);'
  'QLockFile lock(p);'
  'QTemporaryFile file;'
  'QTemporaryFile file(p);'
  'QTemporaryDir scratch;'
  'auto t = std::make_unique<QTemporaryDir>(p);'
  'image.save(p);'
  'image.load(p);'
  'pixmap->save(p, "PNG");'
  'QImage image(QStringLiteral("/x.png"));'
  'QImageWriter writer(p);'
  'QImageReader reader(p);'
  'QPdfWriter pdf(p);'
  'QSvgGenerator svg;'
  'QTextDocumentWriter writer(p);'
  'QMovie movie(p);'
  'QStorageInfo volume(p);'
  'QFileSystemWatcher watcher({p});'
  'printer.setOutputFileName(p);'
  'process.setStandardOutputFile(p);'
  'file.setFileName(p);'
  # the product's helpers and the door's own entries by name, a door opened on a name
  'fnSafeDeleteFile(p, 3, false, true);'
  'fnForceDirectory(p);'
  'pcGetSubFolders(p, list);'
  'platform::copyFileReplacing(a, b);'
  'platform::moveFinishedFile(a, b);'
  'platform::replaceFileContents(p, data);'
  'platform::removeTreeNoFollow(p);'
  'platform::ReplacingFile out(p);'
  'auto out = std::make_unique<platform::ReplacingFile>(p, 0600);'
  'const platform::LiveTempFolder scratch(p, prefix);'
  'door = platform::DataRoot(p);'
  'platform::DataRoot door(p);'
  'auto d = std::make_shared<const platform::DataRoot>(p);'
  'const DataRoot d = DataRoot::ofProcPath(p, &held);'
  # a marker only the door's own folder may give
  'QFile::remove(p); // check-sources: the door'
)
passed=(
  'const QString n = QFileInfo(p).fileName();'
  'const QString j = QDir(p).filePath(n);'
  'const QString c = QDir::cleanPath(p);'
  'return QDir(a).filePath(b);'
  'return QFileInfo();'
  'const QByteArray native = QFile::encodeName(p);'
  'bool fnForceDirectory(const QString& Path);'
  'bool remove(const QString& name);'
  'folder.removeTree(name, &error);'
  'ok = door.stat(name, &st);'
  'ok = door->rename(a, b);'
  'list.remove(i);'
  'std::remove_if(v.begin(), v.end(), f);'
  'v.erase(std::remove(v.begin(), v.end(), x), v.end());'
  'dialog.open();'
  'return platform::DataRoot();'
  'held.folder = platform::DataRoot(QString());'
  'platform::DataRoot door;'
  'const platform::DataRoot d = platform::DataRoots::reach(p, &below);'
  'auto d = std::make_shared<const platform::DataRoot>(platform::DataRoots::reachBelow(r, p));'
  'platform::ReplacingFile out(folder.fd(), name, shown);'
  'const int fd = ::openat(door.fd(), name, O_RDONLY | O_NOFOLLOW);'
  '::renameat(a.fd(), x, b.fd(), y);'
  '::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW);'
  'painter.save();'
  'const int n = count.load(std::memory_order_acquire);'
  'QImageReader reader(&buffer, "BMP");'
  'process.setStandardInputFile(QProcess::nullDevice());'
  '// then rename(a, b), remove(c) and QFile::remove(p) the file'
  'const QString s = QStringLiteral("open(name) and QFile::remove(p)");'
  $'ok = ::rename(QFile::encodeName(a).constData(),\n                  b) == 0; // check-sources: outside data roots'
)

# `line` alone in `file` passes the check; else `why` is a failure.
passes() {
  local file=$1 line=$2 why=$3 out
  put "$file" "$line" >/dev/null
  out=$("$check" "$scratch" 2>&1) || fail "$file: $why: $line"$'\n'"$out"
  cp "$scratch/$file.orig" "$scratch/$file"
}

for line in "${caught[@]}"; do
  # The line in both files at once: one run of the check names both.
  declare -A at=()
  for f in "${files[@]}"; do
    at[$f]=$(put "$f" "$line")
  done
  if out=$("$check" "$scratch" 2>&1); then
    fail "not caught: $line"
  else
    for f in "${files[@]}"; do
      grep -q "^$f:${at[$f]}: " <<<"$out" || fail "$f: caught, but the message does not name $f:${at[$f]}: $line"$'\n'"$out"
    done
  fi
  for f in "${files[@]}"; do
    cp "$scratch/$f.orig" "$scratch/$f"
  done
  # With a reason beside it the line passes (a reason of the door's only in the door's folder).
  [[ $line == *check-sources:* ]] ||
    passes "${files[0]}" "$line // check-sources: outside data roots" "the marker is not taken on"
done
for line in "${passed[@]}"; do
  passes "${files[1]}" "$line" "refused, though it reaches no file by name"
done

echo "${#caught[@]} forms caught in ${#files[@]} files, ${#passed[@]} lines passed; $failures failures"
[ "$failures" -eq 0 ]
