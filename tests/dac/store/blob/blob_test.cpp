/*
 * Tests for TBlob, which stores its bytes in a linked list of pieces, each with a capacity (size)
 * and a count of used bytes, and for the reference counting of shared objects. The helpers build
 * deterministic data, read a whole blob back and list its pieces, so each test can check both the
 * content and how it is laid out in pieces. Rollback tests depend on call order: EnableRollback
 * must come before the first change, which is then undone by Cancel or kept by Commit.
 */
#include "dac/store/blob/blob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dac/framework/classes/exceptions.h"
#include "dac/framework/classes/streams.h"
#include "platform/files/files.h"
#include "platform/files/temp_file.h"

namespace dac {
namespace {

// Draws one mt19937 value per byte and keeps its low byte, so a given seed always yields the same
// bytes; tests use different seeds to tell two writes apart.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(n);
  std::mt19937 gen(seed);
  for (auto& b : bytes) b = static_cast<uint8_t>(gen());
  return bytes;
}

// The string is sized from GetSize first; the check expects a count of zero to read through to the
// end, so a short read fails the test.
std::string Content(TBlob& blob) {
  std::string out(blob.GetSize(), '\0');
  EXPECT_EQ(blob.Read(0, 0, out.data()), out.size());
  return out;
}

// Follows the list from FirstPiece through NextPiece until null, recording each piece's capacity
// and the used count read through PieceUsedPtr.
std::vector<std::pair<uint32_t, uint32_t>> Pieces(const TBlob& blob) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (PPieceHeader p = blob.FirstPiece(); p; p = NextPiece(p)) out.emplace_back(p->size, *PieceUsedPtr(p));
  return out;
}

using BlobRef = SharedRef<TBlob>;

// The destructor is protected, so Free is the only way to destroy the probe; destroyed is static
// so the local class can set it without a capture.
TEST(SharedObjectCounts, FreeDecrementsThenDestroys) {
  static bool destroyed = false;
  class Probe : public TSharedObject {
   protected:
    ~Probe() override { destroyed = true; }
  };
  destroyed = false;
  auto* probe = new Probe;
  EXPECT_EQ(probe->RefCount(), 1);
  probe->AddRef();
  // Walk: the count starts at 1, AddRef makes it 2, this Free brings it back to 1, and the second
  // Free reaches zero and destroys.
  probe->Free();
  EXPECT_EQ(probe->RefCount(), 1);
  EXPECT_FALSE(destroyed);
  probe->Free();
  EXPECT_TRUE(destroyed);
  FreeShared(nullptr);  // null is ignored
}

TEST(SharedObjectCounts, HolderAndGCHandle) {
  auto blob = MakeShared<TBlob>();
  {
    // Copying the SharedRef adds a reference, and leaving the scope releases it, as the next check
    // shows.
    BlobRef second = blob;
    EXPECT_EQ(blob->RefCount(), 2);
  }
  EXPECT_EQ(blob->RefCount(), 1);
  void* handle = blob->GetGCHandle();
  EXPECT_EQ(TSharedObject::FromGCHandle(handle), blob.get());
  EXPECT_EQ(blob->ClassName(), "TBlob");
  EXPECT_TRUE(IsClass(blob.get(), TSharedObject::ClassInfo()));
  auto holder = MakeShared<TVariantObject>();
  holder->Value() = Variant("kept");
  EXPECT_EQ(holder->Value(), Variant("kept"));
}

TEST(BlobBasics, NewBlobIsEmpty) {
  auto blob = MakeShared<TBlob>();
  EXPECT_EQ(blob->RefCount(), 1);
  EXPECT_EQ(blob->FirstPiece(), nullptr);
  EXPECT_EQ(blob->GetSize(), 0u);
  char c;
  EXPECT_EQ(blob->Read(0, 10, &c), 0u);
  EXPECT_EQ(blob->GetAsString(), "");
  EXPECT_FALSE(blob->GetModified());
}

