// The flat element list of a reply and its four look-ups.
#include "net/uXMLTagList.h"

#include <gtest/gtest.h>

TEST(XmlTagList, AReplyGivesItsElementsInOrderWithValuesAndAttributes) {
  const TXMLTagList list(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                        "<rsp stat=\"ok\">\n  <photoid>123</photoid>\n</rsp>\n"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].strTagName, QStringLiteral("RSP"));
  EXPECT_EQ(list[0].strTagValue, QString());
  EXPECT_EQ(list[0].mTagAttributes.at(QStringLiteral("STAT")), QStringLiteral("ok"));
  EXPECT_EQ(list[1].strTagName, QStringLiteral("PHOTOID"));
  EXPECT_EQ(getTagValue(list, QStringLiteral("photoid")), QStringLiteral("123"));
  EXPECT_EQ(getTagValue(list, QStringLiteral("PhotoId")), QStringLiteral("123"));
  EXPECT_EQ(getTagAttribute(list, QStringLiteral("rsp"), QStringLiteral("stat")), QStringLiteral("ok"));
  EXPECT_EQ(getTagValue(list, QStringLiteral("missing")), QString());
}

TEST(XmlTagList, TextBelongsToTheLastElementStartedAndNestingIsLost) {
  const TXMLTagList list(QStringLiteral("<a>x<b>y</b>z</a>"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].strTagValue, QStringLiteral("x"));
  EXPECT_EQ(list[1].strTagValue, QStringLiteral("z"));
}

TEST(XmlTagList, RepeatedElementsAreFoundInOrderAndFilteredByAnAttribute) {
  const TXMLTagList list(
      QStringLiteral("<images><image size=\"s\" url=\"u1\">one</image><image size=\"m\" url=\"u2\">two</image>"
                     "<image size=\"S\" url=\"u3\">three</image></images>"));
  QStringList out{QStringLiteral("stale")};
  EXPECT_EQ(findTagValues(list, out, QStringLiteral("image")), 3);
  EXPECT_EQ(out, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
  EXPECT_EQ(getTagValue(list, QStringLiteral("image")), QStringLiteral("one"));
  EXPECT_EQ(getTagAttribute(list, QStringLiteral("image"), QStringLiteral("url"), QStringLiteral("size"),
                            QStringLiteral("m")),
            QStringLiteral("u2"));
  // The filter value compares exactly; the filter name in any case.
  EXPECT_EQ(findTagAttributes(list, out, QStringLiteral("image"), QStringLiteral("URL"), QStringLiteral("Size"),
                              QStringLiteral("S")),
            1);
  EXPECT_EQ(out, QStringList{QStringLiteral("u3")});
  EXPECT_EQ(findTagAttributes(list, out, QStringLiteral("image"), QStringLiteral("url"), QStringLiteral("size")), 3);
  EXPECT_EQ(findTagValues(list, out, QStringLiteral("nothing")), 0);
  EXPECT_TRUE(out.isEmpty());
}

TEST(XmlTagList, EntitiesAreDecodedCdataIsSkippedAndLayoutWhitespaceKeepsNoValue) {
  const TXMLTagList list(QStringLiteral("<r>\n  <t>a &amp; b &lt;c&gt; &#233;</t>\n  <c><![CDATA[raw <x>]]></c>\n"
                                        "  <m>keep<![CDATA[skip]]></m>\n</r>"));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].strTagValue, QString());
  EXPECT_EQ(list[1].strTagValue, QStringLiteral("a & b <c> é"));
  EXPECT_EQ(list[2].strTagValue, QString());
  EXPECT_EQ(list[3].strTagValue, QStringLiteral("keep"));
}

TEST(XmlTagList, ADocumentTypeEndsTheListBeforeAnyElement) {
  const TXMLTagList list(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"boom\">]>\n<r>&e;</r>"));
  EXPECT_TRUE(list.empty());
  const TXMLTagList external(QStringLiteral("<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/x.dtd\"><r/>"));
  EXPECT_TRUE(external.empty());
}

TEST(XmlTagList, ADamagedReplyKeepsTheElementsBeforeTheError) {
  const TXMLTagList damaged(QStringLiteral("<rsp><a>1</a><b>2</b><c>3</"));
  ASSERT_GE(damaged.size(), 2u);
  EXPECT_EQ(getTagValue(damaged, QStringLiteral("a")), QStringLiteral("1"));
  EXPECT_EQ(getTagValue(damaged, QStringLiteral("b")), QStringLiteral("2"));
  const TXMLTagList html(QStringLiteral("<html><body><p>Error<br></p></body></html>"));
  EXPECT_EQ(getTagValue(html, QStringLiteral("missing")), QString());
  const TXMLTagList plain(QStringLiteral("Internal Server Error"));
  EXPECT_TRUE(plain.empty());
}

TEST(XmlTagList, PrefixesStayInNamesAndDeclarationsAreAttributes) {
  const TXMLTagList list(
      QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
                     "xmlns:a=\"urn:a\" xmlns:b=\"urn:b\">"
                     "<media:thumbnail url=\"t.jpg\" a:size=\"1\" b:size=\"2\"/></feed>"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].mTagAttributes.at(QStringLiteral("XMLNS")), QStringLiteral("http://www.w3.org/2005/Atom"));
  EXPECT_EQ(list[0].mTagAttributes.at(QStringLiteral("MEDIA")), QStringLiteral("http://search.yahoo.com/mrss/"));
  EXPECT_EQ(list[1].strTagName, QStringLiteral("MEDIA:THUMBNAIL"));
  EXPECT_EQ(getTagAttribute(list, QStringLiteral("media:thumbnail"), QStringLiteral("url")), QStringLiteral("t.jpg"));
  EXPECT_EQ(getTagAttribute(list, QStringLiteral("thumbnail"), QStringLiteral("url")), QString());
  // The later of two attributes with one local name wins.
  EXPECT_EQ(list[1].mTagAttributes.at(QStringLiteral("SIZE")), QStringLiteral("2"));
}

TEST(XmlTagList, TheWholeTextIsReadWhateverItsLengthInBytes) {
  QString text = QStringLiteral("<r>");
  for (int i = 0; i < 200; ++i)
    text += QStringLiteral("<p>Größe ☃ %1</p>").arg(i);
  text += QStringLiteral("<link>last</link></r>");
  const TXMLTagList list(text);
  EXPECT_EQ(getTagValue(list, QStringLiteral("link")), QStringLiteral("last"));
  // A declared encoding does not re-decode text that is decoded already.
  const TXMLTagList declared(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Grüße</r>"));
  EXPECT_EQ(getTagValue(declared, QStringLiteral("r")), QStringLiteral("Grüße"));
}
