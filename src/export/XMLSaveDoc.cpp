#include "export/XMLSaveDoc.h"

#include "core/uAccFunction2.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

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

// A write that failed, with the errno that says why.
struct WriteFailure {
    int error;
};

// Collects the serialised document and hands it to the file in CP932 pieces, so a large
// general ledger never exists twice in memory as one text. Texts and attribute values are
// escaped here (the second level of escaping); a character code page 932 cannot hold is
// written as a character reference, so that it survives an XML parse instead of turning
// into '?'. A character XML 1.0 cannot carry at all becomes '?'.
class Cp932Writer {
public:
    explicit Cp932Writer(int fd) : fd_(fd), mappable_(0x10000, 0) { buffer_.reserve(kChunk + 1024); }

    void raw(QStringView s) {
        buffer_.append(s);
        flushIfFull();
    }
    void text(QStringView s) { escaped(s, false); }
    void attributeValue(QStringView s) { escaped(s, true); }

    void finish() { flush(); }

    // Bytes already in code page 932 (a spilled content), after everything before them.
    void bytes(const char* data, qsizetype size) {
        flush();
        writeAll(data, size);
    }

private:
    static constexpr qsizetype kChunk = 64 * 1024;

    void escaped(QStringView s, bool inAttribute) {
        const QChar* p = s.constData();
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i].unicode();
            if (c < 0x80) {
                switch (c) {
                case u'&': buffer_.append(u"&amp;"); break;
                case u'<': buffer_.append(u"&lt;"); break;
                case u'>': buffer_.append(u"&gt;"); break;
                // A parser turns a literal CR (and, in an attribute, also LF and tab) into
                // something else; a reference keeps the character as the builder gave it.
                case u'\r': buffer_.append(u"&#13;"); break;
                case u'"':
                    buffer_.append(inAttribute ? QStringView(u"&quot;") : QStringView(u"\""));
                    break;
                case u'\n':
                    buffer_.append(inAttribute ? QStringView(u"&#10;") : QStringView(u"\n"));
                    break;
                case u'\t':
                    buffer_.append(inAttribute ? QStringView(u"&#9;") : QStringView(u"\t"));
                    break;
                default:
                    buffer_.append(c < 0x20 ? QChar(u'?') : QChar(c));
                }
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
                // Code page 932 has nothing outside the BMP.
                reference(QChar::surrogateToUcs4(c, p[i + 1].unicode()));
                ++i;
            } else if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
                buffer_.append(QChar(u'?'));
            } else if (mappable(c)) {
                buffer_.append(QChar(c));
            } else {
                reference(c);
            }
        }
        flushIfFull();
    }

    void reference(char32_t codePoint) {
        buffer_.append(u"&#x");
        buffer_.append(QString::number(uint(codePoint), 16).toUpper());
        buffer_.append(u';');
    }

    bool mappable(char16_t c) {
        std::uint8_t& known = mappable_[c];
        if (known == 0) {
            bool lossless = false;
            platform::codec::toCp932(QString(QChar(c)), &lossless);
            known = lossless ? 1 : 2;
        }
        return known == 1;
    }

    void flushIfFull() {
        if (buffer_.size() >= kChunk)
            flush();
    }

    void flush() {
        if (buffer_.isEmpty())
            return;
        const QByteArray converted = platform::codec::toCp932(buffer_);
        buffer_.clear();
        writeAll(converted.constData(), converted.size());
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
        }
        errno = callerErrno;
    }

    int fd_;
    QString buffer_;
    // Per BMP character: 0 not yet asked, 1 code page 932 holds it, 2 it does not.
    std::vector<std::uint8_t> mappable_;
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

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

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

// An unnamed file in `folder` (0600, no name at all where the file system allows it, else
// unlinked at once), so nothing is left behind whatever way the program ends.
int openSpillFile(const QString& folder, int* error) {
    const QByteArray dir = QFile::encodeName(folder);
    if (dir.isEmpty()) {
        *error = ENOENT;
        return -1;
    }
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        *error = errno;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path =
            dir + "/.xmlspill-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlink(path.constData());
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    *error = errno;
    return -1;
}

} // namespace