TEST(BlobBasics, HundredThousandBytesInTwoPieces) {
  auto blob = MakeShared<TBlob>();
  const auto data = Pattern(100000);
  blob->Write(0, 100000, data.data());
  // With a piece capacity of 65514, the first piece is full and the second holds 100000 - 65514 =
  // 34486.
  EXPECT_EQ(Pieces(*blob), (std::vector<std::pair<uint32_t, uint32_t>>{{65514, 65514}, {65514, 34486}}));
  std::vector<uint8_t> back(100000);
  EXPECT_EQ(blob->Read(0, 100000, back.data()), 100000u);
  EXPECT_EQ(back, data);
  EXPECT_TRUE(blob->GetModified());

  blob->Truncate(100);
  // Truncate keeps both pieces allocated and only lowers their used counts: 100 in the first, 0 in
  // the second.
  EXPECT_EQ(Pieces(*blob), (std::vector<std::pair<uint32_t, uint32_t>>{{65514, 100}, {65514, 0}}));
  const auto fresh = Pattern(200, 7);
  blob->Write(50, 200, fresh.data());
  ASSERT_EQ(blob->GetSize(), 250u);
  const std::string content = Content(*blob);
  EXPECT_EQ(std::memcmp(content.data(), data.data(), 50), 0);
  EXPECT_EQ(std::memcmp(content.data() + 50, fresh.data(), 200), 0);
}

TEST(BlobBasics, PositionsSizesAndReads) {
  auto blob = MakeShared<TBlob>();
  blob->SetAsString("hello");
  // "hello" is 5 bytes, so the write at 99 lands at the end and gives 8 bytes.
  blob->Write(99, 3, "!!!");  // beyond the size: appended
  EXPECT_EQ(blob->GetAsString(), "hello!!!");
  char buf[8] = {};
  // Only offsets 6 and 7 exist, so 2 bytes come back; reading from offset 9, past the end, returns
  // 0.
  EXPECT_EQ(blob->Read(6, 100, buf), 2u);
  EXPECT_EQ(blob->Read(9, 1, buf), 0u);
  blob->SetSize(10);
  EXPECT_EQ(blob->GetAsString(), std::string("hello!!!\0\0", 10));
  blob->SetSize(4);
  EXPECT_EQ(blob->GetAsString(), "hell");
  blob->Truncate(0);
  EXPECT_EQ(blob->FirstPiece(), nullptr);
  blob->SetAsString("0123456789");
  // 10 + (2^32 - 1 - 5) = 2^32 + 4 overflows a 32-bit size, so the write throws and the size stays
  // 10.
  EXPECT_THROW(blob->Write(10, UINT32_MAX - 5, buf), Exception);  // past the 32-bit size
  EXPECT_EQ(blob->GetSize(), 10u);
}

TEST(BlobBasics, SmallPiecesDefragAndCompress) {
  auto blob = MakeShared<TBlob>();
  blob->SetPieceSize(8);
  const std::string text = "abcdefghijklmnopqrstuvwxyz";
  for (char c : text) blob->Write(blob->GetSize(), 1, &c);  // appends fill spare room first
  // Each one-byte append fills a piece exactly, so every later append needs a new piece.
  EXPECT_EQ(Pieces(*blob).size(), 26u);  // each one-byte request gets a piece of min(1, 8)
  EXPECT_EQ(Content(*blob), text);
  blob->Truncate(10);
  // After truncating to 10, 16 of the 26 pieces are empty; Compress drops them and Defrag then
  // joins the rest into a single piece.
  blob->Compress();
  EXPECT_EQ(Pieces(*blob).size(), 10u);
  blob->Defrag();
  EXPECT_EQ(Pieces(*blob), (std::vector<std::pair<uint32_t, uint32_t>>{{10, 10}}));
  EXPECT_EQ(Content(*blob), "abcdefghij");
  // Writing 20 bytes from offset 3 overwrites 7 bytes and appends 13, so the size becomes 23.
  blob->Write(3, 20, "0123456789ABCDEFGHIJ");
  EXPECT_EQ(Content(*blob), "abc0123456789ABCDEFGHIJ");
}

