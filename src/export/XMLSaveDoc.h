#pragma once
// The XML writer of the intermediate file: a small element tree that the export's node builders
// fill, saved as code page 932 bytes under the declaration encoding="Shift_JIS".
//
// Every name and text handed to a node operation is escaped once by fnXmlConvKinsokuWord before
// it reaches the tree, and the tree is escaped again when it is saved. The importing product
// reads that doubled form ("A&B" stands in the file as "A&amp;amp;B"), so both levels stay.
#include <QHash>
#include <QString>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One attribute of a list operation; the list operations write the escaped texts back.
struct TXmlNodeAttr {
    QString Attr;
    QString Value;
};
using TXmlNodeAttrs = std::vector<TXmlNodeAttr>;

class TXmlSaveDoc;
class EFileError;

// A private spill file for large content kept out of memory: unnamed (or unlinked at once), of
// mode 0600, in `folder`, so nothing is left behind whatever way the program ends. Raises
// EFileError when it cannot be made.
int createSpillFile(const QString& folder);
// The error for a failed write of errno `error` to a spill file in `folder`.
EFileError spillWriteError(const QString& folder, int error);
// The error for a failed read of errno `error` from a spill file in `folder`.
EFileError spillReadError(const QString& folder, int error);

// An element of the writer's document. Elements belong to their document and stay valid (also
// when detached by a new root) until the document is destroyed; callers hold plain pointers,
// and a null pointer stands for "no element".
class XmlElement {
public:
    // Only the document makes elements (the key's constructor is private to it).
    class Key {
        friend class TXmlSaveDoc;
        Key() = default;
    };
    explicit XmlElement(Key) {}
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    struct Attribute {
        QString name;
        QString value;
    };

    const QString& name() const { return *name_; }
    // The element's own text (already escaped once, as stored); empty when it has none.
    QString text() const { return textView().toString(); }
    QStringView textView() const { return QStringView(text_, textLength_); }
    // Value of the attribute `name`; null QString when the element has no such attribute.
    QString attribute(const QString& name) const;
    bool hasAttribute(const QString& name) const;
    // The attributes in the order they were first set.
    const std::vector<Attribute>& attributes() const;

    XmlElement* parent() const { return parent_; }
    XmlElement* firstChild() const { return firstChild_; }
    XmlElement* nextSibling() const { return nextSibling_; }
    // First child element named `name` (compared as stored, that is after escaping).
    XmlElement* child(const QString& name) const;

private:
    friend class TXmlSaveDoc;

    // A general ledger makes millions of elements: names are shared, texts live in the
    // document's text store, and only the few elements with attributes allocate a list.
    const QString* name_ = nullptr;
    const char16_t* text_ = nullptr;
    qsizetype textLength_ = 0;
    std::unique_ptr<std::vector<Attribute>> attributes_;
    XmlElement* parent_ = nullptr;
    XmlElement* firstChild_ = nullptr;
    XmlElement* lastChild_ = nullptr;
    XmlElement* nextSibling_ = nullptr;
    // Set for the elements of a streamed content: they are not linked into the tree.
    bool streamed_ = false;
};

class TXmlSaveDoc {
public:
    // `_Ver` and `_Encoding` go into the XML declaration; standalone is declared only when
    // `_Standalone` is not empty. The document is always written as code page 932, so the only
    // encoding accepted is "Shift_JIS" (any letter case); anything else raises
    // std::invalid_argument.
    TXmlSaveDoc(const QString& _Ver, const QString& _Encoding, const QString& _Standalone);
    ~TXmlSaveDoc();
    TXmlSaveDoc(const TXmlSaveDoc&) = delete;
    TXmlSaveDoc& operator=(const TXmlSaveDoc&) = delete;

    // Writes the document to `_Text`, replacing an existing file only once the new one is
    // complete on disk: the whole file goes to a temporary file in the same folder, is flushed
    // to the device and then renamed over the target. On any failure the temporary file is
    // removed, an earlier file of that name is left as it was, and EFileError is raised.
    // No indentation; CR LF after the declaration and after the document element; an element
    // without content is written as <NAME/>. A character code page 932 cannot hold is written
    // as a character reference (&#x20BB7;), so a parser still reads it; one that XML cannot
    // carry at all (a control character other than tab, LF and CR) becomes '?'.
    void pcXmlSaveToFile(const QString& _Text) const;

