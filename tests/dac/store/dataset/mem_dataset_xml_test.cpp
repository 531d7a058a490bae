// The rowset XML export: whole documents compared byte for byte with text
// written out by hand, the data type attributes of every type, row values,
// and failures that leave the target file and the dataset as they were.
// Every document is parsed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "dac/framework/data/fields/field.h"
#include "dac/framework/values/text_conversions.h"
#include "dac/store/xml/xml_export_text.h"
#include "platform/files/files.h"
#include "platform/text/code_page.h"
#include "platform/text/format_settings.h"
#include "platform/text/xml_document.h"
#include "platform/time/date_time.h"
#include "tests/dac/framework/settings_guard.h"
#include "tests/dac/store/test_mem_dataset.h"
#include "tests/support/test_folder.h"

namespace dac {
namespace {

using testing::Column;
using testing::MakeDataSet;

// The fixed opening of every export, up to the first column's attribute type; the whole-document
// test appends the expected schema and rows to it, so the exporter's header must match it byte for
// byte.
constexpr char kHead[] =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n"
    "  <s:Schema id='RowsetSchema'>\r\n"
    "    <s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n";

// The whole document, parsed back to check it is XML.
std::string Export(TMemDataSet& ds) {
  // The export goes to memory, and the text is then taken from the stream's buffer with its exact
  // size.
  TMemoryStream stream;
  ds.SaveToXML(stream);
  std::string text(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
  // EXPECT rather than ASSERT, so a document that fails this check is still returned for the
  // caller to compare.
  EXPECT_EQ(plat::XmlDocument::Parse(text).DocumentElement().Name(), "xml");
  return text;
}

TEST(MemDataSetXml, WritesTheWholeDocument) {
  SettingsGuard settings;
  // A comma is set as the process decimal separator, yet the expected AMOUNT is '3.5', because the
  // export writes floats with a point whatever the setting.
  plat::ProcessFormatSettings().decimal_separator = ',';
  // Each column gives a name, a type, a size and optional further values. Because "first name" has
  // a space, it is written as name='c1' with the real name in rs:name, and its dt:maxLength comes
  // from the 20, not the size 21.
  auto ds = MakeDataSet({{"ID", dtInteger, 4}, {"first name", dtString, 21, 20}, {"NOTE", dtMemo, kReferenceSlotSize},
                         {"AMOUNT", dtFloat, 8, 15}});
  // The rows cover escaping, nulls after a value, and a row of nulls only. Null values are left
  // out of a row, and a row with no attribute is written as an opening and a closing tag instead
  // of a self-closing one.
  ds->AddSource({{1, "Ann & <Bo>'s \"x\"", "line 1\r\nline 2\ttab", 3.5},
                 {2, Variant::Null(), Variant::Null(), Variant::Null()},
                 {Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()}});
  ds->Open();
  // Set after Open. The key flag gives rs:keycolumn='true', and the required flag replaces
  // rs:nullable with rs:maybenull='false' on the datatype element.
  ds->Data()->FieldByName("ID")->SetIsKey(true);
  ds->F("ID")->SetRequired(true);
  // Leaves the cursor on record 2 rather than record 1, so the RecNo check below tests a position
  // the export has to restore.
  ds->Next();
  // Every line ends in CR LF, and the memo's kReferenceSlotSize becomes dt:maxLength='2147483647'
  // with rs:long. The markup characters, CR, LF and tab are written as hex character references.
  const std::string expected =
      std::string(kHead) +
      "      <s:AttributeType name='ID' rs:number='1' rs:writeunknown='true' rs:basecolumn='ID' rs:keycolumn='true'>\r\n"
      "        <s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' rs:maybenull='false' />\r\n"
      "      </s:AttributeType>\r\n"
      "      <s:AttributeType name='c1' rs:name='first name' rs:number='2' rs:nullable='true' rs:writeunknown='true' "
      "rs:basecolumn='first name'>\r\n"
      "        <s:datatype dt:type='string' dt:maxLength='20' rs:dbtype='str' />\r\n"
      "      </s:AttributeType>\r\n"
      "      <s:AttributeType name='NOTE' rs:number='3' rs:nullable='true' rs:writeunknown='true' rs:basecolumn='NOTE'>\r\n"
      "        <s:datatype dt:type='string' dt:maxLength='2147483647' rs:dbtype='str' rs:long='true' />\r\n"
      "      </s:AttributeType>\r\n"
      "      <s:AttributeType name='AMOUNT' rs:number='4' rs:nullable='true' rs:writeunknown='true' "
      "rs:basecolumn='AMOUNT'>\r\n"
      "        <s:datatype dt:type='float' dt:maxLength='8' rs:precision='15' />\r\n"
      "      </s:AttributeType>\r\n"
      "      <s:extends type='rs:rowbase' />\r\n"
      "    </s:ElementType>\r\n"
      "  </s:Schema>\r\n"
      "  <rs:data>\r\n"
      "    <z:row ID='1' c1='Ann &#x26; &#x3c;Bo&#x3e;&#x27;s &#x22;x&#x22;' "
      "NOTE='line 1&#xd;&#xa;line 2&#x9;tab' AMOUNT='3.5' />\r\n"
      "    <z:row ID='2' />\r\n"
      "    <z:row>\r\n"
      "    </z:row>\r\n"
      "  </rs:data>\r\n"
      "</xml>";
  const std::string text = Export(*ds);
  EXPECT_EQ(text, expected);
  // The export comes back to the record it started from.
  EXPECT_EQ(ds->RecNo(), 2);
  // Parsing turns the character references back, so the attributes must equal the stored values
  // exactly, including line breaks and tab.
  const plat::XmlDocument document = plat::XmlDocument::Parse(text);
  // The first child of rs:data is the first row, the one with ID 1.
  const plat::XmlElement row = document.DocumentElement().Child("rs:data")->Children()[0];
  EXPECT_EQ(row.Attribute("NOTE"), "line 1\r\nline 2\ttab");
  EXPECT_EQ(row.Attribute("c1"), "Ann & <Bo>'s \"x\"");
}

TEST(MemDataSetXml, AnEmptyDatasetClosedBeforeIsClosedAfter) {
  // The renamed columns are counted on their own. "a b", "x y" and "1st" become c1, c2 and c3, the
  // last one because it starts with a digit, while "a1" keeps its name as column 4.
  auto ds = MakeDataSet({{"a b", dtInteger, 4}, {"x y", dtInteger, 4}, {"1st", dtInteger, 4}, {"a1", dtInteger, 4}});
  // The dataset is never opened, yet the export still writes the schema and an empty data section,
  // and the dataset is inactive again afterwards.
  const std::string text = Export(*ds);
  EXPECT_FALSE(ds->GetActive());
  for (const char* part : {"name='c1' rs:name='a b'", "name='c2' rs:name='x y'", "name='c3' rs:name='1st'",
                           "name='a1' rs:number='4'", "  <rs:data>\r\n  </rs:data>\r\n</xml>"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

TEST(MemDataSetXml, DescribesEveryDataType) {
  struct Case {
    Column column;
    const char* datatype;
  };
  // Mappings the cases pin down: a float with precision 7 becomes r4 with 4 bytes, BCD is written
  // as currency, byte and wide string columns take their fourth value as dt:maxLength, a GUID
  // gives 16 whatever its size, and a variant has only dt:type.
  const Case cases[] = {
      {{"I8", dtInt8, 2, 3}, "dt:type='i1' dt:maxLength='2' rs:precision='3'"},
      {{"S", dtSmallint, 2}, "dt:type='i2' dt:maxLength='2' rs:precision='5'"},
      {{"W", dtWord, 2, 5}, "dt:type='ui2' dt:maxLength='2' rs:precision='5'"},
      {{"U", dtUInt32, 4, 10}, "dt:type='ui4' dt:maxLength='4' rs:precision='10'"},
      {{"L", dtLargeint, 8}, "dt:type='i8' dt:maxLength='8' rs:precision='19'"},
      {{"R", dtFloat, 8, 7}, "dt:type='r4' dt:maxLength='4' rs:precision='7'"},
      {{"D", dtDate, 8}, "dt:type='date' dt:maxLength='8' rs:scale='0' rs:precision='0'"},
      {{"T", dtTime, 8}, "dt:type='time' dt:maxLength='8' rs:scale='0' rs:precision='0'"},
      {{"DT", dtDateTime, 8}, "dt:type='datetime' rs:dbtype='variantdate' dt:maxLength='8' rs:scale='0' rs:precision='0'"},
      {{"B", dtBoolean, 2}, "dt:type='boolean' dt:maxLength='2'"},
      {{"C", dtCurrency, 8, 19}, "dt:type='number' rs:dbtype='currency' dt:maxLength='8' rs:precision='19'"},
      {{"N", dtBCD, 8, 12}, "dt:type='number' rs:dbtype='currency' dt:maxLength='8' rs:precision='12'"},
      {{"FB", dtFmtBCD, 34, 10, 2}, "dt:type='number' rs:dbtype='numeric' dt:maxLength='34' rs:scale='2' rs:precision='10'"},
      {{"BL", dtBlob, kReferenceSlotSize}, "dt:type='bin.hex' dt:maxLength='2147483647' rs:long='true'"},
      {{"BY", dtBytes, 3, 3}, "dt:type='bin.hex' dt:maxLength='3'"},
      {{"VB", dtVarBytes, 6, 4}, "dt:type='bin.hex' dt:maxLength='4'"},
      {{"WS", dtWideString, 22, 10}, "dt:type='string' dt:maxLength='10'"},
      {{"WM", dtWideMemo, kReferenceSlotSize}, "dt:type='string' dt:maxLength='2147483647' rs:long='true'"},
      {{"G", dtGuid, 39, 38}, "dt:type='uuid' dt:maxLength='16'"},
      {{"FX", dtString, 5, 4, 0, true}, "dt:type='string' dt:maxLength='4' rs:dbtype='str' rs:fixedlength='true'"},
      {{"X", dtExtString, kReferenceSlotSize, 20}, "dt:type='string' dt:maxLength='20' rs:dbtype='str'"},
      {{"V", dtVariant, kReferenceSlotSize}, "dt:type='string'"},
  };
  for (const Case& c : cases) {
    auto ds = MakeDataSet({c.column});
    // Because the search includes "<s:datatype " and the closing " />", the element must hold
    // exactly these attributes in this order. The column name is printed on failure.
    EXPECT_NE(Export(*ds).find("<s:datatype " + std::string(c.datatype) + " />"), std::string::npos) << c.column.name;
  }
}

TEST(MemDataSetXml, WritesRowValues) {
  SettingsGuard settings;
  plat::ProcessFormatSettings().decimal_separator = ',';
  DateTime moment = 0;
  // ASSERT, since every row value below is built from this moment.
  ASSERT_TRUE(plat::TryEncodeDateTime(2004, 3, 5, 7, 8, 9, 250, moment));
  auto ds = MakeDataSet({{"DT", dtDateTime, 8}, {"T", dtTime, 8}, {"D", dtDate, 8}, {"B", dtBoolean, 2},
                         {"C", dtCurrency, 8, 19}, {"FB", dtFmtBCD, 34, 10, 2}, {"BL", dtBlob, kReferenceSlotSize},
                         {"VB", dtVarBytes, 6, 4}, {"WS", dtWideString, 22, 10}, {"L", dtLargeint, 8}});
  ds->AddSource({{Variant::FromDateTime(moment), Variant::FromDateTime(moment), Variant::FromDateTime(moment), true,
                  12.5, Variant(StrToBcd("1,25")), std::string("\x00\xAB\x10", 3), Variant(TBytes{0x01, 0xFF}),
                  Variant(WideString(u"\u00e9t\u00e9")), int64_t{-9000000000}}});
  // The moment carries 250 ms, but DT and T are written to whole seconds and D gets a zero time.
  // Currency uses a point, while FmtBCD keeps the process comma. Blob and byte values are
  // uppercase hex, including the zero byte, the wide string is UTF-8, and L needs more than 32
  // bits.
  EXPECT_NE(Export(*ds).find("<z:row DT='2004-03-05T07:08:09' T='07:08:09' D='2004-03-05T00:00:00' B='True' C='12.5' "
                             "FB='1,25' BL='00AB10' VB='01FF' WS='\xc3\xa9t\xc3\xa9' L='-9000000000' />"),
            std::string::npos);
}

TEST(MemDataSetXml, FailuresLeaveTheFileAndTheDataset) {
  plat::testing::TestFolder folder;
  const std::string path = folder.path() + "/rows.xml";
  // The file holds "old" before any export, so a failed save can be seen to leave it as it was.
  plat::WriteFileAtomic(path, "old");
  auto ds = MakeDataSet({{"ID", dtInteger, 4}, {"NAME", dtString, 11, 10}});
  // The second row's byte 0x01 is a control character XML cannot carry. Last puts the cursor on
  // record 3 before the save.
  ds->AddSource({{1, "fine"}, {2, "bad\x01"}, {3, "after"}});
  ds->Open();
  ds->Last();
  try {
    ds->SaveToXML(path);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'NAME' holds a control character that XML does not allow");
  }
  // After the failure the file still holds the old text, the cursor is back on record 3, and
  // controls are enabled again.
  EXPECT_EQ(plat::ReadWholeFile(path), "old");
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_FALSE(ds->ControlsDisabled());
  // The bad value is fixed in the source and the dataset is closed. The next save, made from the
  // closed dataset, writes the fixed value.
  ds->Rows().source[1][1] = "good";
  ds->Close();
  ds->SaveToXML(path);
  EXPECT_NE(plat::ReadWholeFile(path).find("NAME='good'"), std::string::npos);
  // The first entry listed in the folder is the target file itself.
  EXPECT_EQ(std::filesystem::directory_iterator(folder.path())->path().filename(), "rows.xml");

  // U+FFFE and U+FFFF are no XML characters either; a lone surrogate goes as U+FFFD.
  auto wide = MakeDataSet({{"ID", dtInteger, 4}, {"W", dtWideString, 22, 10}, {"M", dtWideMemo, kReferenceSlotSize}});
  // W holds a lone surrogate, which does not fail, and M holds U+FFFE, which does. So the loop's
  // first pass, which makes no edit, names M.
  wide->AddSource({{1, Variant(WideString(u"a\xd800")), Variant(WideString(u"\xfffe"))}});
  wide->Open();
  // The later passes put U+FFFF or U+FFFE into W and clear M, so the error moves to W; this
  // message differs from the control-character one.
  for (const char16_t* text : {u"", u"b\xffff", u"c\xfffe"}) {
    if (*text) {
      wide->Edit();
      wide->F("W")->SetAsWideString(text);
      wide->F("M")->SetAsWideString(u"");
      wide->Post();
    }
    try {
      wide->SaveToXML(path);
      FAIL();
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.what(), "Field '" + std::string(*text ? "W" : "M") + "' holds a character that XML does not allow");
    }
  }
  // The earlier good export is still in the file after all three failures.
  EXPECT_NE(plat::ReadWholeFile(path).find("NAME='good'"), std::string::npos);
  wide->Edit();
  wide->F("W")->SetAsWideString(u"a\xd800");
  wide->Post();
  // M's source gets U+FFFD followed by a character outside the basic plane. The export writes the
  // lone surrogate in W as U+FFFD and the pair as a single four-byte UTF-8 sequence.
  wide->Rows().source[0][2] = Variant(WideString(u"\xfffd\U0001F600"));
  wide->Close();
  EXPECT_NE(Export(*wide).find("W='a\xef\xbf\xbd' M='\xef\xbf\xbd\xf0\x9f\x98\x80'"), std::string::npos);

  // A reference column under the object view is rejected with "Data type is not supported", and
  // the dataset, closed before, stays closed.
  auto objects = MakeDataSet({{"ID", dtInteger, 4}, {"O", dtReference, kReferenceSlotSize}});
  objects->SetObjectView(true);
  TMemoryStream stream;
  try {
    objects->SaveToXML(stream);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Data type is not supported");
  }
  EXPECT_FALSE(objects->GetActive());
}

TEST(MemDataSetXml, TextHelpers) {
  // The five markup characters and tab, LF and CR become hex character references, and every other
  // character passes unchanged.
  EXPECT_EQ(XMLEncode("a&b'c\"d<e>f\tg\nh\ri"), "a&#x26;b&#x27;c&#x22;d&#x3c;e&#x3e;f&#x9;g&#xa;h&#xd;i");
  // Every occurrence of the old separator is replaced, not only the first; equal separators leave
  // the text as it is.
  EXPECT_EQ(ChangeDecimalSeparator("1,5,6", ',', '.'), "1.5.6");
  EXPECT_EQ(ChangeDecimalSeparator("1.5", '.', '.'), "1.5");
  // Only the exact encodings of U+FFFE and U+FFFF fail. Sequences that differ from them in one
  // byte pass, and so does an unfinished sequence at the end.
  EXPECT_TRUE(IsXmlText("\xef\xbf\xbd \xef\xbe\xbf\xee\xbf\xbe"));
  EXPECT_FALSE(IsXmlText("a\xef\xbf\xbe"));
  EXPECT_FALSE(IsXmlText("\xef\xbf\xbf b"));
  EXPECT_TRUE(IsXmlText("\xef\xbf"));
}

// The word-at-a-time tests agree with a byte-by-byte look at every length and place.
TEST(MemDataSetXml, PlainAndAsciiTestsAreTheBytewiseOnes) {
  // A fixed seed makes every run draw the same texts, so a failure repeats.
  std::mt19937 random(47);
  const std::string_view odd("&'\"<>\t\n\x01\x1f\x80\xff#=;?");
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 40, 'a');
    for (char& c : text) c = static_cast<char>(' ' + random() % 95);
    // About half of the non-empty texts get one character from odd, which mixes markup characters,
    // controls, high bytes and harmless punctuation.
    if (!text.empty() && random() % 2) text[random() % text.size()] = odd[random() % odd.size()];
    // Plain means no byte below 0x20 and none of the five markup characters; bytes of 0x80 and
    // above still count as plain.
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == '&' || c == '\'' || c == '"' || c == '<' || c == '>';
    });
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    ASSERT_EQ(IsPlainXmlText(text), plain) << text;
    ASSERT_EQ(IsAsciiText(text), ascii) << text;
  }
}

// The date-time text laid out from the stored value is the one its calendar
// date and time of day give, on days from 0001 to 9999 and for values of
// any kind; outside those days nothing is written.
TEST(MemDataSetXml, DateTimeTextIsTheCalendarsText) {
  // The reference decodes through a time stamp. The day count must lie strictly between 0 and
  // 3652060, and the stamp must convert back; otherwise no text is expected.
  const auto reference = [](double value, std::string& text) {
    const plat::TimeStamp stamp = plat::DateTimeToTimeStamp(value);
    DateTime rounded = 0;
    if (!(stamp.date > 0 && stamp.date < 3652060) || !plat::TryTimeStampToDateTime(stamp, rounded)) return false;
    const plat::CalendarDate date = plat::DecodeDate(rounded);
    const plat::TimeOfDay time = plat::DecodeTime(rounded);
    char laid[32];
    std::snprintf(laid, sizeof laid, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month, date.day, time.hour,
                  time.minute, time.second);
    text = laid;
    return true;
  };
  // The hand-picked values sit on and just past both ends of the range, just under a whole day, at
  // signed zero, and at NaN, infinity, huge and subnormal values, where rounding or overflow would
  // show.
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.25, -1.25, -693593.0, -693593.99999999, -693594.0,
                                -693594.5, 2958465.0, 2958465.99999999, 2958466.0, 2958465.999999999, 1e300, -1e300,
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                4e6, -4e6, 5e-324, 0.999999999, -0.999999999};
  std::mt19937_64 random(1899);
  for (int i = 0; i < 200000; ++i) {
    // Each round adds a uniform value, which may fall outside the days, and one joined from a
    // random in-range day and a millisecond of that day.
    values.push_back(std::uniform_real_distribution<double>(-700000, 3000000)(random));
    values.push_back(plat::JoinDateTime(static_cast<int64_t>(random() % 3652059) - 693593,
                                        static_cast<int32_t>(random() % plat::kMSecsPerDay)));
  }
  // Every day of two 400-year cycles of the calendar (1599 to 2401), every 13th elsewhere.
  for (int64_t day = -693593; day <= 2958465; day += day >= -109938 && day <= 182623 ? 1 : 13) {
    // Adding 0.75 puts each of these days at 18:00.
    values.push_back(static_cast<double>(day) + 0.75);
  }
  for (double value : values) {
    char laid[kXmlDateTimeRoom];
    const char* end = PutXmlDateTime(laid, value);
    std::string expected;
    const bool in_range = reference(value, expected);
    // A null end means nothing was written, and it must agree exactly with the reference's range
    // decision.
    ASSERT_EQ(end != nullptr, in_range) << value;
    if (end) {
      ASSERT_EQ(std::string(laid, static_cast<size_t>(end - laid)), expected) << value;
    }
  }
}