TEST(BlobRollback, CancelRestoresAndCommitKeeps) {
  auto blob = MakeShared<TBlob>();
  blob->SetAsString("original");
  blob->SetModified(false);
  blob->EnableRollback();
  blob->Write(0, 3, "NEW");
  EXPECT_TRUE(blob->CanRollback());
  // The original was copied at the first change, so this write only changes the working content.
  blob->Write(3, 1, "-");  // no second copy
  EXPECT_EQ(blob->GetAsString(), "NEW-inal");
  // Cancel restores both the content and the modified flag, and leaves nothing left to roll back.
  blob->Cancel();
  EXPECT_EQ(blob->GetAsString(), "original");
  EXPECT_FALSE(blob->GetModified());
  EXPECT_FALSE(blob->CanRollback());

  blob->Clear();
  EXPECT_EQ(blob->GetSize(), 0u);
  blob->Commit();
  EXPECT_FALSE(blob->CanRollback());
  EXPECT_EQ(blob->GetSize(), 0u);
  blob->SetSize(3);  // growing is a change too
  blob->Cancel();
  EXPECT_EQ(blob->GetSize(), 0u);
}

TEST(BlobRollback, ChangesNeedCachedMode) {
  auto blob = MakeShared<TBlob>();
  // Asking for a rollback copy before EnableRollback throws.
  EXPECT_THROW(blob->SaveToRollback(), Exception);
  blob->EnableRollback();
  blob->SetSize(5);
  blob->Truncate(0);
  blob->Commit();
  // Pieces that hold nothing still move to the copy.
  blob->SetPieceSize(4);
  blob->Write(0, 4, "abcd");
  blob->Commit();
  blob->Truncate(1);
  blob->Commit();
  blob->SetSize(0);
  blob->Cancel();
  // The commit after Truncate(1) fixed "a" as the state Cancel returns to, even though SetSize(0)
  // emptied the pieces in between.
  EXPECT_EQ(blob->GetAsString(), "a");
}

