/*
 * Pins the XML text writer down byte for byte. Each case runs a fixed call sequence on a fresh
 * writer over a memory stream, with a chosen formatting and quote character, and compares the
 * whole output. Misused calls must throw an XmlException with a fixed message and leave the output
 * as though they were never made. The stream writer test covers how each encoding writes a
 * non-ASCII byte, and that a file writer puts its text into the target file only on Close unless
 * it is appending.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dac/store/xml/stream_writer.h"
#include "dac/store/xml/xml_text_writer.h"
#include "platform/files/files.h"
#include "tests/support/test_folder.h"

namespace dac {
namespace {

// Copies exactly GetSize bytes from the stream's memory, so the result needs no terminator and
// keeps every byte as written.
std::string Contents(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Runs the calls on a fresh writer and returns every byte it wrote.
std::string Written(Formatting formatting, char quote, const std::function<void(XmlTextWriter&)>& calls) {
  TMemoryStream stream;
  StreamWriter out(stream);
  XmlTextWriter xml(out);
  xml.SetFormatting(formatting);
  xml.SetQuoteChar(quote);
  calls(xml);
  // The stream is read only after Close, so each expected string is the text that a closed writer
  // leaves behind.
  xml.Close();
  return Contents(stream);
}

void NestedWithAttribute(XmlTextWriter& w) {
  w.WriteStartElement("a");
  w.WriteStartElement("b");
  w.WriteAttributeString("x", "1");
  w.WriteEndElement();
  w.WriteEndElement();
}

void EmptyElement(XmlTextWriter& w) {
  w.WriteStartElement("a");
  w.WriteStartElement("b");
  w.WriteEndElement();
  w.WriteEndElement();
}

void TwoElementStrings(XmlTextWriter& w) {
  w.WriteStartElement("a");
  w.WriteElementString("b", "1");
  w.WriteElementString("c", "u", "2");
  w.WriteEndElement();
}

void Namespaces(XmlTextWriter& w) {
  w.WriteStartElement("s", "Schema", "uuid:S");
  w.WriteAttributeString("rs", "name", "urn:rs", "v");
  w.WriteAttributeString("", "plain", "urn:d", "w");  // no prefix: the default declaration
  w.WriteEndElement();
  w.WriteStartElement("d", "urn:d");
  w.WriteFullEndElement();
}

void TextContent(XmlTextWriter& w) {
  w.WriteStartElement("a");
  w.WriteString("&#x3c;x");  // written as given, never escaped again
  w.WriteEndElement();
  w.WriteStartElement("b");
  w.WriteString("line\r\n");
  w.WriteFullEndElement();
  w.WriteElementString("c", "top");
}

TEST(XmlTextWriterTest, ByteExactInBothFormattingsAndQuotes) {
  struct Case {
    const char* name;
    void (*calls)(XmlTextWriter&);
    Formatting formatting;
    char quote;
    std::string expected;
  };
  // Indented puts two spaces per depth before each tag on a new line. None keeps the CRLF breaks
  // and drops only the spaces, so "flat" is "nested" without its two spaces. A child with no
  // attributes still gets a separate close tag ("empty"), while one with attributes closes as "
  // />". Each namespace declaration follows the name it serves, and a closed top-level element is
  // followed by the next one with no line break.
  const Case cases[] = {
      {"nested", NestedWithAttribute, Formatting::Indented, '"', "<a>\r\n  <b x=\"1\" />\r\n</a>"},
      {"apostrophe", NestedWithAttribute, Formatting::Indented, '\'', "<a>\r\n  <b x='1' />\r\n</a>"},
      {"flat", NestedWithAttribute, Formatting::None, '"', "<a>\r\n<b x=\"1\" />\r\n</a>"},
      {"empty", EmptyElement, Formatting::Indented, '"', "<a>\r\n  <b>\r\n  </b>\r\n</a>"},
      {"empty flat", EmptyElement, Formatting::None, '"', "<a>\r\n<b>\r\n</b>\r\n</a>"},
      {"strings", TwoElementStrings, Formatting::Indented, '"', "<a>\r\n  <b>1</b>\r\n  <c xmlns=\"u\">2</c>\r\n</a>"},
      {"strings flat", TwoElementStrings, Formatting::None, '\'', "<a>\r\n<b>1</b>\r\n<c xmlns='u'>2</c>\r\n</a>"},
      {"namespaces", Namespaces, Formatting::Indented, '"',
       "<s:Schema xmlns:s=\"uuid:S\" rs:name=\"v\" xmlns:rs=\"urn:rs\" plain=\"w\" xmlns=\"urn:d\" />"
       "<d xmlns=\"urn:d\">\r\n</d>"},
      {"text", TextContent, Formatting::Indented, '"', "<a>&#x3c;x\r\n</a><b>line\r\n</b>\r\n<c>top</c>"},
  };
  // The case name goes with any failure, so a mismatch points at its row.
  for (const Case& c : cases) EXPECT_EQ(Written(c.formatting, c.quote, c.calls), c.expected) << c.name;
}

// Returns the message of an XmlException thrown by call, or "no error" when the call returns; any
// other exception leaves the test.
template <typename F>
std::string MessageOf(F&& call) {
  try {
    call();
  } catch (const XmlException& e) {
    return e.Message();
  }
  return "no error";
}

// This runs inside Written, so the final text shows that each refused call added nothing and that
// the writer could go on.
TEST(XmlTextWriterTest, ErrorsChangeNothing) {
  const std::string written = Written(Formatting::Indented, '"', [](XmlTextWriter& w) {
    EXPECT_EQ(MessageOf([&] { w.WriteEndElement(); }), "There was no XML start tag open.");
    EXPECT_EQ(MessageOf([&] { w.WriteAttributeString("x", "1"); }),
              "Token WriteAttributeString in state Content would result in an invalid XML document.");
    w.WriteStartElement("a");
    EXPECT_EQ(MessageOf([&] { w.WriteStartElement("p", "b", ""); }), "Cannot use a prefix with an empty namespace.");
    EXPECT_EQ(MessageOf([&] { w.WriteAttributeString("p", "x", "", "1"); }),
              "Cannot use a prefix with an empty namespace.");
    w.WriteStartElement("b");
    w.WriteString("t");
    EXPECT_EQ(MessageOf([&] { w.WriteAttributeString("x", "1"); }),
              "Token WriteAttributeString in state Content would result in an invalid XML document.");
    // Because b holds text, WriteEndElement gives it a full close tag on its own indented line
    // rather than " />".
    w.WriteEndElement();
    w.WriteFullEndElement();
    // Once a is closed nothing is open, so both closers fail just as they did before the first
    // element.
    EXPECT_EQ(MessageOf([&] { w.WriteFullEndElement(); }), "There was no XML start tag open.");
    EXPECT_EQ(MessageOf([&] { w.WriteEndElement(); }), "There was no XML start tag open.");
  });
  EXPECT_EQ(written, "<a>\r\n  <b>t\r\n  </b>\r\n</a>");
}

TEST(StreamWriterTest, EncodingsAndFiles) {
  TMemoryStream stream;
  // Both writers share one stream. The default encoding writes the byte E9 unchanged and WriteLine
  // adds CRLF, while UTF-8 turns the same byte into C3 A9.
  StreamWriter plain(stream, &Encoding::Default());
  plain.WriteLine("caf\xE9");
  StreamWriter utf8(stream, &Encoding::UTF8());
  utf8.Write("caf\xE9");
  utf8.Close();  // over a given stream: nothing, it writes on
  utf8.Write("!");
  EXPECT_EQ(Contents(stream), "caf\xE9\r\ncaf\xC3\xA9!");

  plat::testing::TestFolder folder;
  const std::string path = folder.path() + "/out.xml";
  // The file is seeded with "old", so each later check can tell whether a writer replaced it.
  plat::WriteFileAtomic(path, "old");
  {
    StreamWriter unfinished(path, false);
    unfinished.Write("half");
  }  // freed unclosed: the old file stays, no temporary is left
  EXPECT_EQ(plat::ReadWholeFile(path), "old");
  // The folder holds one entry, the target itself, so the abandoned writer left no other file
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  {
    StreamWriter replacing(path, false);
    replacing.Write("new");
    // Until Close the file still reads "old": the new text replaces it only then.
    EXPECT_EQ(plat::ReadWholeFile(path), "old");
    replacing.Close();
    EXPECT_EQ(plat::ReadWholeFile(path), "new");
    // After Close the writer refuses further text with EWriteError.
    EXPECT_THROW(replacing.Write("more"), EWriteError);
  }
  {
    StreamWriter appending(path, true);
    appending.Write("+tail");
  }
  // The replacing writer that was freed without Close kept nothing, but this appending writer,
  // also freed without Close, kept what it wrote.
  EXPECT_EQ(plat::ReadWholeFile(path), "new+tail");
  {
    StreamWriter fresh(folder.path() + "/fresh.xml", true);  // append to a missing file creates it
    fresh.Close();
  }
  EXPECT_TRUE(plat::FileExists(folder.path() + "/fresh.xml"));
  // The missing folder is not created, so opening a file there throws EFCreateError.
  EXPECT_THROW(StreamWriter(folder.path() + "/missing/x.xml", false), EFCreateError);
}

}  // namespace
}  // namespace dac