    // "&", "<", ">", the double quote and the apostrophe replaced by their entities, in this
    // order. Returns `_Text` itself (shared, not copied) when none of them occurs.
    static QString fnXmlConvKinsokuWord(const QString& _Text);

    // Node operations. A required element that is missing (no document element, a null parent,
    // no child of the name asked for) raises std::invalid_argument: the caller's order of
    // operations is wrong.

    // Makes an element `_NodeText` (in the namespace `_Value`; empty for none) the document
    // element, replacing an earlier one, and returns it.
    XmlElement* fnXmlNewRootNode(const QString& _NodeText, const QString& _Value);

    // Appends an element `_NodeText` to `_pNode` (to the document element when null); sets the
    // attribute `_Attr` = `_Value` when `_Attr` is not empty; returns the new element.
    XmlElement* fnXmlNewChildNode(XmlElement* _pNode, const QString& _NodeText, const QString& _Attr,
                                  const QString& _Value);

    // Appends an element `_NodeText` with the text `_Value` to `_pNode` (required); sets
    // `_Attr` = `_AttrValue` when `_Attr` is not empty. Always returns null.
    XmlElement* fnXmlNewChildBottomNode(XmlElement* _pNode, const QString& _NodeText, const QString& _Value,
                                        const QString& _Attr, const QString& _AttrValue);

    // As fnXmlNewChildNode with the attributes of the list, in list order. Each entry's Attr
    // and Value are escaped and written back into the list; entries with an empty Attr are
    // skipped.
    XmlElement* fnXmlNewChildNodeA(XmlElement* _pNode, const QString& _NodeText, TXmlNodeAttrs& _XmlNodeAttrs);
    XmlElement* fnXmlNewChildNodeA(XmlElement* _pNode, const QString& _NodeText, TXmlNodeAttrs&& _XmlNodeAttrs) {
        return fnXmlNewChildNodeA(_pNode, _NodeText, _XmlNodeAttrs);
    }

    // Appends an element with the text `_Value` and the attributes of the list (escaped and
    // written back as above) to `_pNode` (required). Always returns null.
    XmlElement* fnXmlNewChildBottomNodeA(XmlElement* _pNode, const QString& _NodeText,
                                         TXmlNodeAttrs& _XmlNodeAttrs, const QString& _Value);
    XmlElement* fnXmlNewChildBottomNodeA(XmlElement* _pNode, const QString& _NodeText,
                                         TXmlNodeAttrs&& _XmlNodeAttrs, const QString& _Value) {
        return fnXmlNewChildBottomNodeA(_pNode, _NodeText, _XmlNodeAttrs, _Value);
    }

    // Finds the first child `_NodeText` of `_pNode` (required; so is the child); sets its text
    // to `_Value` when that is not empty (replacing its content) and `_Attr` = `_AttrValue`
    // when `_Attr` is not empty. Always returns null.
    XmlElement* fnXmlNodeValueChange(XmlElement* _pNode, const QString& _NodeText, const QString& _Value,
                                     const QString& _Attr, const QString& _AttrValue);

    // The first child `_NodeText` of `_pNode` (of the document element when null); null when
    // there is none.
    XmlElement* fnXmlGetNode(XmlElement* _pNode, const QString& _NodeText) const;

    XmlElement* documentElement() const { return root_; }

    // A general ledger of a million journal lines would not fit in memory as a tree. With a
    // spill folder set (the private temporary folder), streamChildren lets the content of one
    // element go to an unnamed spill file in that folder as it is appended; the save splices
    // it in, so the file's bytes are those the tree would have given. Without a spill folder
    // streamChildren does nothing and the content stays in the tree, where it can be read.
    void setSpillFolder(const QString& folder) { spillFolder_ = folder; }
    const QString& spillFolder() const { return spillFolder_; }
    // The file the document will be saved to, when known before the content is streamed: the
    // content then goes straight into the new file's working copy behind what comes before it,
    // and a save to that file only adds the end, instead of copying the content once more. A
    // save elsewhere, or after the part before the content has changed, copies as usual.
    void setSaveTarget(const QString& path) { saveTarget_ = path; }

    // Streams the content of `_pNode` from now on. `_pNode` must be an element of the document
    // other than the document element, without text or children yet; one element per document.
    // Children must then be appended in document order: an element returned for the streamed
    // content stays usable until an element is appended to one of its ancestors, after which it
    // is written out and may be reused (appending to it then raises std::logic_error where it
    // can be detected). Its content can neither be read back nor changed by fnXmlNodeValueChange.
    // The spill file is never visible under a name and disappears with the document. Failures
    // to create or write it raise EFileError.
    void streamChildren(XmlElement* _pNode);

