// The platform's pull parser for XML, as the system reads replies with it:
// node by node, names with their prefixes, attribute by attribute. Over
// QXmlStreamReader, which never fetches anything from outside; with DTD
// processing prohibited (the default) a document type declaration is an
// error, so no entity of a DTD is ever expanded.
#pragma once
#include "platform/win32/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>
#include <memory>

enum XmlNodeType {
  XmlNodeType_None = 0,
  XmlNodeType_Element = 1,
  XmlNodeType_Attribute = 2,
  XmlNodeType_Text = 3,
  XmlNodeType_CDATA = 4,
  XmlNodeType_ProcessingInstruction = 7,
  XmlNodeType_Comment = 8,
  XmlNodeType_DocumentType = 10,
  XmlNodeType_Whitespace = 13,
  XmlNodeType_EndElement = 15,
  XmlNodeType_XmlDeclaration = 17,
};

enum XmlReaderProperty { XmlReaderProperty_DtdProcessing = 2 };
enum DtdProcessing { DtdProcessing_Prohibit = 0, DtdProcessing_Parse = 1 };

// Failures of Read: the document is not well formed, or it has a DTD while
// DTD processing is prohibited.
constexpr HRESULT XML_E_MALFORMED = static_cast<HRESULT>(0xC00CEE01u);
constexpr HRESULT XML_E_DTD_PROHIBITED = static_cast<HRESULT>(0xC00CEE02u);

class QXmlStreamReader;

class IXmlReader {
public:
  IXmlReader();
  ~IXmlReader();
  IXmlReader(const IXmlReader&) = delete;
  IXmlReader& operator=(const IXmlReader&) = delete;

  HRESULT SetProperty(UINT property, intptr_t value);
  // Bytes: the encoding comes from a byte-order mark or the declaration
  // (UTF-8 when neither names one).
  HRESULT SetInput(const QByteArray& bytes);
  // Text that is decoded already: its characters are read as they are and
  // an encoding declaration is not followed.
  HRESULT SetInput(const QString& text);

  // S_OK with the next node, S_FALSE at the end of the document, a failure
  // at the first error (which ends the reading).
  HRESULT Read(XmlNodeType* nodeType);
  // Of the current node, or of the current attribute after MoveTo*Attribute.
  HRESULT GetLocalName(QString* name) const;
  HRESULT GetPrefix(QString* prefix) const;
  HRESULT GetQualifiedName(QString* name) const;
  HRESULT GetValue(QString* value) const;
  // S_FALSE when the element has no (further) attribute.
  HRESULT MoveToFirstAttribute();
  HRESULT MoveToNextAttribute();
  HRESULT MoveToElement();
  // Whether the current attribute was supplied by a DTD (never, here).
  bool IsDefault() const { return false; }

private:
  struct Node {
    XmlNodeType type = XmlNodeType_None;
    QString qualifiedName;
    QString value;
    QXmlStreamAttributes attributes;
  };
  HRESULT start(std::unique_ptr<QXmlStreamReader> reader);
  bool pull(Node& node, HRESULT& failure);
  // The qualified name of the current attribute, or else of the node.
  QString currentName() const;

  std::unique_ptr<QXmlStreamReader> pReader;
  bool bProhibitDtd = true;
  bool bFailed = false;
  bool bEnded = false;
  Node current;
  bool bHavePending = false;
  Node pending;
  int nAttribute = -1;
};

HRESULT CreateXmlReader(std::unique_ptr<IXmlReader>* reader);