// The one-pass text is the code page's text in UTF-8, escaped; a character
// XML cannot carry gives none.
TEST(MemDataSetXml, TextInOnePassIsTheConvertedAndEscapedText) {
  // The fixed texts cover the empty text, NUL, controls and high bytes; then each byte value is
  // tried alone and at index 7, after seven ordinary characters.
  std::vector<std::string> texts = {"", "a", "plain ascii text", "&'\"<>\t\n\r", std::string(1, '\0'), "\x01",
                                    "abcdefg\x1f", "\x7f\x80\x81\x8d\x9f\xa0\xff"};
  for (int c = 0; c < 256; ++c) {
    texts.push_back(std::string(1, static_cast<char>(c)));
    texts.push_back("seven b" + std::string(1, static_cast<char>(c)) + "and more of them");
  }
  std::mt19937 random(6);
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 50, 'a');
    // About three in four characters are lowercase letters, and the rest are any byte value.
    for (char& c : text) c = random() % 4 ? static_cast<char>('a' + random() % 26) : static_cast<char>(random() % 256);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::vector<char> laid(XmlTextRoom(text.size()) + 1);
    const char* end = PutXmlText(laid.data(), text);
    // The expected text converts the code-page text to UTF-8 and escapes it. PutXmlText must fail
    // exactly when that UTF-8 is not XML text.
    const std::string utf8 = plat::AnsiToUtf8(text);
    ASSERT_EQ(end != nullptr, IsXmlText(utf8)) << text;
    if (end) {
      ASSERT_EQ(std::string(laid.data(), static_cast<size_t>(end - laid.data())), XMLEncode(utf8)) << text;
    }
  }
}

