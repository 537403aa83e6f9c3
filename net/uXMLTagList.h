// The reader of the services' XML replies: a flat list of a document's
// elements in document order (names upper-cased, prefixes kept), each with
// the last text seen after its start and its attributes by upper-cased local
// name; and four look-ups over it. A document type declaration ends the
// list (DTD processing is prohibited), as does the first error.
#pragma once
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

using TXMLAttributesMap = std::map<QString, QString>;

struct _TXMLTagStruct {
  QString strTagName;
  QString strTagValue;
  TXMLAttributesMap mTagAttributes;
};

class TXMLTagList : public std::vector<_TXMLTagStruct> {
public:
  explicit TXMLTagList(const QString& text);
};

// Appends the text's elements to the list.
void parseXML(TXMLTagList& list, const QString& text);

// Tags and attribute names compare upper-cased in the ASCII range; a filter
// value compares exactly. An empty filter name matches every element.
QString getTagValue(const TXMLTagList& list, const QString& tag, const QString& filterName = QString(),
                    const QString& filterValue = QString());
QString getTagAttribute(const TXMLTagList& list, const QString& tag, const QString& attribute,
                        const QString& filterName = QString(), const QString& filterValue = QString());
int32_t findTagValues(const TXMLTagList& list, QStringList& out, const QString& tag,
                      const QString& filterName = QString(), const QString& filterValue = QString());
int32_t findTagAttributes(const TXMLTagList& list, QStringList& out, const QString& tag, const QString& attribute,
                          const QString& filterName = QString(), const QString& filterValue = QString());