TEST(BlobUnicode, ViewsAndTheIsUnicodeRule) {
  auto wide = MakeShared<TBlob>(true);
  wide->SetAsString("caf\xE9 \x80");
  // Six characters at two bytes each give 12; TranslatePosition(3) likewise maps to byte offset 6.
  EXPECT_EQ(wide->GetSize(), 12u);
  EXPECT_EQ(wide->GetAsWideString(), u"caf\u00E9 \u20AC");
  EXPECT_EQ(wide->GetAsString(), "caf\xE9 \x80");
  EXPECT_EQ(wide->TranslatePosition(3), 6u);
  EXPECT_EQ(wide->GetSizeAnsi(), 6u);
  try {
    wide->SetIsUnicode(false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot change IsUnicode if Size > 0");
  }
  EXPECT_TRUE(wide->IsUnicode());
  auto narrow = MakeShared<TBlob>();
  narrow->SetAsWideString(u"\u0416x");
  // U+0416 has no 8-bit form here and comes out as '?'.
  EXPECT_EQ(narrow->GetAsString(), "?x");
  // The ANSI size is only defined for a wide blob, so calling it on an 8-bit blob asserts.
  EXPECT_THROW(narrow->GetSizeAnsi(), EAssertionFailed);
  narrow->Clear();
  // Clear brings the size to 0, which is what SetIsUnicode needs.
  narrow->SetIsUnicode(true);
  EXPECT_TRUE(narrow->IsUnicode());
}

TEST(BlobLineEnds, AddAndRemoveCR) {
  auto blob = MakeShared<TBlob>();
  blob->SetAsString("a\nb\r\nc");
  blob->AddCR();
  EXPECT_EQ(blob->GetAsString(), "a\r\nb\r\nc");
  blob->RemoveCR();
  EXPECT_EQ(blob->GetAsString(), "a\nb\nc");
  blob->SetAsString("x\ry\r");
  blob->AddCR();
  // The CR between x and y is kept without an LF; only the trailing one gains one.
  EXPECT_EQ(blob->GetAsString(), "x\ry\r\n");  // only the final CR of 8-bit text gains an LF

  auto wide = MakeShared<TBlob>(true);
  wide->SetAsWideString(u"x\ny\r");
  wide->AddCR();
  EXPECT_EQ(wide->GetAsWideString(), u"x\r\ny\r");  // a wide final CR stays alone
  wide->RemoveCR();
  EXPECT_EQ(wide->GetAsWideString(), u"x\ny\r");
}

TEST(BlobLineEnds, PairsSplitAcrossSmallPieces) {
  // Each one-byte append takes its own piece whatever the piece size, so CR-LF pairs, and in the
  // wide blob the halves of one code unit, fall across piece boundaries.
  for (uint32_t piece_size : {4u, 5u, 6u, 7u}) {
    auto blob = MakeShared<TBlob>();
    blob->SetPieceSize(piece_size);
    const std::string text = "ab\r\ncd\r\n\r\n\ne\r\nf\n\r\ng\r";
    for (char c : text) blob->Write(blob->GetSize(), 1, &c);  // one byte per piece
    blob->AddCR();
    EXPECT_EQ(blob->GetAsString(), "ab\r\ncd\r\n\r\n\r\ne\r\nf\r\n\r\ng\r\n") << piece_size;
    blob->RemoveCR();
    EXPECT_EQ(blob->GetAsString(), "ab\ncd\n\n\ne\nf\n\ng\n") << piece_size;

    auto wide = MakeShared<TBlob>(true);
    wide->SetPieceSize(piece_size);
    // U+0A0D contains a byte equal to CR but is not a CR, so neither conversion may touch it;
    // "\r\r\n" loses only the CR next to the LF.
    const std::u16string wtext = u"a\r\n\nb\r\r\n\u0a0d";
    const auto* bytes = reinterpret_cast<const uint8_t*>(wtext.data());
    for (size_t i = 0; i < wtext.size() * 2; ++i) wide->Write(wide->GetSize(), 1, bytes + i);  // units straddle pieces
    wide->AddCR();
    EXPECT_EQ(wide->GetAsWideString(), u"a\r\n\r\nb\r\r\n\u0a0d") << piece_size;
    wide->RemoveCR();
    EXPECT_EQ(wide->GetAsWideString(), u"a\n\nb\r\n\u0a0d") << piece_size;
  }
}

TEST(BlobLineEnds, LargeConversionUnderSanitizers) {
  auto blob = MakeShared<TBlob>();
  std::string text;
  // 30000 short segments make a large input with many conversions, so the AddCR and RemoveCR round
  // trip leaves "ab\n" where "ab\r\n" stood.
  for (int i = 0; i < 30000; ++i) text += (i % 3 == 0) ? "\n" : (i % 3 == 1) ? "ab\r\n" : "xyz";
  blob->SetAsString(text);
  blob->AddCR();
  blob->RemoveCR();
  std::string expected;
  for (int i = 0; i < 30000; ++i) expected += (i % 3 == 0) ? "\n" : (i % 3 == 1) ? "ab\n" : "xyz";
  EXPECT_EQ(blob->GetAsString(), expected);
}

TEST(BlobStreams, LoadSaveAssignAndFiles) {
  TMemoryStream stream;
  const auto data = Pattern(70000, 3);
  stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));  // position left at the end
  auto blob = MakeShared<TBlob>();
  // 70000 bytes exceed one 65514-byte piece, so the load yields two pieces.
  blob->LoadFromStream(stream);  // the whole stream, from position 0
  EXPECT_EQ(blob->GetSize(), 70000u);
  EXPECT_EQ(Pieces(*blob).size(), 2u);
  EXPECT_TRUE(blob->GetModified());

  TMemoryStream out;
  out.WriteBuffer("old content that is longer", 26);
  blob->SaveToStream(out);
  // The earlier 26 bytes are gone: the stream ends up holding exactly the blob's 70000 bytes.
  ASSERT_EQ(out.GetSize(), 70000);
  EXPECT_EQ(std::memcmp(out.Memory(), data.data(), data.size()), 0);

  auto copy = MakeShared<TBlob>(true);
  copy->Assign(*blob);
  EXPECT_TRUE(copy->IsUnicode());  // not copied
  EXPECT_EQ(Content(*copy), Content(*blob));
  copy->Assign(*copy);  // assigning itself keeps the content
  EXPECT_EQ(copy->GetSize(), 70000u);

  plat::TempFile temp;
  temp.Close();
  blob->SaveToFile(temp.path());
  auto loaded = MakeShared<TBlob>();
  loaded->LoadFromFile(temp.path());
  EXPECT_EQ(Content(*loaded), Content(*blob));
  std::remove(temp.path().c_str());
  // Loading the deleted file throws, and the blob keeps its earlier content.
  EXPECT_THROW(loaded->LoadFromFile(temp.path()), EFOpenError);
  EXPECT_EQ(loaded->GetSize(), 70000u);  // a failed load changes nothing
}