// The streamed content of one element: its bytes so far in the spill file, and the path of
// elements still open below it (outermost first), whose start tags wait for their first child.
struct TXmlSaveDoc::Spill {
    Spill(int descriptor, XmlElement* element) : fd(descriptor), out(descriptor), host(element) {}
    ~Spill() { ::close(fd); }
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;

    int fd;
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
    int error = 0;
    const int fd = openSpillFile(spillFolder_, &error);
    if (fd < 0)
        throw EFileError(
            QStringLiteral("Cannot create a spill file in \"%1\". %2").arg(spillFolder_, systemError(error)));
    spill_ = std::make_unique<Spill>(fd, _pNode);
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

XmlElement* TXmlSaveDoc::appendStreamed(XmlElement* parent, const QString* name, const QString* text,
                                        std::vector<XmlElement::Attribute>&& attributes) {
    Spill& s = *spill_;
    const auto spillError = [&](int error) {
        return EFileError(QStringLiteral("Cannot write the spill file in \"%1\". %2").arg(spillFolder_, systemError(error)));
    };
    if (s.failed)
        throw spillError(s.failed);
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
        if (text) {
            writeLeaf(s.out, *name, attributes, *text);
            return nullptr;
        }
    } catch (const WriteFailure& failure) {
        s.failed = failure.error;
        throw spillError(failure.error);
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

void TXmlSaveDoc::pcXmlSaveToFile(const QString& _Text) const {
    if (_Text.isEmpty())
        throw EFileError(QStringLiteral("Cannot create file \"\". %1").arg(systemError(ENOENT)));
    if (!root_)
        throw std::invalid_argument("TXmlSaveDoc::pcXmlSaveToFile: the document has no document element");

    // A streamed content that could not be written in full is never saved.
    auto writeError = [&](int error) {
        return EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(_Text, systemError(error)));
    };
    if (spill_ && spill_->failed)
        throw writeError(spill_->failed);

    // The new file is unnamed in the target's folder until it is complete and on the disk, so a
    // killed save leaves nothing; links are kept and the file they lead to is replaced.
    const int callerErrno = errno;
    platform::ReplacingFile temp(_Text);
    if (!temp.open())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(_Text, systemError(temp.error())));

    try {
        Cp932Writer out(temp.handle());
        out.raw(u"<?xml version=\"");
        out.attributeValue(version_);
        out.raw(u"\" encoding=\"");
        out.attributeValue(encoding_);
        out.raw(u"\"");
        if (!standalone_.isEmpty()) {
            out.raw(u" standalone=\"");
            out.attributeValue(standalone_);
            out.raw(u"\"");
        }
        out.raw(u"?>\r\n");
        // The streamed content: the spill file's bytes, then the ends of the elements still open.
        const auto splice = [this](Cp932Writer& to) {
            Spill& s = *spill_;
            s.out.finish();
            std::vector<char> block(1 << 20);
            for (off_t at = 0;;) {
                const ssize_t n = ::pread(s.fd, block.data(), block.size(), at);
                if (n < 0) {
                    if (errno == EINTR) {
                        errno = 0;
                        continue;
                    }
                    throw WriteFailure{errno};
                }
                if (n == 0)
                    break;
                to.bytes(block.data(), n);
                at += n;
            }
            for (std::size_t i = s.open.size(); i-- > 0;) {
                if (s.started[i]) {
                    to.raw(u"</");
                    to.raw(s.open[i]->name());
                    to.raw(u">");
                } else {
                    writeLeaf(to, s.open[i]->name(), s.open[i]->attributes(), {});
                }
            }
        };
        writeElementTree(out, root_, rootNamespace_, spill_ ? spill_->host : nullptr, spill_ && spill_->hasContent,
                         splice);
        out.raw(u"\r\n");
        out.finish();
    } catch (const WriteFailure& failure) {
        throw writeError(failure.error);
    }
    if (!temp.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(_Text, systemError(temp.error())));
    errno = callerErrno;
}
