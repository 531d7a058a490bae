// The system code page, Windows-1252 ("ANSI" below), and the conversions
// between it, UTF-16 and UTF-8. The one place that knows the code page.
//
// The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the C1 control characters of the same value, so every byte string
// survives a round trip. A character the code page cannot hold becomes '?'
// (one '?' for a surrogate pair).
//
// Ill-formed input never fails: each maximal ill-formed UTF-8 subsequence
// (the Unicode "maximal subpart" rule: a bad lead byte, or a lead byte with
// the continuation bytes that fit it before a byte that does not) and each
// unpaired UTF-16 surrogate reads as U+FFFD, which is '?' in ANSI.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

std::u16string AnsiToUtf16(std::string_view ansi);
// One character of the code page as its UTF-16 unit (every one is a single unit).
char16_t AnsiCharToUtf16(char c);
std::string Utf16ToAnsi(std::u16string_view text);

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);

std::u32string Utf8ToUtf32(std::string_view utf8);

// The code page's byte for a character; nullopt for one it lacks, the C1
// controls of its five undefined bytes included (it keeps those as bytes only).
std::optional<char> AnsiCharOf(char32_t character);

// True when the bytes are well-formed UTF-8 holding a character beyond ASCII.
bool IsUtf8BeyondAscii(std::string_view bytes);

// The text without the UTF-8 byte-order marks it begins with, which are no
// part of it (Windows editors save one in front of UTF-8; a file saved
// again by another may carry two).
std::string_view WithoutByteOrderMark(std::string_view bytes);

// True when the bytes begin with a UTF-16 byte-order mark (either order).
bool IsUtf16File(std::string_view bytes);

// A file's bytes that begin with a UTF-16 byte-order mark (little- or
// big-endian: what Windows editors save as "Unicode", which Windows reads
// as such), in UTF-8 without the mark; nullopt for any other bytes. A lone
// last byte or an unpaired surrogate reads as U+FFFD.
std::optional<std::string> Utf16FileToUtf8(std::string_view bytes);

// A text file's text as the player reads it: up to its first NUL byte; a
// file marked as UTF-16, whose characters hold NUL bytes, whole.
std::string_view TextBeforeNul(std::string_view bytes);

// A text that came without naming its encoding: a request's value (pages
// send UTF-8, older ones the code page), a course's own text file (question
// banks, project.ini, the subject and grade tables, the users and groups
// tables, Search.xml, templates). The one rule for all of them: a leading
// byte-order mark is no text; the rest is read as UTF-8 when
// IsUtf8BeyondAscii, else as the code page's bytes. Code-page text that
// happens to be well-formed UTF-8 as well (an upper-case accented letter
// followed by a sign of 0x80 to 0xBF, as in "\xC4\xA7") reads as UTF-8.
struct UnlabelledText {
  std::string ansi;        // in the code page; a character it lacks as `lacked` says
  std::u32string missing;  // the characters the code page lacks, each once, in order
};
// How a character the code page lacks stands in the text read: a '?' (for
// a text that is refused when it lacks any), or named in words,
// "[U+03C3 GREEK SMALL LETTER SIGMA]" (for a course's text, which pages
// show: words hold no ';', '<' or '&', so they read the same in every
// record, reply and page that carries them).
enum class LackedCharacter { kQuestionMark, kNamed };
UnlabelledText ReadUnlabelledText(std::string_view bytes, LackedCharacter lacked = LackedCharacter::kQuestionMark);
// The same text in UTF-8.
std::string UnlabelledToUtf8(std::string_view bytes);

// Case mapping by the code page's letters, for values; names fold ASCII only.
char AnsiCharUpper(char c);
char AnsiCharLower(char c);
std::string AnsiTextUpper(std::string_view text);
std::string AnsiTextLower(std::string_view text);

}  // namespace plat
