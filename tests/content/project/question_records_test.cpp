/*
 * Tests two text layouts for a question and the question list built from them. The first is the
 * 40-field index row read by LoadFromIndexRow, which can take a folder for movie names. The second
 * is the 43-field record read by LoadFromString and written by SaveToString. The first test runs
 * data index row → question → SetChosenAnswer/SetMaxScore → SaveToString → LoadFromString,
 * comparing against kRecord at each step. Other tests check empty and malformed fields,
 * out-of-range answer indexes, the modified flag and Clear. The TQuestionsList tests load plain
 * files and XOR package entries, then exchange and delete questions.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/package/xor_file_stream.h"
#include "content/project/question.h"
#include "content/project/questions_list.h"
#include "content/text/percent_codec.h"
#include "platform/files/files.h"
#include "tests/content/package/package_test_support.h"

namespace content {
namespace {

// An index row written field by field: 40 fields.
const std::string kIndexRow =
    "%51%3F;"                // 1 question text "Q?"
    "%41;%42;;;;"            // 2-6 answer texts "A", "B"
    "1;0;-2;0;7;"            // 7-11 answer scores
    "ul1.swf;;;;ul5.swf;"    // 12-16 feedback upper-left movies
    ";ur2.swf;;;;"           // 17-21 feedback upper-right movies
    ";;cl3.swf;;;"           // 22-26 feedback centre-left movies
    "q.swf;"                 // 27 question movie
    "%52;"                   // 28 reserved text "R"
    "%53;"                   // 29 script text "S"
    "1;"                     // 30 use script
    "%46;1;;0;;0;;0;%47;1";  // 31-40 feedback script and flag per answer

// The question record of the same question once answer 2 was chosen and the
// maximum score 7 set: 43 fields, each followed by ';'.
const std::string kRecord =
    "%51%3F;"
    "%41;%42;;;;"
    "1;0;-2;0;7;"
    "ul1.swf;;;;ul5.swf;"
    ";ur2.swf;;;;"
    ";;cl3.swf;;;"
    "q.swf;"
    "2;-1;7;"                 // 28 chosen answer, 29 reserved number, 30 max score
    "%52;"                    // 31 reserved text
    "%53;"                    // 32 script text
    "1;"                      // 33 use script
    "%46;1;;0;;0;;0;%47;1;";  // 34-43

// Checks only the fields both layouts share; chosen answer, reserved number and max score differ
// between a loaded row and a loaded record, so each caller checks them itself.
void ExpectSampleQuestion(const TQuestion& q) {
  EXPECT_EQ(q.GetQuestionText(), "Q?");
  EXPECT_EQ(q.GetAnswerText(0), "A");
  EXPECT_EQ(q.GetAnswerText(1), "B");
  EXPECT_EQ(q.GetAnswerText(4), "");
  EXPECT_EQ(q.GetAnswerScore(0), 1);
  EXPECT_EQ(q.GetAnswerScore(2), -2);
  EXPECT_EQ(q.GetAnswerScore(4), 7);
  EXPECT_EQ(q.GetFeedbackUpperLeft(0), "ul1.swf");
  EXPECT_EQ(q.GetFeedbackUpperLeft(4), "ul5.swf");
  EXPECT_EQ(q.GetFeedbackUpperRight(1), "ur2.swf");
  EXPECT_EQ(q.GetFeedbackCenterLeft(2), "cl3.swf");
  EXPECT_EQ(q.GetFeedbackCenterLeft(0), "");
  EXPECT_EQ(q.GetQuestionMovie(), "q.swf");
  EXPECT_EQ(q.GetReservedText(), "R");
  EXPECT_EQ(q.GetScriptText(), "S");
  EXPECT_TRUE(q.GetUseScript());
  EXPECT_EQ(q.GetFeedbackScript(0), "F");
  EXPECT_TRUE(q.GetFeedbackUseScript(0));
  EXPECT_FALSE(q.GetFeedbackUseScript(1));
  EXPECT_EQ(q.GetFeedbackScript(4), "G");
  EXPECT_TRUE(q.GetFeedbackUseScript(4));
}

// The index row has no fields for chosen answer, reserved number or max score, so a question read
// from it shows -1, -1 and 0 until they are set.
TEST(QuestionRecord, IndexRowAndRecordMatchTheirLayouts) {
  TQuestionsList list;
  TQuestion* from_row = list.AddNew();
  from_row->LoadFromIndexRow(kIndexRow);
  ExpectSampleQuestion(*from_row);
  EXPECT_EQ(from_row->GetChosenAnswer(), -1);
  EXPECT_EQ(from_row->GetReservedNumber(), -1);
  EXPECT_EQ(from_row->GetMaxScore(), 0);
  EXPECT_EQ(from_row->GetOwner(), &list);
  EXPECT_EQ(from_row->GetType(), kQuestionElement);

  // With answer 2 and maximum 7 set, the record gains "2;-1;7;" as fields 28-30 and every later
  // field moves up by three.
  from_row->SetChosenAnswer(2);
  from_row->SetMaxScore(7);
  // Unlike the index row, the saved record ends every field with ';', the last one included.
  EXPECT_EQ(from_row->SaveToString(), kRecord);

  TQuestion from_record(nullptr, "");
  from_record.LoadFromString(kRecord);
  ExpectSampleQuestion(from_record);
  EXPECT_EQ(from_record.GetChosenAnswer(), 2);
  EXPECT_EQ(from_record.GetReservedNumber(), -1);
  EXPECT_EQ(from_record.GetMaxScore(), 7);
  // Loading and saving again must give back the same bytes, so no field is lost or re-encoded
  // differently.
  EXPECT_EQ(from_record.SaveToString(), kRecord);

  // An index row closed by ';' reads the same.
  TQuestion closed(nullptr, "");
  // A trailing ';' on the row must not add a field that shifts or changes anything.
  closed.LoadFromIndexRow(kIndexRow + ";");
  closed.SetChosenAnswer(2);
  closed.SetMaxScore(7);
  EXPECT_EQ(closed.SaveToString(), kRecord);
}

// awkward(n) is tagged with its field number, so a value read into the wrong slot fails the
// comparison.
TEST(QuestionRecord, EncodedFieldsCarryAnyByte) {
  // Every encoded field gets its own awkward text: separators, escapes, line
  // breaks, NUL and high bytes.
  auto awkward = [](int n) {
    std::string text = "f" + std::to_string(n) + ";%41%\r\n" + std::string(1, '\0') + "x";
    // c takes 0x80, 0x9F, 0xBE, 0xDD and 0xFC, giving five high bytes; the next step would pass
    // 0xFF.
    for (int c = 0x80; c <= 0xFF; c += 0x1F) text += static_cast<char>(c);
    return text;
  };
  std::string record = PercentEncode(awkward(1)) + ";";
  for (int i = 2; i <= 6; ++i) record += PercentEncode(awkward(i)) + ";";
  // Fields 7-30 are scores 5 to 1, fifteen movie names a-o, question movie "mv", chosen answer -1,
  // reserved number 9 and max score 5.
  record += "5;4;3;2;1;a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;mv;-1;9;5;";
  // Field 31 is the reserved text, field 32 the script text and field 33 the use-script flag, here
  // "0".
  record += PercentEncode(awkward(31)) + ";" + PercentEncode(awkward(32)) + ";0;";
  // Fields 34-43 alternate feedback script and flag, so awkward(34 + 2 * i) matches the script's
  // field number and the flag is "1" for odd i.
  for (int i = 0; i < 5; ++i) record += PercentEncode(awkward(34 + 2 * i)) + ";" + (i % 2 ? "1;" : "0;");

  TQuestion q(nullptr, "");
  q.LoadFromString(record);
  EXPECT_EQ(q.GetQuestionText(), awkward(1));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(q.GetAnswerText(i), awkward(2 + i));
    EXPECT_EQ(q.GetFeedbackScript(i), awkward(34 + 2 * i));
    EXPECT_EQ(q.GetFeedbackUseScript(i), i % 2 == 1);
  }
  EXPECT_EQ(q.GetReservedText(), awkward(31));
  EXPECT_EQ(q.GetScriptText(), awkward(32));
  EXPECT_EQ(q.GetReservedNumber(), 9);
  // Saving must re-escape each byte exactly as PercentEncode did, or the record would differ.
  EXPECT_EQ(q.SaveToString(), record);

  TQuestion copy(nullptr, "");
  copy.LoadFromString(q.SaveToString());
  EXPECT_EQ(copy.SaveToString(), record);
}

// A short record loaded over a full one must reset the missing fields instead of keeping the
// earlier values.
TEST(QuestionRecord, ShortAndMalformedFieldsReadAsEmpty) {
  TQuestion q(nullptr, "");
  q.LoadFromString(kRecord);
  q.LoadFromString("%41;%42");  // two fields only
  EXPECT_EQ(q.GetQuestionText(), "A");
  EXPECT_EQ(q.GetAnswerText(0), "B");
  EXPECT_EQ(q.GetAnswerText(1), "");
  EXPECT_EQ(q.GetAnswerScore(0), 0);
  EXPECT_EQ(q.GetQuestionMovie(), "");
  // A chosen answer missing from a record reads 0, whereas an empty index row gives -1.
  EXPECT_EQ(q.GetChosenAnswer(), 0);
  EXPECT_EQ(q.GetMaxScore(), 0);
  EXPECT_EQ(q.GetScriptText(), "");
  EXPECT_FALSE(q.GetUseScript());
  EXPECT_FALSE(q.GetFeedbackUseScript(4));

  TQuestion empty(nullptr, "");
  empty.LoadFromIndexRow("");
  EXPECT_EQ(empty.GetQuestionText(), "");
  EXPECT_EQ(empty.GetChosenAnswer(), -1);

  // Numbers go through the strict conversion; flags are true only for "1".
  TQuestion odd(nullptr, "");
  // Field 7 "x" is no number, 2147483648 exceeds int32, and " 3" has a leading space, so all three
  // read 0; "+4" and "-5" convert. Fields 28-30 are "", "" and "2", and fields 31-34 are "", "01",
  // "" and "1".
  odd.LoadFromIndexRow(
      "q;a;b;c;d;e;"            // 1-6
      "x;2147483648; 3;+4;-5;"  // 7-11
      + std::string(16, ';') +  // 12-27
      ";;2;"                    // 28-30
      ";01;;1;");               // 31-34
  EXPECT_EQ(odd.GetAnswerScore(0), 0);
  EXPECT_EQ(odd.GetAnswerScore(1), 0);
  EXPECT_EQ(odd.GetAnswerScore(2), 0);
  EXPECT_EQ(odd.GetAnswerScore(3), 4);
  EXPECT_EQ(odd.GetAnswerScore(4), -5);
  EXPECT_FALSE(odd.GetUseScript());           // "2"
  EXPECT_FALSE(odd.GetFeedbackUseScript(0));  // "01"
  EXPECT_TRUE(odd.GetFeedbackUseScript(1));
}

// -2147483647 - 1 is the lowest int32. Reads outside answers 0-4 give empty values, and writes
// there change neither the record nor the modified flag.
TEST(Question, IndexesOutsideTheAnswersChangeNothing) {
  TQuestion q(nullptr, "");
  q.LoadFromString(kRecord);
  const std::string before = q.SaveToString();
  const bool modified = q.GetModified();
  for (int i : {-1, 5, 100, -2147483647 - 1}) {
    EXPECT_EQ(q.GetAnswerText(i), "");
    EXPECT_EQ(q.GetAnswerScore(i), 0);
    EXPECT_EQ(q.GetFeedbackUpperLeft(i), "");
    EXPECT_EQ(q.GetFeedbackUpperRight(i), "");
    EXPECT_EQ(q.GetFeedbackCenterLeft(i), "");
    EXPECT_EQ(q.GetFeedbackScript(i), "");
    EXPECT_FALSE(q.GetFeedbackUseScript(i));
    q.SetFeedbackScript(i, "x");
    q.SetFeedbackUseScript(i, true);
  }
  EXPECT_EQ(q.SaveToString(), before);
  EXPECT_EQ(q.GetModified(), modified);
}

// Setting a value equal to the current one keeps the modified flag false; only a real change sets
// it.
TEST(Question, SettersMarkModifiedOnlyOnChangeAndClearKeepsScripts) {
  TQuestion q(nullptr, "kept");
  EXPECT_FALSE(q.GetModified());
  q.SetScriptText("");
  q.SetUseScript(false);
  q.SetFeedbackScript(0, "");
  q.SetFeedbackUseScript(0, false);
  EXPECT_FALSE(q.GetModified());
  // True differs from the default false for answer 3's flag, so this counts as a change.
  q.SetFeedbackUseScript(3, true);
  EXPECT_TRUE(q.GetModified());

  q.LoadFromIndexRow(kIndexRow);
  q.SetChosenAnswer(3);
  q.SetMaxScore(7);
  // Clear also resets the modified flag, even though the question was changed just before.
  q.Clear();
  EXPECT_FALSE(q.GetModified());
  EXPECT_EQ(q.GetQuestionText(), "");
  EXPECT_EQ(q.GetAnswerText(0), "");
  EXPECT_EQ(q.GetAnswerScore(0), 0);
  EXPECT_EQ(q.GetQuestionMovie(), "");
  EXPECT_EQ(q.GetFeedbackScript(0), "");
  EXPECT_FALSE(q.GetFeedbackUseScript(0));
  EXPECT_EQ(q.GetChosenAnswer(), -1);
  EXPECT_EQ(q.GetMaxScore(), 0);
  EXPECT_EQ(q.GetReservedNumber(), -1);
  // Kept: script text, use script, feedback movies, reserved text.
  EXPECT_EQ(q.GetScriptText(), "S");
  EXPECT_TRUE(q.GetUseScript());
  EXPECT_EQ(q.GetFeedbackUpperLeft(0), "ul1.swf");
  EXPECT_EQ(q.GetFeedbackUpperRight(1), "ur2.swf");
  EXPECT_EQ(q.GetFeedbackCenterLeft(2), "cl3.swf");
  EXPECT_EQ(q.GetReservedText(), "R");

  // Loading the same script values again is no change.
  q.LoadFromIndexRow(kIndexRow);
  // Clear emptied the feedback scripts, and the row brings back "F" and "G", which counts as a
  // change.
  EXPECT_TRUE(q.GetModified());  // the feedback scripts were cleared
  q.Clear();
  q.LoadFromIndexRow(kIndexRow);
  // After this Clear, the script text and flag still hold "S" and true, so setting those same
  // values below is no change.
  q.Clear();
  q.SetScriptText("S");
  q.SetUseScript(true);
  EXPECT_FALSE(q.GetModified());
}

// Builds a 7-field index row: question text, answer "A", four empty answers and a first score of
// 5; the remaining fields are absent.
std::string Row(const std::string& question_text) { return PercentEncode(question_text) + ";%41;;;;;5;"; }

std::vector<std::string> QuestionTexts(const TQuestionsList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.Count(); ++i) texts.push_back(list.GetQuestion(i)->GetQuestionText());
  return texts;
}

// Supplies root_, folder_ and Write for tests that need real files.
class QuestionsListFiles : public package_test::TempFolder {};

TEST_F(QuestionsListFiles, IndexFileGivesOneQuestionPerNonBlankLine) {
  // CRLF, lone LF and lone CR all end a line, and the blank lines between rows must give no
  // question.
  const std::string path =
      Write("PresentationsIndex_questions_1.csv", "\r\n" + Row("one") + "\r\n\r\n" + Row("two") + "\n" + Row("three") +
                                                      "\r" + Row("four") + "\n\r\n" + Row("five"));
  // 42 is the owner value, read back below through GetOwnerValue.
  TQuestionsList list(42);
  EXPECT_TRUE(list.LoadFromFile(path));
  EXPECT_EQ(QuestionTexts(list), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  for (int i = 0; i < list.Count(); ++i) {
    const TQuestion& q = *list.GetQuestion(i);
    EXPECT_EQ(q.GetChosenAnswer(), -1);
    EXPECT_EQ(q.GetReservedNumber(), -1);
    EXPECT_EQ(q.GetMaxScore(), 0);
    EXPECT_EQ(q.GetAnswerScore(0), 5);
  }
  EXPECT_EQ(list.GetOwnerValue(), 42);
  EXPECT_EQ(list.GetType(), kQuestionsListElement);

  // Loading appends; Clear empties.
  list.LoadFromFile(path);
  EXPECT_EQ(list.Count(), 10);
  list.SetModified(true);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.GetModified());

  // A missing file throws plat::FileError instead of returning false.
  EXPECT_THROW(list.LoadFromFile(root_ + "/missing.csv"), plat::FileError);
}

TEST_F(QuestionsListFiles, PackageEntryIsReadUpToItsFirstNul) {
  const std::string path = root_ + "/course.vrn";
  {
    // The package is written with kPackageKey and read back with the same key; the first entry has
    // a NUL after two rows.
    TXORFileStream writer(path, TXORFileStream::kCreate, kPackageKey);
    writer.AddFile("PresentationsIndex_questions_2.csv",
                   Row("a") + "\r\n" + Row("b") + "\r\n" + std::string(1, '\0') + Row("hidden") + "\r\n");
    writer.AddFile("PresentationsIndex_questions_3.csv", "");
    writer.Finish();
  }
  TXORFileStream package(path, TXORFileStream::kRead, kPackageKey);
  TQuestionsList list;
  // The entry name is matched regardless of letter case.
  EXPECT_TRUE(list.LoadFromPackage("presentationsindex_questions_2.CSV", package));
  EXPECT_EQ(QuestionTexts(list), (std::vector<std::string>{"a", "b"}));
  // An entry that is absent returns false and leaves the list as it was.
  EXPECT_FALSE(list.LoadFromPackage("PresentationsIndex_questions_9.csv", package));
  EXPECT_EQ(list.Count(), 2);
  // An empty entry is still found, so the call returns true yet adds nothing.
  EXPECT_TRUE(list.LoadFromPackage("PresentationsIndex_questions_3.csv", package));
  EXPECT_EQ(list.Count(), 2);
}

// Exchanging an index with itself changes nothing, and exchanges or deletes with an index outside
// 0..Count()-1 are ignored; GetQuestion past the end returns nullptr.
TEST(QuestionsList, ExchangeAndDeleteStayInsideTheList) {
  TQuestionsList list;
  for (const char* text : {"a", "b", "c"}) list.AddNew()->LoadFromIndexRow(Row(text));
  list.Exchange(1, 1);
  EXPECT_EQ(QuestionTexts(list), (std::vector<std::string>{"a", "b", "c"}));
  list.Exchange(0, 2);
  EXPECT_EQ(QuestionTexts(list), (std::vector<std::string>{"c", "b", "a"}));
  list.Exchange(0, 3);
  list.Exchange(-1, 0);
  list.Delete(3);
  list.Delete(-1);
  EXPECT_EQ(QuestionTexts(list), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(list.GetQuestion(3), nullptr);
  list.Delete(1);
  EXPECT_EQ(QuestionTexts(list), (std::vector<std::string>{"c", "a"}));
}

}  // namespace

namespace {

// When the row is loaded with a folder, a movie name is replaced by its path under folder_ only if
// the file exists there. The match ignores letter case. A missing file, or a name leading out of
// the folder, stays as written.
TEST_F(QuestionsListFiles, IndexRowWithAFolderNamesTheMoviesFoundBelowIt) {
  Write("q.swf", "x");
  Write("up.swf", "x");
  // Fields: text, five answers, five scores, five upper-left, five upper-right, five center-left movies,
  // then the question movie.
  std::string row = PercentEncode("text") + ";";
  for (int i = 0; i < 5; ++i) row += ";";
  for (int i = 0; i < 5; ++i) row += "1;";
  // Upper-left movies are fields 12-16, upper-right 17-21, centre-left 22-26, and the question
  // movie is field 27.
  row += "UP.SWF;;;;;missing.swf;;;;;../escape.swf;;;;;q.swf;";
  TQuestion q(nullptr, "");
  q.LoadFromIndexRow(row, root_);
  EXPECT_EQ(q.GetFeedbackUpperLeft(0), folder_.path() + "/up.swf");
  EXPECT_EQ(q.GetFeedbackUpperRight(0), "missing.swf");
  EXPECT_EQ(q.GetFeedbackCenterLeft(0), "../escape.swf");
  EXPECT_EQ(q.GetQuestionMovie(), folder_.path() + "/q.swf");
  // Without a folder the same row keeps the bare name.
  q.LoadFromIndexRow(row);
  EXPECT_EQ(q.GetQuestionMovie(), "q.swf");
}

}  // namespace
}  // namespace content
