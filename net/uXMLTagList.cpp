/*
 * Turns XML text into a flat list with a pull parser and answers look-ups by scanning that list
 * from the front. Parsing and look-ups meet in one convention: names are upper-cased on both
 * sides, so the comparisons themselves can be exact. Parse failures are not reported; the list
 * keeps whatever elements were complete by then.
 */
#include "net/uXMLTagList.h"

#include "platform/xml/XmlLite.h"

#include <memory>

namespace {

// Touches only a to z, so the result does not depend on the locale and other letters must match
// exactly.
QString upperAscii(QString text) {
  for (QChar& ch : text)
    if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ch = QChar(ch.unicode() - 32);
  return text;
}

void readAttributes(IXmlReader& reader, _TXMLTagStruct& tag) {
  if (reader.MoveToFirstAttribute() != S_OK) return;
  do {
    // In a do-while loop, continue still evaluates the condition, so a defaulted attribute is
    // skipped and the reader moves on.
    if (reader.IsDefault()) continue;
    QString name, value;
    if (FAILED(reader.GetLocalName(&name)) || FAILED(reader.GetValue(&value))) break;
    // The prefix is dropped, so of two attributes sharing a local name the later wins: a:id="1"
    // b:id="2" leaves ID as 2.
    tag.mTagAttributes[upperAscii(name)] = value;
  } while (reader.MoveToNextAttribute() == S_OK);
  reader.MoveToElement();
}

// An empty filter value asks only that the attribute exists. Without a filter name the filter
// value is ignored.
bool matches(const _TXMLTagStruct& tag, const QString& wanted, const QString& filterName, const QString& filterValue) {
  if (tag.strTagName != wanted) return false;
  if (filterName.isEmpty()) return true;
  const auto it = tag.mTagAttributes.find(upperAscii(filterName));
  return it != tag.mTagAttributes.end() && (filterValue.isEmpty() || it->second == filterValue);
}

} // namespace

TXMLTagList::TXMLTagList(const QString& text) { parseXML(*this, text); }

void parseXML(TXMLTagList& list, const QString& text) {
  std::unique_ptr<IXmlReader> reader;
  if (FAILED(CreateXmlReader(&reader)) ||
      FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)))
    return;
  // The whole text goes to the parser, whatever its length in bytes; it is
  // decoded already, so its characters are read as they are.
  if (FAILED(reader->SetInput(text))) return;
  XmlNodeType type = XmlNodeType_None;
  // Read returns S_FALSE at the end of the input, so this test stops on the normal end as well as
  // on an error.
  while (reader->Read(&type) == S_OK) {
    if (type == XmlNodeType_Element) {
      QString local, prefix;
      if (FAILED(reader->GetLocalName(&local)) || FAILED(reader->GetPrefix(&prefix))) break;
      _TXMLTagStruct tag;
      tag.strTagName = upperAscii(prefix.isEmpty() ? local : prefix + QLatin1Char(':') + local);
      readAttributes(*reader, tag);
      list.push_back(std::move(tag));
    } else if (type == XmlNodeType_Text) {
      if (list.empty()) break;
      QString value;
      if (FAILED(reader->GetValue(&value))) break;
      // End tags are not tracked, so text goes to the element started last. In <a>x<b>y</b>z</a>,
      // A gets x and B gets y, which z then replaces.
      list.back().strTagValue = value;
    }
  }
}

// The first match decides, even if its value is empty, so an empty result does not prove that the
// tag is absent.
QString getTagValue(const TXMLTagList& list, const QString& tag, const QString& filterName,
                    const QString& filterValue) {
  const QString wanted = upperAscii(tag);
  for (const auto& t : list)
    if (matches(t, wanted, filterName, filterValue)) return t.strTagValue;
  return QString();
}

QString getTagAttribute(const TXMLTagList& list, const QString& tag, const QString& attribute,
                        const QString& filterName, const QString& filterValue) {
  const QString wanted = upperAscii(tag), key = upperAscii(attribute);
  for (const auto& t : list) {
    // A matching element that lacks the attribute does not end the search; a later one may still
    // supply it.
    if (!matches(t, wanted, filterName, filterValue)) continue;
    const auto it = t.mTagAttributes.find(key);
    if (it != t.mTagAttributes.end()) return it->second;
  }
  return QString();
}

int32_t findTagValues(const TXMLTagList& list, QStringList& out, const QString& tag, const QString& filterName,
                      const QString& filterValue) {
  out.clear();
  const QString wanted = upperAscii(tag);
  for (const auto& t : list)
    if (matches(t, wanted, filterName, filterValue)) out << t.strTagValue;
  return static_cast<int32_t>(out.size());
}

int32_t findTagAttributes(const TXMLTagList& list, QStringList& out, const QString& tag, const QString& attribute,
                          const QString& filterName, const QString& filterValue) {
  out.clear();
  const QString wanted = upperAscii(tag), key = upperAscii(attribute);
  for (const auto& t : list) {
    if (!matches(t, wanted, filterName, filterValue)) continue;
    const auto it = t.mTagAttributes.find(key);
    // Elements without the attribute add nothing, so positions here need not line up with those
    // from findTagValues.
    if (it != t.mTagAttributes.end()) out << it->second;
  }
  return static_cast<int32_t>(out.size());
}