// A stream that fails half way through.
class FailingStream : public TMemoryStream {
 public:
  int64_t Read(void* buffer, int64_t count) override {
    // Each read is capped at 10 bytes, and any read that returns fewer than 10 reports 0, so the
    // load meets a short read and fails.
    return TMemoryStream::Read(buffer, count > 10 ? 10 : count) == 10 ? 10 : 0;
  }
};

TEST(BlobStreams, FailedLoadKeepsTheContent) {
  FailingStream stream;
  stream.WriteBuffer("0123456789abcdefghij", 20);
  auto blob = MakeShared<TBlob>();
  blob->SetAsString("keep");
  EXPECT_THROW(blob->LoadFromStream(stream), EReadError);
  EXPECT_EQ(blob->GetAsString(), "keep");
}

TEST(BlobPieces, RoutinesAndTheirAssertions) {
  PPieceHeader piece = nullptr;
  // A zero-byte piece is refused by an assertion; a new piece has no owner and 0 used bytes.
  EXPECT_THROW(TBlob::AllocPiece(piece, 0), EAssertionFailed);
  auto a = MakeShared<TBlob>();
  auto b = MakeShared<TBlob>();
  TBlob::AllocPiece(piece, 16);
  EXPECT_EQ(piece->blob, nullptr);
  EXPECT_EQ(*PieceUsedPtr(piece), 0u);
  a->AppendPiece(piece);
  // b does not own the piece, so b cannot delete it.
  EXPECT_THROW(b->DeletePiece(piece), EAssertionFailed);
  std::memcpy(PieceData(piece), "0123456789", 10);
  piece->used = 10;
  // Shrinking to 4 keeps the first 4 bytes and trims used to 4.
  a->ReallocPiece(piece, 4);
  EXPECT_EQ(a->FirstPiece(), piece);
  EXPECT_EQ(piece->used, 4u);
  EXPECT_EQ(a->GetAsString(), "0123");
  // A size of 0 frees the piece, unlinks it from a, and sets the pointer to null.
  a->ReallocPiece(piece, 0);
  EXPECT_EQ(piece, nullptr);
  EXPECT_EQ(a->FirstPiece(), nullptr);
  EXPECT_EQ(PieceData(nullptr), nullptr);
  EXPECT_EQ(NextPiece(nullptr), nullptr);
}

}  // namespace
}  // namespace dac
