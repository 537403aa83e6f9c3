// Replies of the hosting services as the upload clients read them: the
// bytes as text, the XML reader's list of elements, the look-ups the
// clients make over it, every value and attribute split as an address (a
// returned link), and the reply masked for the debug log.
#include "fuzz/FuzzSupport.h"
#include "net/uInternetStatusForm.h"
#include "net/uXMLTagList.h"
#include "platform/win32/CodePage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ol::fuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = ol::text::decodeAnsi(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  const TXMLTagList tags(text);
  QStringList found;
  for (const char* tag : {"status", "image_link", "rsp", "err", "link", "content", "media:thumbnail"}) {
    const QString name = QString::fromLatin1(tag);
    (void)splitUrl(getTagValue(tags, name));
    (void)splitUrl(
        getTagAttribute(tags, name, QStringLiteral("href"), QStringLiteral("rel"), QStringLiteral("alternate")));
    findTagValues(tags, found, name);
    findTagAttributes(tags, found, name, QStringLiteral("url"));
  }
  // Every element by its own name, as a user's tag names a custom reply's link.
  for (size_t i = 0; i < std::min<size_t>(tags.size(), 32); ++i) {
    const _TXMLTagStruct& tag = tags[i];
    findTagValues(tags, found, tag.strTagName,
                  tag.mTagAttributes.empty() ? QString() : tag.mTagAttributes.begin()->first,
                  tag.mTagAttributes.empty() ? QString() : tag.mTagAttributes.begin()->second);
    (void)splitUrl(tag.strTagValue);
    for (const auto& [name, value] : tag.mTagAttributes)
      (void)splitUrl(value);
  }
  for (const QString& link : found)
    (void)splitUrl(link);
  (void)maskSecrets(text);
  return 0;
}