// A failure partway leaves in the stream what a writer of one row at a time
// leaves: the rows before the failing one (also after a chunk of them went
// out), and at the first row not even the start of "rs:data".
TEST(MemDataSetXml, AFailureLeavesTheRowsBeforeIt) {
  std::vector<testing::Row> rows;
  // Row i has ID i, so the failing row's line can be found in the good export by its ID text.
  for (int i = 0; i < 3000; ++i) rows.push_back({i, "name " + std::to_string(i)});
  auto good = MakeDataSet({{"ID", dtInteger, 4}, {"NAME", dtString, 21, 20}});
  good->AddSource(rows);
  const std::string whole = Export(*good);
  // The failing rows are the first, the second, and one far enough in that earlier rows have
  // already gone out.
  for (const int bad : {0, 1, 2000}) {
    auto ds = MakeDataSet({{"ID", dtInteger, 4}, {"NAME", dtString, 21, 20}});
    ds->AddSource(rows);
    ds->Rows().source[static_cast<size_t>(bad)][1] = "bad\x02";
    TMemoryStream stream;
    EXPECT_THROW(ds->SaveToXML(stream), EDatabaseError);
    // The expected prefix stops before the CR LF that precedes the failing row, so that line break
    // must not be in the stream either.
    const std::string row = bad == 0 ? "\r\n  <rs:data>" : "\r\n    <z:row ID='" + std::to_string(bad) + "' ";
    EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())),
              whole.substr(0, whole.find(row)))
        << bad;
  }
}

