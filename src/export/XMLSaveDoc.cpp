#include "export/XMLSaveDoc.h"

#include "core/uAccFunction2.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/progress/progress_pump.h"
#include "platform/signals/ending_signals.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <functional>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// ---------------------------------------------------------------------------------------------
// XmlElement
// ---------------------------------------------------------------------------------------------

QString XmlElement::attribute(const QString& name) const {
    if (attributes_)
        for (const Attribute& a : *attributes_)
            if (a.name == name)
                return a.value;
    return QString();
}

bool XmlElement::hasAttribute(const QString& name) const {
    if (attributes_)
        for (const Attribute& a : *attributes_)
            if (a.name == name)
                return true;
    return false;
}

const std::vector<XmlElement::Attribute>& XmlElement::attributes() const {
    static const std::vector<Attribute> none;
    return attributes_ ? *attributes_ : none;
}

XmlElement* XmlElement::child(const QString& name) const {
    for (XmlElement* c = firstChild_; c; c = c->nextSibling_)
        if (*c->name_ == name)
            return c;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writing the document
// ---------------------------------------------------------------------------------------------

namespace xmlsave_detail {
// Every write of the document goes through here; a test puts an interrupted write in between.
ssize_t (*writeCall)(int, const void*, size_t) = ::write;
} // namespace xmlsave_detail

namespace {

// How much of a saved file is written before it is sent on towards the disk.
constexpr qsizetype kSendTowardsDisk = qsizetype(8) << 20;

// A write that failed, with the errno that says why.
struct WriteFailure {
    int error;
};

// Collects the serialised document as CP932 bytes and hands them to the file in pieces, so a
// large general ledger never exists twice in memory as one text. Texts and attribute values are
// escaped here (the second level of escaping); a character code page 932 cannot hold is
// written as a character reference, so that it survives an XML parse instead of turning
// into '?'. A character XML 1.0 cannot carry at all becomes '?'. Characters are encoded
// through a table (ASCII as it is), never through a conversion call per piece of text.
class Cp932Writer {
public:
    // A writer without a file (-1) keeps everything in memory for take().
    explicit Cp932Writer(int fd) : fd_(fd), table_(platform::codec::cp932Table()) {
        if (fd_ >= 0)
            buffer_.reserve(kChunk + 4096);
    }

    // Writes from now on go to `fd`, after what is still buffered.
    void attach(int fd) {
        flush();
        fd_ = fd;
        sendEvery_ = 0;
    }
    // A file that is kept: what is written goes towards the disk in steps of `bytes` while the
    // writing goes on, so that the fsync that ends it finds little left to do.
    void sendTowardsDiskEvery(qsizetype bytes) {
        sendEvery_ = bytes;
        sinceSent_ = 0;
        sent_ = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
        if (sent_ < 0)
            sendEvery_ = 0;
    }
    std::string take() { return std::exchange(buffer_, std::string()); }
    // What a writer without a file holds, and a fresh start.
    std::string_view held() const { return buffer_; }
    void clear() { buffer_.clear(); }

    // Names and markup: not escaped; what code page 932 cannot hold becomes '?', one per
    // character, as a conversion of the whole text would give.
    void raw(QStringView s) {
        appendRaw(buffer_, table_, s);
        flushIfFull();
    }
    static void appendRaw(std::string& out, const std::uint16_t* table, QStringView s) {
        const char16_t* p = s.utf16();
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                out.push_back(char(c));
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                out.push_back('?');
                ++i;
            } else if (!encoded(out, table, c)) {
                out.push_back('?');
            }
        }
    }
    void raw(std::string_view ascii) {
        // A large piece goes to the file as it is, without being copied into the buffer first.
        if (fd_ >= 0 && ascii.size() >= kChunk) {
            flush();
            writeAll(ascii.data(), qsizetype(ascii.size()));
            return;
        }
        buffer_.append(ascii);
        flushIfFull();
    }
    void text(QStringView s) { escaped(s, false); }
    void attributeValue(QStringView s) { escaped(s, true); }

    // A text given as UTF-8 that has not been escaped at all yet: both levels of escaping at
    // once, the same bytes as text(fnXmlConvKinsokuWord(QString::fromUtf8(s))). False, with
    // nothing written, when `s` is not valid UTF-8.
    bool unescapedUtf8Text(std::string_view s) {
        const std::size_t mark = buffer_.size();
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const std::size_t n = s.size();
        for (std::size_t i = 0; i < n;) {
            // Most of a ledger is digits, dates and codes: a run that needs nothing goes in at once.
            std::size_t plain = i;
            while (plain < n && kPlainAscii[p[plain]])
                ++plain;
            if (plain > i) {
                buffer_.append(s.data() + i, plain - i);
                i = plain;
                continue;
            }
            const unsigned char b = p[i];
            if (b < 0x80) {
                switch (b) {
                case '&': buffer_.append("&amp;amp;"); break;
                case '<': buffer_.append("&amp;lt;"); break;
                case '>': buffer_.append("&amp;gt;"); break;
                case '"': buffer_.append("&amp;quot;"); break;
                case '\'': buffer_.append("&amp;apos;"); break;
                default: ascii(char16_t(b), false);
                }
                ++i;
                continue;
            }
            char32_t cp;
            std::size_t len;
            if (b >= 0xC2 && b <= 0xDF) {
                cp = b & 0x1F;
                len = 2;
            } else if (b >= 0xE0 && b <= 0xEF) {
                cp = b & 0x0F;
                len = 3;
            } else if (b >= 0xF0 && b <= 0xF4) {
                cp = b & 0x07;
                len = 4;
            } else {
                buffer_.resize(mark);
                return false;
            }
            if (i + len > n) {
                buffer_.resize(mark);
                return false;
            }
            for (std::size_t k = 1; k < len; ++k) {
                if ((p[i + k] & 0xC0) != 0x80) {
                    buffer_.resize(mark);
                    return false;
                }
                cp = cp << 6 | (p[i + k] & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
            if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
                buffer_.resize(mark);
                return false;
            }
            i += len;
            if (cp >= 0x10000)
                reference(cp);
            else
                nonAscii(char16_t(cp));
        }
        flushIfFull();
        return true;
    }

    void finish() { flush(); }

    // The bytes of the file `source` from `at` to `end` (its end when -1), a spilled content
    // already in code page 932, after everything before it; copied by the kernel where it can.
    void copyFrom(int source, off_t at, off_t end) {
        flush();
        const auto left = [&] {
            constexpr off_t kMost = off_t(1) << 30;
            return std::size_t(end < 0 ? kMost : std::min(kMost, end - at));
        };
        for (;;) {
            if (left() == 0)
                return;
            const ssize_t n = ::copy_file_range(source, &at, fd_, nullptr, left(), 0);
            if (n == 0)
                return;
            if (n > 0)
                continue;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                throw WriteFailure{errno};
            break; // not between these files: through a buffer
        }
        std::vector<char> block(1 << 20);
        for (;;) {
            const std::size_t want = std::min(block.size(), left());
            if (want == 0)
                return;
            const ssize_t n = ::pread(source, block.data(), want, at);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw WriteFailure{errno};
            }
            if (n == 0)
                return;
            writeAll(block.data(), n);
            at += n;
        }
    }

private:
    static constexpr std::size_t kChunk = 256 * 1024;

    // ASCII bytes written as they are: printable, and none of the five escaped characters.
    static constexpr auto kPlainAscii = [] {
        std::array<bool, 256> plain{};
        for (int b = 0x20; b < 0x80; ++b)
            plain[b] = b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
        return plain;
    }();

    // Appends the bytes of a character code page 932 holds; false (nothing written) otherwise.
    static bool encoded(std::string& out, const std::uint16_t* table, char16_t c) {
        const std::uint16_t code = table[c];
        if (code == platform::codec::kCp932None)
            return false;
        if (code >= 0x100)
            out.push_back(char(code >> 8));
        out.push_back(char(code & 0xFF));
        return true;
    }
    bool encoded(char16_t c) { return encoded(buffer_, table_, c); }

    void ascii(char16_t c, bool inAttribute) {
        switch (c) {
        case u'&': buffer_.append("&amp;"); break;
        case u'<': buffer_.append("&lt;"); break;
        case u'>': buffer_.append("&gt;"); break;
        // A parser turns a literal CR (and, in an attribute, also LF and tab) into
        // something else; a reference keeps the character as the builder gave it.
        case u'\r': buffer_.append("&#13;"); break;
        case u'"': buffer_.append(inAttribute ? "&quot;" : "\""); break;
        case u'\n': buffer_.append(inAttribute ? "&#10;" : "\n"); break;
        case u'\t': buffer_.append(inAttribute ? "&#9;" : "\t"); break;
        default: buffer_.push_back(c < 0x20 ? '?' : char(c));
        }
    }

    // A BMP character from 0x80 on that is no surrogate.
    void nonAscii(char16_t c) {
        if (c == 0xFFFE || c == 0xFFFF)
            buffer_.push_back('?');
        else if (!encoded(c))
            reference(c);
    }

    void escaped(QStringView s, bool inAttribute) {
        const char16_t* p = s.utf16();
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                ascii(c, inAttribute);
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                // Code page 932 has nothing outside the BMP.
                reference(QChar::surrogateToUcs4(c, p[i + 1]));
                ++i;
            } else if (QChar::isSurrogate(c)) {
                buffer_.push_back('?');
            } else {
                nonAscii(c);
            }
        }
        flushIfFull();
    }

    void reference(char32_t codePoint) {
        char digits[16];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::uint32_t(codePoint), 16);
        buffer_.append("&#x");
        for (char* d = digits; d != end; ++d)
            buffer_.push_back(*d >= 'a' ? char(*d - 'a' + 'A') : *d);
        buffer_.push_back(';');
    }

    void flushIfFull() {
        if (buffer_.size() >= kChunk)
            flush();
    }

    void flush() {
        if (buffer_.empty() || fd_ < 0)
            return;
        writeAll(buffer_.data(), qsizetype(buffer_.size()));
        buffer_.clear();
        // A large file takes a while: a progress window may paint (errno stays the caller's).
        const int callerErrno = errno;
        platform::progressPoint();
        errno = callerErrno;
    }

    void writeAll(const char* data, qsizetype left) {
        // A retried EINTR stays here: code after us (the engine's detach) tests errno.
        const int callerErrno = errno;
        while (left > 0) {
            const ssize_t written = xmlsave_detail::writeCall(fd_, data, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw WriteFailure{errno};
            }
            data += written;
            left -= written;
            sinceSent_ += written;
        }
        if (sendEvery_ > 0 && sinceSent_ >= sendEvery_) {
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            if (end > sent_) {
                platform::sendTowardsDisk(fd_, sent_, end, false);
                sent_ = end;
            }
            sinceSent_ = 0;
        }
        errno = callerErrno;
    }

    int fd_;
    qsizetype sendEvery_ = 0, sinceSent_ = 0;
    off_t sent_ = 0;
    const std::uint16_t* table_;
    std::string buffer_;
};

