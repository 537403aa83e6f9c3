/*
 * Turns the tokens of a QXmlStreamReader into the nodes of a pull parser. SetInput puts a fresh
 * stream reader in place, and Read fetches from it through pull. Joining neighbouring character
 * data takes one node of look-ahead, which Read keeps in `pending` and hands out at its next call.
 * The getters answer from `current`, or from one of its attributes while nAttribute is 0 or more;
 * Read and MoveToElement set it back to -1. Read fails until an input has been set.
 */
#include "platform/xml/XmlLite.h"

#include <QXmlStreamReader>

namespace {

// Splits at the first colon: "a:b:c" gives "a" and "b:c". A colon at position 0 separates nothing,
// so ":a" has no prefix and keeps its whole name. Either result may be null when the caller does
// not want it.
void splitName(const QString& qualified, QString* prefix, QString* local) {
  const int colon = static_cast<int>(qualified.indexOf(QLatin1Char(':')));
  if (prefix) *prefix = colon > 0 ? qualified.left(colon) : QString();
  if (local) *local = colon > 0 ? qualified.mid(colon + 1) : qualified;
}

} // namespace

IXmlReader::IXmlReader() = default;
IXmlReader::~IXmlReader() = default;

HRESULT CreateXmlReader(std::unique_ptr<IXmlReader>* reader) {
  if (!reader) return E_POINTER;
  *reader = std::make_unique<IXmlReader>();
  return S_OK;
}

HRESULT IXmlReader::SetProperty(UINT property, intptr_t value) {
  if (property != XmlReaderProperty_DtdProcessing) return E_INVALIDARG;
  bProhibitDtd = value == DtdProcessing_Prohibit;
  return S_OK;
}

HRESULT IXmlReader::SetInput(const QByteArray& bytes) { return start(std::make_unique<QXmlStreamReader>(bytes)); }

HRESULT IXmlReader::SetInput(const QString& text) { return start(std::make_unique<QXmlStreamReader>(text)); }

HRESULT IXmlReader::start(std::unique_ptr<QXmlStreamReader> reader) {
  pReader = std::move(reader);
  // Names as written, prefixes included; namespace declarations stay
  // attributes.
  pReader->setNamespaceProcessing(false);
  // What is left of an earlier input must go, or Read would hand out its pending node first or
  // refuse the new document. The DTD setting is kept.
  bFailed = false;
  bEnded = false;
  bHavePending = false;
  return S_OK;
}

// The next node as the platform's parser reports it: adjacent pieces of
// character data are one text node (one whitespace node when they are all
// blank); a CDATA section is a node of its own.
bool IXmlReader::pull(Node& node, HRESULT& failure) {
  for (;;) {
    const QXmlStreamReader::TokenType token = pReader->readNext();
    node = Node();
    switch (token) {
    case QXmlStreamReader::StartDocument:
      // The stream reader begins a document with this token even where no XML declaration is
      // written; without a version there was none, and no node is made.
      if (pReader->documentVersion().isEmpty()) continue;
      node.type = XmlNodeType_XmlDeclaration;
      node.qualifiedName = QStringLiteral("xml");
      return true;
    case QXmlStreamReader::DTD:
      if (bProhibitDtd) {
        failure = XML_E_DTD_PROHIBITED;
        return false;
      }
      node.type = XmlNodeType_DocumentType;
      node.value = pReader->text().toString();
      return true;
    case QXmlStreamReader::StartElement:
      node.type = XmlNodeType_Element;
      node.qualifiedName = pReader->qualifiedName().toString();
      node.attributes = pReader->attributes();
      return true;
    case QXmlStreamReader::EndElement:
      node.type = XmlNodeType_EndElement;
      node.qualifiedName = pReader->qualifiedName().toString();
      return true;
    case QXmlStreamReader::Characters:
      // CDATA is asked first: a blank CDATA section must stay a node of its own, and Read would
      // join it to the text beside it if it came as whitespace.
      node.type = pReader->isCDATA() ? XmlNodeType_CDATA
                                     : (pReader->isWhitespace() ? XmlNodeType_Whitespace : XmlNodeType_Text);
      node.value = pReader->text().toString();
      return true;
    case QXmlStreamReader::Comment:
      node.type = XmlNodeType_Comment;
      node.value = pReader->text().toString();
      return true;
    case QXmlStreamReader::ProcessingInstruction:
      node.type = XmlNodeType_ProcessingInstruction;
      node.qualifiedName = pReader->processingInstructionTarget().toString();
      node.value = pReader->processingInstructionData().toString();
      return true;
    case QXmlStreamReader::EndDocument:
      failure = S_FALSE;
      return false;
    case QXmlStreamReader::EntityReference:
      continue;
    default:
      failure = XML_E_MALFORMED;
      return false;
    }
  }
}