// The export's float text is FloatToStr's with a point, for every kind of value and separator.
TEST(MemDataSetXml, FloatTextIsFloatToStrWithAPoint) {
  // Fixed values around the switch to exponent form, rounding cases such as 0.1 + 0.2, the
  // extremes, both infinities and NaN.
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 2.5, 1e15, 1e16, 123456789012345.0, 1234567890123456.0,
                                1e-3, 1e-4, 1.5e-5, 9.99999999999999e14, 0.1 + 0.2, 1.0 / 3, -2.0 / 3, 1e300, 5e-324,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(1505);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    double value = 0;
    // Random bit patterns read as doubles reach every exponent, subnormals, infinities and NaNs.
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
    values.push_back(static_cast<double>(random() % 10000000) / 100);                    // cents
    values.push_back(static_cast<double>(random() % 1000000000000000) / std::pow(10.0, static_cast<int>(random() % 8)));
    // Integers of up to seven digits, scaled by powers of ten from 10^-20 to 10^19.
    values.push_back(static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) * std::pow(10.0, static_cast<int>(random() % 40) - 20));
  }
  // Both separators are run, so a comma setting cannot leak into the export's text.
  for (const char separator : {'.', ','}) {
    SettingsGuard guard;
    plat::ProcessFormatSettings().decimal_separator = separator;
    for (double value : values) {
      // The expected text is FloatToStr under the current setting, with that separator changed to
      // a point.
      ASSERT_EQ(FloatToXmlText(value), ChangeDecimalSeparator(FloatToStr(value), separator, '.')) << value;
    }
  }
}

}  // namespace
}  // namespace dac