void writeAttributes(Cp932Writer& out, const std::vector<XmlElement::Attribute>& attributes) {
    for (const auto& a : attributes) {
        out.raw(u" ");
        out.raw(a.name);
        out.raw(u"=\"");
        out.attributeValue(a.value);
        out.raw(u"\"");
    }
}

// A name or markup in code page 932 as Cp932Writer::raw writes it.
std::string rawBytes(QStringView s) {
    std::string out;
    Cp932Writer::appendRaw(out, platform::codec::cp932Table(), s);
    return out;
}

// An element without children: <NAME/> when it has no text either.
void writeLeaf(Cp932Writer& out, const QString& name, const std::vector<XmlElement::Attribute>& attributes,
               QStringView text) {
    out.raw(u"<");
    out.raw(name);
    writeAttributes(out, attributes);
    if (text.isEmpty()) {
        out.raw(u"/>");
        return;
    }
    out.raw(u">");
    out.text(text);
    out.raw(u"</");
    out.raw(name);
    out.raw(u">");
}

// Only the document element can be in a namespace; its children then leave it again. The
// content of `streamed` (if any) is not in the tree: `splice` writes it.
void writeElementTree(Cp932Writer& out, const XmlElement* root, const QString& rootNamespace,
                      const XmlElement* streamed, bool streamedHasContent,
                      const std::function<void(Cp932Writer&)>& splice) {
    const XmlElement* node = root;
    while (node) {
        out.raw(u"<");
        out.raw(node->name());
        if (!rootNamespace.isEmpty() && node->parent() == root) {
            out.raw(u" xmlns=\"\"");
        } else if (!rootNamespace.isEmpty() && node == root) {
            out.raw(u" xmlns=\"");
            out.attributeValue(rootNamespace);
            out.raw(u"\"");
        }
        writeAttributes(out, node->attributes());
        const QStringView text = node->textView();
        if (node == streamed) {
            if (streamedHasContent) {
                out.raw(u">");
                splice(out);
                out.raw(u"</");
                out.raw(node->name());
                out.raw(u">");
            } else {
                out.raw(u"/>");
            }
        } else if (!node->firstChild() && text.isEmpty()) {
            out.raw(u"/>");
        } else {
            out.raw(u">");
            out.text(text);
            if (node->firstChild()) {
                node = node->firstChild();
                continue;
            }
            out.raw(u"</");
            out.raw(node->name());
            out.raw(u">");
        }
        // Close every element whose last child has just been written.
        while (node != root && !node->nextSibling()) {
            node = node->parent();
            out.raw(u"</");
            out.raw(node->name());
            out.raw(u">");
        }
        node = node == root ? nullptr : node->nextSibling();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Streamed content
// ---------------------------------------------------------------------------------------------

namespace {

// The attribute `name` set to `value`: a name already present keeps its place.
void addAttribute(std::vector<XmlElement::Attribute>& attributes, const QString& name, const QString& value) {
    for (XmlElement::Attribute& a : attributes)
        if (a.name == name) {
            a.value = value;
            return;
        }
    attributes.push_back({name, value});
}

// The operator's messages of the save: the file (or the working folder) and the cause.
EFileError cannotCreate(const QString& path, int error) {
    return EFileError(QStringLiteral("ファイル\"%1\"を作成できません。%2").arg(path, platform::fileErrorCause(error)));
}
EFileError cannotWrite(const QString& path, int error) {
    return EFileError(QStringLiteral("ファイル\"%1\"に書き込めません。%2").arg(path, platform::fileErrorCause(error)));
}
// A streamed content goes into the output's own file where it can (`direct`: the path given), else
// into a working file of the spill folder; the message names the one that failed.
EFileError spillWriteError(const QString* direct, const QString& folder, int error) {
    if (direct)
        return cannotWrite(*direct, error);
    return EFileError(QStringLiteral("作業フォルダ\"%1\"の作業ファイルに書き込めません。%2")
                          .arg(folder, platform::fileErrorCause(error)));
}

void writeDeclaration(Cp932Writer& out, const QString& version, const QString& encoding, const QString& standalone) {
    out.raw(u"<?xml version=\"");
    out.attributeValue(version);
    out.raw(u"\" encoding=\"");
    out.attributeValue(encoding);
    out.raw(u"\"");
    if (!standalone.isEmpty()) {
        out.raw(u" standalone=\"");
        out.attributeValue(standalone);
        out.raw(u"\"");
    }
    out.raw(u"?>\r\n");
}

// Ends writeElementTree where the streamed content begins.
struct ContentReached {};

// The ends of the streamed elements still open, innermost first.
void writeOpenEnds(Cp932Writer& to, const std::vector<XmlElement*>& open, const std::vector<bool>& started) {
    for (std::size_t i = open.size(); i-- > 0;) {
        if (started[i]) {
            to.raw(u"</");
            to.raw(open[i]->name());
            to.raw(u">");
        } else {
            writeLeaf(to, open[i]->name(), open[i]->attributes(), {});
        }
    }
}

// An unnamed file in `folder` (0600, no name at all where the file system allows it, else
// unlinked at once), so nothing is left behind whatever way the program ends.
int openSpillFile(const QString& folder, int* error) {
    const QByteArray dir = QFile::encodeName(folder);
    if (dir.isEmpty()) {
        *error = ENOENT;
        return -1;
    }
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); // check-sources: outside data roots
    if (fd >= 0)
        return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        *error = errno;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path =
            dir + "/.xmlspill-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); // check-sources: outside data roots
        if (fd >= 0) {
            ::unlink(path.constData()); // check-sources: outside data roots
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    *error = errno;
    return -1;
}

} // namespace

EFileError spillWriteError(const QString& folder, int error) {
    return spillWriteError(static_cast<const QString*>(nullptr), folder, error);
}

EFileError spillReadError(const QString& folder, int error) {
    return EFileError(QStringLiteral("作業フォルダ\"%1\"の作業ファイルを読み込めません。%2")
                          .arg(folder, platform::fileErrorCause(error)));
}

int createSpillFile(const QString& folder) {
    int error = 0;
    const int fd = openSpillFile(folder, &error);
    if (fd < 0)
        throw EFileError(QStringLiteral("作業フォルダ\"%1\"に作業ファイルを作成できません。%2")
                             .arg(folder, platform::fileErrorCause(error)));
    return fd;
}

// The streamed content of one element: its bytes so far in the spill file, and the path of
// elements still open below it (outermost first), whose start tags wait for their first child.
struct TXmlSaveDoc::Spill {
    Spill(int descriptor, XmlElement* element) : fd(descriptor), out(descriptor), host(element) {}
    ~Spill() {
        if (!direct)
            ::close(fd);
    }
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;

    // The content lies in `fd` after `prefix` and up to `contentEnd` (-1: to the end, and it
    // takes more). While `direct` is set, `fd` is that working copy of the saved file, whose
    // prefix is the document up to the streamed element's start tag.
    int fd;
    std::unique_ptr<platform::ReplacingFile> direct;
    std::string prefix;
    off_t contentEnd = -1;
    Cp932Writer out;
    XmlElement* host;
    std::vector<XmlElement*> open;
    std::vector<bool> started;
    bool hasContent = false;
    int failed = 0; // errno of a failed write: the content is incomplete
    // Elements of the open path, reused once written; not at once, so that a caller still
    // appending to a written element is caught rather than writing into another one.
    static constexpr std::size_t kReuseAfter = 64;
    std::deque<XmlElement> pool;
    std::deque<XmlElement*> unused;
};

// ---------------------------------------------------------------------------------------------
// TXmlSaveDoc
// ---------------------------------------------------------------------------------------------

TXmlSaveDoc::TXmlSaveDoc(const QString& _Ver, const QString& _Encoding, const QString& _Standalone)
    : version_(_Ver), encoding_(_Encoding), standalone_(_Standalone) {
    if (_Encoding.compare(QLatin1StringView("Shift_JIS"), Qt::CaseInsensitive) != 0)
        throw std::invalid_argument("TXmlSaveDoc: the document is written in Shift_JIS (code page 932) only");
}

TXmlSaveDoc::~TXmlSaveDoc() = default;

QString TXmlSaveDoc::fnXmlConvKinsokuWord(const QString& _Text) {
    const auto special = [](QChar c) {
        return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
    };
    if (std::none_of(_Text.cbegin(), _Text.cend(), special))
        return _Text; // shares _Text's data: the usual case costs no copy
    QString result = _Text;
    result.replace(QChar(u'&'), QStringLiteral("&amp;"));
    result.replace(QChar(u'<'), QStringLiteral("&lt;"));
    result.replace(QChar(u'>'), QStringLiteral("&gt;"));
    result.replace(QChar(u'"'), QStringLiteral("&quot;"));
    result.replace(QChar(u'\''), QStringLiteral("&apos;"));
    return result;
}

const QString* TXmlSaveDoc::internName(const QString& name) {
    const QString*& stored = nameIndex_[name];
    if (!stored)
        stored = &names_.emplace_back(name);
    return stored;
}

void TXmlSaveDoc::setText(XmlElement* element, const QString& text) {
    static constexpr qsizetype kBlock = 256 * 1024;
    const qsizetype n = text.size();
    char16_t* at = nullptr;
    if (n > kBlock / 8) {
        // A long text gets a block of its own; the current block stays in use.
        at = textBlocks_.emplace_back(std::make_unique_for_overwrite<char16_t[]>(std::size_t(n))).get();
    } else if (n > 0) {
        if (textBlockFree_ < n) {
            textBlock_ = textBlocks_.emplace_back(std::make_unique_for_overwrite<char16_t[]>(kBlock)).get();
            textBlockFree_ = kBlock;
        }
        at = textBlock_ + (kBlock - textBlockFree_);
        textBlockFree_ -= n;
    }
    if (n > 0)
        std::memcpy(at, text.utf16(), std::size_t(n) * sizeof(char16_t));
    element->text_ = at;
    element->textLength_ = n;
}

XmlElement* TXmlSaveDoc::newElement(XmlElement* parent, const QString* name) {
    XmlElement& e = elements_.emplace_back(XmlElement::Key());
    e.name_ = name;
    if (parent) {
        e.parent_ = parent;
        if (parent->lastChild_)
            parent->lastChild_->nextSibling_ = &e;
        else
            parent->firstChild_ = &e;
        parent->lastChild_ = &e;
    }
    return &e;
}

void TXmlSaveDoc::setAttribute(XmlElement* element, const QString& name, const QString& value) {
    if (!element->attributes_)
        element->attributes_ = std::make_unique<std::vector<XmlElement::Attribute>>();
    addAttribute(*element->attributes_, name, value);
}

XmlElement* TXmlSaveDoc::parentOrRoot(XmlElement* node, const char* operation) const {
    if (node)
        return node;
    if (!root_)
        throw std::invalid_argument(std::string("TXmlSaveDoc::") + operation + ": the document has no document element");
    return root_;
}

XmlElement* TXmlSaveDoc::appendChild(XmlElement* parent, const QString& name, const QString* text,
                                     std::vector<XmlElement::Attribute>&& attributes) {
    const QString* stored = internName(fnXmlConvKinsokuWord(name));
    if (spill_ && (parent == spill_->host || parent->streamed_))
        return appendStreamed(parent, stored, text, std::move(attributes));
    XmlElement* element = newElement(parent, stored);
    if (text)
        setText(element, *text);
    if (!attributes.empty())
        element->attributes_ = std::make_unique<std::vector<XmlElement::Attribute>>(std::move(attributes));
    return element;
}

void TXmlSaveDoc::streamChildren(XmlElement* _pNode) {
    if (spillFolder_.isEmpty())
        return;
    if (!_pNode || _pNode == root_ || _pNode->streamed_ || _pNode->firstChild_ || _pNode->textLength_ > 0)
        throw std::invalid_argument("TXmlSaveDoc::streamChildren: an empty element below the document element "
                                    "is required");
    if (spill_)
        throw std::logic_error("TXmlSaveDoc::streamChildren: the document already streams an element");
    if (!saveTarget_.isEmpty()) {
        // Where the save's file can be begun now, the content goes there; otherwise (a folder
        // that refuses it, say) into the spill folder, and the save reports what it meets.
        auto file = std::make_unique<platform::ReplacingFile>(saveTarget_); // check-sources: outside data roots (the file the operator chose)
        if (file->open()) {
            std::string prefix = documentUpTo(_pNode);
            if (file->write(prefix.data(), qint64(prefix.size()))) {
                spill_ = std::make_unique<Spill>(file->handle(), _pNode);
                spill_->direct = std::move(file);
                spill_->prefix = std::move(prefix);
                spill_->out.sendTowardsDiskEvery(kSendTowardsDisk);
                return;
            }
        }
    }
    const int fd = createSpillFile(spillFolder_);
    spill_ = std::make_unique<Spill>(fd, _pNode);
}

// After a save straight into its file the content is followed there by the end of the document:
// before it takes more, it moves to a spill file of its own.
void TXmlSaveDoc::makeSpillWritable() {
    Spill& s = *spill_;
    if (s.contentEnd < 0)
        return;
    const int fd = createSpillFile(spillFolder_);
    try {
        Cp932Writer copy(fd);
        copy.copyFrom(s.fd, off_t(s.prefix.size()), s.contentEnd);
        copy.finish();
    } catch (const WriteFailure& failure) {
        ::close(fd);
        throw spillWriteError(spill_->direct ? &saveTarget_ : nullptr, spillFolder_, failure.error);
    }
    ::close(s.fd);
    s.fd = fd;
    s.prefix.clear();
    s.contentEnd = -1;
    s.out.attach(fd);
}

void TXmlSaveDoc::closeStreamed(std::size_t depth) {
    Spill& s = *spill_;
    while (s.open.size() > depth) {
        XmlElement* e = s.open.back();
        if (s.started.back()) {
            s.out.raw(u"</");
            s.out.raw(e->name());
            s.out.raw(u">");
        } else {
            writeLeaf(s.out, e->name(), e->attributes(), {});
        }
        e->attributes_.reset();
        e->parent_ = nullptr;
        s.unused.push_back(e);
        s.open.pop_back();
        s.started.pop_back();
    }
}

bool TXmlSaveDoc::streams(const XmlElement* parent) const {
    return spill_ && (parent == spill_->host || parent->streamed_);
}

// Makes `parent` the innermost open element of the streamed content (ending every element open
// below it and writing its start tag) and answers its depth.
std::size_t TXmlSaveDoc::openStreamedParent(XmlElement* parent, const QString* name) {
    Spill& s = *spill_;
    if (s.failed)
        throw spillWriteError(spill_->direct ? &saveTarget_ : nullptr, spillFolder_, s.failed);
    makeSpillWritable();
    // The usual case, another child of the element last appended to: nothing to end or start.
    if (!s.open.empty() && s.open.back() == parent && s.started.back())
        return s.open.size();
    std::size_t depth = 0;
    if (parent != s.host) {
        const auto at = std::find(s.open.begin(), s.open.end(), parent);
        if (at == s.open.end())
            throw std::logic_error("TXmlSaveDoc: " + name->toStdString() +
                                   " appended to a streamed element that is already written");
        depth = std::size_t(at - s.open.begin()) + 1;
    }
    try {
        // Appending here ends every element open below the parent.
        closeStreamed(depth);
        if (depth > 0 && !s.started[depth - 1]) {
            const XmlElement* p = s.open[depth - 1];
            s.out.raw(u"<");
            s.out.raw(p->name());
            writeAttributes(s.out, p->attributes());
            s.out.raw(u">");
            s.started[depth - 1] = true;
        }
        s.hasContent = true;
    } catch (const WriteFailure& failure) {
        s.failed = failure.error;
        throw spillWriteError(spill_->direct ? &saveTarget_ : nullptr, spillFolder_, failure.error);
    }
    return depth;
}

XmlElement* TXmlSaveDoc::appendStreamed(XmlElement* parent, const QString* name, const QString* text,
                                        std::vector<XmlElement::Attribute>&& attributes) {
    Spill& s = *spill_;
    openStreamedParent(parent, name);
    if (text) {
        try {
            writeLeaf(s.out, *name, attributes, *text);
        } catch (const WriteFailure& failure) {
            s.failed = failure.error;
            throw spillWriteError(spill_->direct ? &saveTarget_ : nullptr, spillFolder_, failure.error);
        }
        return nullptr;
    }
    XmlElement* e = nullptr;
    if (s.unused.size() > Spill::kReuseAfter) {
        e = s.unused.front();
        s.unused.pop_front();
    } else {
        e = &s.pool.emplace_back(XmlElement::Key());
    }
    e->name_ = name;
    e->streamed_ = true;
    e->parent_ = parent;
    if (!attributes.empty())
        e->attributes_ = std::make_unique<std::vector<XmlElement::Attribute>>(std::move(attributes));
    s.open.push_back(e);
    s.started.push_back(false);
    return e;
}

const TXmlSaveDoc::StreamedName* TXmlSaveDoc::streamedName(const QString& _NodeText) {
    for (const StreamedName& n : streamedNames_)
        if (n.given == _NodeText)
            return &n;
    const QString* stored = internName(fnXmlConvKinsokuWord(_NodeText));
    const std::string name = rawBytes(*stored);
    return &streamedNames_.emplace_back(
        StreamedName{_NodeText, stored, "<" + name + ">", "</" + name + ">", "<" + name + "/>"});
}

XmlElement* TXmlSaveDoc::appendNode(XmlElement* _pNode, const StreamedName* _Name) {
    if (!_pNode)
        throw std::invalid_argument("TXmlSaveDoc::appendNode: no parent element");
    if (!streams(_pNode))
        return fnXmlNewChildNode(_pNode, _Name->given, QString(), QString());
    return appendStreamed(_pNode, _Name->name, nullptr, {});
}

void TXmlSaveDoc::appendLeafUtf8(XmlElement* _pNode, const StreamedName* _Name, std::string_view _Value) {
    if (!_pNode)
        throw std::invalid_argument("TXmlSaveDoc::appendLeafUtf8: no parent element");
    if (!streams(_pNode)) {
        TXmlNodeAttrs none;
        fnXmlNewChildBottomNodeA(_pNode, _Name->given, none,
                                 QString::fromUtf8(_Value.data(), qsizetype(_Value.size())));
        return;
    }
    streamedLeaf(_pNode, _Name, _Value, false);
}

void TXmlSaveDoc::appendLeafEncoded(XmlElement* _pNode, const StreamedName* _Name, std::string_view _Encoded) {
    if (!_pNode)
        throw std::invalid_argument("TXmlSaveDoc::appendLeafEncoded: no parent element");
    if (!streams(_pNode))
        throw std::logic_error("TXmlSaveDoc::appendLeafEncoded: the content is not streamed");
    streamedLeaf(_pNode, _Name, _Encoded, true);
}

void TXmlSaveDoc::encodedLeaf(std::string& _Out, const StreamedName* _Name, std::string_view _Encoded) {
    // A text that is not empty never encodes to nothing.
    if (_Encoded.empty()) {
        _Out += _Name->empty;
        return;
    }
    _Out += _Name->start;
    _Out += _Encoded;
    _Out += _Name->end;
}

void TXmlSaveDoc::appendEncodedContent(XmlElement* _pNode, std::string_view _Bytes) {
    if (!_pNode)
        throw std::invalid_argument("TXmlSaveDoc::appendEncodedContent: no parent element");
    if (!streams(_pNode))
        throw std::logic_error("TXmlSaveDoc::appendEncodedContent: the content is not streamed");
    Spill& s = *spill_;
    openStreamedParent(_pNode, &_pNode->name());
    try {
        s.out.raw(_Bytes);
    } catch (const WriteFailure& failure) {
        s.failed = failure.error;
        throw spillWriteError(spill_->direct ? &saveTarget_ : nullptr, spillFolder_, failure.error);
    }
}

bool TXmlSaveDoc::streamsContent(const XmlElement* _pNode) const { return _pNode && streams(_pNode); }

namespace {
// Bytes that are no UTF-8 take the road of the node operation, whose decoding replaces them.
void writeUtf8Text(Cp932Writer& out, std::string_view value) {
    if (!out.unescapedUtf8Text(value))
        out.text(TXmlSaveDoc::fnXmlConvKinsokuWord(QString::fromUtf8(value.data(), qsizetype(value.size()))));
}
} // namespace

void TXmlSaveDoc::streamedLeaf(XmlElement* parent, const StreamedName* name, std::string_view value, bool encoded) {
    Spill& s = *spill_;
    openStreamedParent(parent, name->name);
    try {
        // A text that is not empty never encodes to nothing.
        if (value.empty()) {
            s.out.raw(name->empty);
            return;
        }
        s.out.raw(name->start);
        if (encoded)
            s.out.raw(value);
        else
            writeUtf8Text(s.out, value);
        s.out.raw(name->end);
    } catch (const WriteFailure& failure) {
        s.failed = failure.error;
        throw spillWriteError(spill_->direct ? &saveTarget_ : nullptr, spillFolder_, failure.error);
    }
}

struct TXmlSaveDoc::LeafEncoder::Impl {
    Cp932Writer out{-1};
};

TXmlSaveDoc::LeafEncoder::LeafEncoder() : d(std::make_unique<Impl>()) {}
TXmlSaveDoc::LeafEncoder::~LeafEncoder() = default;

std::string_view TXmlSaveDoc::LeafEncoder::operator()(std::string_view _Value) {
    d->out.clear();
    writeUtf8Text(d->out, _Value);
    return d->out.held();
}

XmlElement* TXmlSaveDoc::fnXmlNewRootNode(const QString& _NodeText, const QString& _Value) {
    XmlElement* root = newElement(nullptr, internName(fnXmlConvKinsokuWord(_NodeText)));
    rootNamespace_ = fnXmlConvKinsokuWord(_Value);
    root_ = root;
    return root;
}

XmlElement* TXmlSaveDoc::fnXmlNewChildNode(XmlElement* _pNode, const QString& _NodeText, const QString& _Attr,
                                           const QString& _Value) {
    XmlElement* parent = parentOrRoot(_pNode, "fnXmlNewChildNode");
    std::vector<XmlElement::Attribute> attributes;
    if (!_Attr.isEmpty())
        attributes.push_back({fnXmlConvKinsokuWord(_Attr), fnXmlConvKinsokuWord(_Value)});
    return appendChild(parent, _NodeText, nullptr, std::move(attributes));
}

XmlElement* TXmlSaveDoc::fnXmlNewChildBottomNode(XmlElement* _pNode, const QString& _NodeText,
                                                 const QString& _Value, const QString& _Attr,
                                                 const QString& _AttrValue) {
    if (!_pNode)
        throw std::invalid_argument("TXmlSaveDoc::fnXmlNewChildBottomNode: no parent element");
    std::vector<XmlElement::Attribute> attributes;
    if (!_Attr.isEmpty())
        attributes.push_back({fnXmlConvKinsokuWord(_Attr), fnXmlConvKinsokuWord(_AttrValue)});
    const QString text = fnXmlConvKinsokuWord(_Value);
    appendChild(_pNode, _NodeText, &text, std::move(attributes));
    return nullptr;
}

namespace {
// Escapes the list in place (callers read it back) and gives the attributes to set, in order.
std::vector<XmlElement::Attribute> escapedAttributes(TXmlNodeAttrs& attrs) {
    std::vector<XmlElement::Attribute> result;
    for (TXmlNodeAttr& a : attrs) {
        a.Attr = TXmlSaveDoc::fnXmlConvKinsokuWord(a.Attr);
        a.Value = TXmlSaveDoc::fnXmlConvKinsokuWord(a.Value);
        if (!a.Attr.isEmpty())
            addAttribute(result, a.Attr, a.Value);
    }
    return result;
}
} // namespace

XmlElement* TXmlSaveDoc::fnXmlNewChildNodeA(XmlElement* _pNode, const QString& _NodeText,
                                            TXmlNodeAttrs& _XmlNodeAttrs) {
    XmlElement* parent = parentOrRoot(_pNode, "fnXmlNewChildNodeA");
    return appendChild(parent, _NodeText, nullptr, escapedAttributes(_XmlNodeAttrs));
}

XmlElement* TXmlSaveDoc::fnXmlNewChildBottomNodeA(XmlElement* _pNode, const QString& _NodeText,
                                                  TXmlNodeAttrs& _XmlNodeAttrs, const QString& _Value) {
    if (!_pNode)
        throw std::invalid_argument("TXmlSaveDoc::fnXmlNewChildBottomNodeA: no parent element");
    const QString text = fnXmlConvKinsokuWord(_Value);
    appendChild(_pNode, _NodeText, &text, escapedAttributes(_XmlNodeAttrs));
    return nullptr;
}

XmlElement* TXmlSaveDoc::fnXmlNodeValueChange(XmlElement* _pNode, const QString& _NodeText, const QString& _Value,
                                              const QString& _Attr, const QString& _AttrValue) {
    if (!_pNode)
        throw std::invalid_argument("TXmlSaveDoc::fnXmlNodeValueChange: no parent element");
    // A streamed content has no readable children, so its elements are never found here.
    XmlElement* element = _pNode->child(fnXmlConvKinsokuWord(_NodeText));
    if (!element)
        throw std::invalid_argument("TXmlSaveDoc::fnXmlNodeValueChange: no child element "
                                    + _NodeText.toStdString());
    if (!_Value.isEmpty()) {
        // Setting an element's value replaces its whole content, child elements included.
        setText(element, fnXmlConvKinsokuWord(_Value));
        element->firstChild_ = element->lastChild_ = nullptr;
    }
    if (!_Attr.isEmpty())
        setAttribute(element, fnXmlConvKinsokuWord(_Attr), fnXmlConvKinsokuWord(_AttrValue));
    return nullptr;
}

XmlElement* TXmlSaveDoc::fnXmlGetNode(XmlElement* _pNode, const QString& _NodeText) const {
    XmlElement* parent = _pNode ? _pNode : root_;
    return parent ? parent->child(fnXmlConvKinsokuWord(_NodeText)) : nullptr;
}

std::string TXmlSaveDoc::documentUpTo(const XmlElement* streamed) const {
    Cp932Writer out(-1);
    writeDeclaration(out, version_, encoding_, standalone_);
    try {
        writeElementTree(out, root_, rootNamespace_, streamed, true, [](Cp932Writer&) { throw ContentReached{}; });
    } catch (const ContentReached&) {
    }
    return out.take();
}

// The save into the file begun when streaming began: when the document before the content is
// still what was written there, only the end is added. False when that part has changed or the
// file is another one; the caller then writes a new file.
bool TXmlSaveDoc::saveDirect(const QString& path) const {
    Spill& s = *spill_;
    if (!s.direct || !s.hasContent || s.failed || platform::followLinkChain(path) != s.direct->target() || // check-sources: outside data roots (the file the operator chose)
        documentUpTo(s.host) != s.prefix)
        return false;
    const auto writeError = [&](int error) { return cannotWrite(path, error); };
    off_t contentEnd = -1;
    try {
        s.out.finish();
        contentEnd = ::lseek(s.fd, 0, SEEK_CUR);
        if (contentEnd < 0)
            throw WriteFailure{errno};
    } catch (const WriteFailure& failure) {
        s.failed = failure.error; // the content itself is incomplete
        throw writeError(failure.error);
    }
    try {
        Cp932Writer out(-1);
        writeElementTree(out, root_, rootNamespace_, s.host, true, [&](Cp932Writer& to) {
            to.take(); // already in the file
            to.attach(s.fd);
            writeOpenEnds(to, s.open, s.started);
        });
        out.raw(u"\r\n");
        out.finish();
    } catch (const WriteFailure& failure) {
        // Only the end is lost: cut it off again, so that the content can still be saved.
        if (::ftruncate(s.fd, contentEnd) != 0 || ::lseek(s.fd, contentEnd, SEEK_SET) != contentEnd)
            s.failed = failure.error;
        throw writeError(failure.error);
    }
    // A program that is ending makes no new file: the earlier one stays.
    platform::throwIfEnding();
    // The content stays readable for later saves and appends, whatever the commit does.
    const int keep = ::dup(s.fd);
    if (keep < 0) {
        s.failed = errno;
        throw writeError(errno);
    }
    const bool committed = s.direct->commit();
    const int error = s.direct->error();
    s.direct.reset();
    s.fd = keep;
    s.contentEnd = contentEnd;
    if (!committed)
        throw writeError(error);
    return true;
}

void TXmlSaveDoc::pcXmlSaveToFile(const QString& _Text) const {
    if (_Text.isEmpty())
        throw cannotCreate(_Text, ENOENT);
    if (!root_)
        throw std::invalid_argument("TXmlSaveDoc::pcXmlSaveToFile: the document has no document element");

    // A streamed content that could not be written in full is never saved.
    auto writeError = [&](int error) { return cannotWrite(_Text, error); };
    if (spill_ && spill_->failed)
        throw writeError(spill_->failed);

    const int callerErrno = errno;
    if (spill_ && saveDirect(_Text)) {
        errno = callerErrno;
        return;
    }

    // The new file is unnamed in the target's folder until it is complete and on the disk, so a
    // killed save leaves nothing; links are kept and the file they lead to is replaced.
    platform::ReplacingFile temp(_Text); // check-sources: outside data roots (the file the operator chose)
    if (!temp.open())
        throw cannotCreate(_Text, temp.error());

    try {
        Cp932Writer out(temp.handle());
        out.sendTowardsDiskEvery(kSendTowardsDisk);
        writeDeclaration(out, version_, encoding_, standalone_);
        // The streamed content: the spill file's bytes, then the ends of the elements still open.
        const auto splice = [this](Cp932Writer& to) {
            Spill& s = *spill_;
            s.out.finish();
            to.copyFrom(s.fd, off_t(s.prefix.size()), s.contentEnd);
            writeOpenEnds(to, s.open, s.started);
        };
        writeElementTree(out, root_, rootNamespace_, spill_ ? spill_->host : nullptr, spill_ && spill_->hasContent,
                         splice);
        out.raw(u"\r\n");
        out.finish();
    } catch (const WriteFailure& failure) {
        throw writeError(failure.error);
    }
    platform::throwIfEnding();
    if (!temp.commit())
        throw cannotWrite(_Text, temp.error());
    errno = callerErrno;
}