HRESULT IXmlReader::Read(XmlNodeType* nodeType) {
  if (!pReader) return E_FAIL;
  // A failure's own code is returned once at most; later calls give XML_E_MALFORMED, after a
  // prohibited DTD too.
  if (bFailed) return XML_E_MALFORMED;
  nAttribute = -1;
  if (bEnded && !bHavePending) return S_FALSE;
  HRESULT failure = S_OK;
  if (bHavePending) {
    current = pending;
    bHavePending = false;
  } else if (!pull(current, failure)) {
    bFailed = failure != S_FALSE;
    bEnded = failure == S_FALSE;
    if (nodeType) *nodeType = XmlNodeType_None;
    return failure;
  }
  // The stream may give one run of characters in pieces. "a", " " and "b" become one text node "a
  // b"; a single piece that is not blank makes the whole node text.
  if (current.type == XmlNodeType_Text || current.type == XmlNodeType_Whitespace) {
    Node next;
    HRESULT nextFailure = S_OK;
    while (pull(next, nextFailure)) {
      if (next.type != XmlNodeType_Text && next.type != XmlNodeType_Whitespace) {
        pending = next;
        bHavePending = true;
        break;
      }
      current.value += next.value;
      if (next.type == XmlNodeType_Text) current.type = XmlNodeType_Text;
    }
    // An error after the text ends the reading at the next call.
    if (!bHavePending && nextFailure != S_FALSE && nextFailure != S_OK) bFailed = true;
    // The text already read is still returned with S_OK; the next call reports the end.
    if (!bHavePending && nextFailure == S_FALSE) bEnded = true;
  }
  if (nodeType) *nodeType = current.type;
  return S_OK;
}

QString IXmlReader::currentName() const {
  return nAttribute >= 0 ? current.attributes.at(nAttribute).qualifiedName().toString() : current.qualifiedName;
}

HRESULT IXmlReader::GetLocalName(QString* name) const {
  if (!name) return E_POINTER;
  splitName(currentName(), nullptr, name);
  return S_OK;
}

HRESULT IXmlReader::GetPrefix(QString* prefix) const {
  if (!prefix) return E_POINTER;
  splitName(currentName(), prefix, nullptr);
  return S_OK;
}

HRESULT IXmlReader::GetQualifiedName(QString* name) const {
  if (!name) return E_POINTER;
  *name = currentName();
  return S_OK;
}

HRESULT IXmlReader::GetValue(QString* value) const {
  if (!value) return E_POINTER;
  *value = nAttribute >= 0 ? current.attributes.at(nAttribute).value().toString() : current.value;
  return S_OK;
}

HRESULT IXmlReader::MoveToFirstAttribute() {
  if (current.type != XmlNodeType_Element || current.attributes.isEmpty()) return S_FALSE;
  nAttribute = 0;
  return S_OK;
}

HRESULT IXmlReader::MoveToNextAttribute() {
  // Refuses before MoveToFirstAttribute (nAttribute is -1), and on the last attribute stays there.
  if (nAttribute < 0 || nAttribute + 1 >= current.attributes.size()) return S_FALSE;
  ++nAttribute;
  return S_OK;
}

HRESULT IXmlReader::MoveToElement() {
  nAttribute = -1;
  return S_OK;
}
