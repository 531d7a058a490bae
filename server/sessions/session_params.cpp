/*
 * Creates, stamps, expires and stores one session. The constructor touches the session and builds
 * the id from that tick count. Touch and IsExpired share last_access_, and the slot accessors
 * guard the fixed test array. SaveToStream and LoadFromStream mirror each other field by field,
 * with an int marker before each slot.
 */
#include "server/sessions/session_params.h"

#include <utility>

#include "platform/time/clock.h"
#include "platform/time/random.h"

namespace server {
namespace {

constexpr int32_t kIdDrawModulus = 999999;
constexpr int32_t kFilledSlot = 1;
constexpr int32_t kEmptySlot = 0;

}  // namespace

TQuizSessionParams::TQuizSessionParams(bool expires) : expires_(expires) {
  Touch();
  // The id is a credential: its numbers come from the secure source.
  plat::RandomSource& random = plat::ProcessSecureRandom();
  id_ = std::to_string(last_access_);
  // The id has no fixed length: a creation tick of 5000 with draws 12, 7 and 345 gives
  // "5000127345".
  for (int i = 0; i < 3; ++i) id_ += std::to_string(plat::RandomBelow(random, kIdDrawModulus));
}

void TQuizSessionParams::Touch() { last_access_ = plat::ProcessClock().TickCount(); }

bool TQuizSessionParams::IsExpired() const {
  // Unsigned subtraction keeps the age right across the tick counter's wrap: a last access of
  // 4294967000 and a current tick of 1000 give 1296 ms.
  return expires_ && static_cast<uint32_t>(plat::ProcessClock().TickCount() - last_access_) > kExpiryMs;
}

TSessionQuestions* TQuizSessionParams::GetTest(int slot) const {
  return IsValidSlot(slot) ? tests_[static_cast<size_t>(slot)].get() : nullptr;
}

TSessionQuestions* TQuizSessionParams::CreateTest(int slot) {
  if (!IsValidSlot(slot)) return nullptr;
  auto& test = tests_[static_cast<size_t>(slot)];
  test = std::make_unique<TSessionQuestions>();
  return test.get();
}

void TQuizSessionParams::SaveToStream(std::string& stream) const {
  WriteStreamString(stream, name_);
  WriteStreamString(stream, email_);
  WriteStreamString(stream, number_);
  WriteStreamString(stream, spare_text_);
  WriteStreamString(stream, id_);
  for (const auto& test : tests_) {
    if (!test) {
      WriteStreamInt(stream, kEmptySlot);
      continue;
    }
    WriteStreamInt(stream, kFilledSlot);
    test->SaveToStream(stream);
  }
}

void TQuizSessionParams::LoadFromStream(TSessionReader& stream) {
  // Everything is read before anything changes, so a bad file leaves the
  // session as it was.
  std::string name = ReadStreamString(stream);
  std::string email = ReadStreamString(stream);
  std::string number = ReadStreamString(stream);
  std::string spare_text = ReadStreamString(stream);
  ReadStreamString(stream);  // the stored id: this session keeps its own
  TestSlots tests;
  for (auto& test : tests) {
    // Any marker other than kFilledSlot leaves the slot null, as SaveToStream's kEmptySlot does,
    // but the test data that follows is not skipped.
    if (ReadStreamInt(stream) != kFilledSlot) continue;
    test = std::make_unique<TSessionQuestions>();
    test->LoadFromStream(stream);
  }
  name_ = std::move(name);
  email_ = std::move(email);
  number_ = std::move(number);
  spare_text_ = std::move(spare_text);
  tests_ = std::move(tests);
  // The new last access is stamped only after every read has succeeded.
  Touch();
}

}  // namespace server