    // The fast road for a content of very many small elements without attributes (the general
    // ledger): the name is prepared once, texts come as UTF-8 bytes without any escaping yet.
    // Each call gives the document exactly what the node operation it stands for gives, in a
    // streamed content and in the tree alike.
    struct StreamedName {
        QString given;        // as the caller gave it
        const QString* name;  // escaped once, as stored
        std::string start;    // "<NAME>" in code page 932
        std::string end;      // "</NAME>"
        std::string empty;    // "<NAME/>"
    };
    const StreamedName* streamedName(const QString& _NodeText);
    // fnXmlNewChildNode(_pNode, name, "", "") with _pNode required.
    XmlElement* appendNode(XmlElement* _pNode, const StreamedName* _Name);
    // fnXmlNewChildBottomNodeA(_pNode, name, no attributes, QString::fromUtf8(_Value)).
    void appendLeafUtf8(XmlElement* _pNode, const StreamedName* _Name, std::string_view _Value);

    // Whether the content `_pNode` belongs to goes out as it is appended (streamChildren).
    bool streamsContent(const XmlElement* _pNode) const;
    // The text of a leaf made ready ahead of the writing, on any thread: the bytes appendLeafUtf8
    // writes between the tags for a UTF-8 value, in code page 932 and escaped. The answer is
    // valid until the next call of the same encoder.
    class LeafEncoder {
    public:
        LeafEncoder();
        ~LeafEncoder();
        LeafEncoder(const LeafEncoder&) = delete;
        LeafEncoder& operator=(const LeafEncoder&) = delete;
        std::string_view operator()(std::string_view _Value);

    private:
        struct Impl;
        std::unique_ptr<Impl> d;
    };
    // appendLeafUtf8 with a value a LeafEncoder made ready; for a streamed content only.
    void appendLeafEncoded(XmlElement* _pNode, const StreamedName* _Name, std::string_view _Encoded);
    // The bytes appendLeafEncoded writes for the leaf, added to `_Out`, so that many elements can
    // be put together in one piece (on any thread) and appended at once.
    static void encodedLeaf(std::string& _Out, const StreamedName* _Name, std::string_view _Encoded);
    // Appends complete children to `_pNode` of a streamed content as bytes put together from
    // StreamedName's tags and encodedLeaf: what the node operations they stand for would write.
    void appendEncodedContent(XmlElement* _pNode, std::string_view _Bytes);

private:
    struct Spill;
    bool streams(const XmlElement* parent) const;
    void streamedLeaf(XmlElement* parent, const StreamedName* name, std::string_view value, bool encoded);
    std::size_t openStreamedParent(XmlElement* parent, const QString* name);
    void makeSpillWritable();
    bool saveDirect(const QString& path) const;
    std::string documentUpTo(const XmlElement* streamed) const;
    XmlElement* appendChild(XmlElement* parent, const QString& name, const QString* text,
                            std::vector<XmlElement::Attribute>&& attributes);
    XmlElement* newElement(XmlElement* parent, const QString* name);
    XmlElement* appendStreamed(XmlElement* parent, const QString* name, const QString* text,
                               std::vector<XmlElement::Attribute>&& attributes);
    void closeStreamed(std::size_t depth);
    void setText(XmlElement* element, const QString& text);
    void setAttribute(XmlElement* element, const QString& name, const QString& value);
    XmlElement* parentOrRoot(XmlElement* node, const char* operation) const;
    const QString* internName(const QString& name);

    QString version_;
    QString encoding_;
    QString standalone_;
    // Elements live here for the document's life; a deque never moves what it holds.
    std::deque<XmlElement> elements_;
    XmlElement* root_ = nullptr;
    QString rootNamespace_;
    // Element names repeat by the hundred thousand in a general ledger: one copy each, at an
    // address that never moves.
    std::deque<QString> names_;
    QHash<QString, const QString*> nameIndex_;
    // Element texts, packed into large blocks instead of one allocation each.
    std::vector<std::unique_ptr<char16_t[]>> textBlocks_;
    char16_t* textBlock_ = nullptr;
    qsizetype textBlockFree_ = 0;
    QString spillFolder_;
    QString saveTarget_;
    std::unique_ptr<Spill> spill_;
    std::deque<StreamedName> streamedNames_;
};
