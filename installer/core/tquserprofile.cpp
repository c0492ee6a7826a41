// The user profile and its record.

#include "tquserprofile.h"

#include "tqini.h"
#include "tqpaths.h"

#include <algorithm>
#include <cstring>

namespace tq {

// Keeps the user's profile in one process-wide instance and saves part of it as a fixed-size
// binary record in the user's ini file, under the section and key below. text1 to text3 and level1
// are read and set under lock1_, and text4 under lock2_; the other accessors touch their fields
// without a lock. SetLevel1 and Reset save at once: Save builds the record from value64a, text4,
// level1 and text5 and hands it to WriteProfileStruct.
const wchar_t kProfileSection[] = L"tq_user_profile";
const wchar_t kProfileKey[] = L"tq_user_main_key";

namespace {

void putLe(std::string &record, std::size_t at, std::uint64_t value, int bytes)
{
    // Little-endian: byte i gets bits 8i to 8i+7, so 0x0102 in 4 bytes is written 02 01 00 00.
    for (int i = 0; i < bytes; ++i)
        record[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// At most max bytes of text, and never past a zero inside it; the rest of
// the field stays zero, so the text is always terminated.
void putText(std::string &record, std::size_t at, const std::string &text, std::size_t max)
{
    const std::size_t n = std::min(std::strlen(text.c_str()), max);
    std::memcpy(&record[at], text.data(), n);
}

} // namespace

TqUserProfile &TqUserProfile::Instance()
{
    // A function-local static: constructed once under the runtime's lock,
    // destroyed at exit.
    struct Made : TqUserProfile
    { };
    static Made profile;
    return profile;
}

TqUserProfile::TqUserProfile() = default;
TqUserProfile::~TqUserProfile() = default;

std::string TqUserProfile::Text1() const
{
    std::lock_guard<std::mutex> l(lock1_);
    return values_.text1;
}

std::string TqUserProfile::Text2() const
{
    std::lock_guard<std::mutex> l(lock1_);
    return values_.text2;
}

std::string TqUserProfile::Text3() const
{
    std::lock_guard<std::mutex> l(lock1_);
    return values_.text3;
}

std::string TqUserProfile::Text4() const
{
    std::lock_guard<std::mutex> l(lock2_);
    return text4_;
}

std::string TqUserProfile::Text5() const
{
    return text5_;
}

void TqUserProfile::SetText1(const std::string &text)
{
    std::lock_guard<std::mutex> l(lock1_);
    values_.text1 = text;
}

void TqUserProfile::SetText2(const std::string &text)
{
    std::lock_guard<std::mutex> l(lock1_);
    values_.text2 = text;
}

void TqUserProfile::SetText3(const std::string &text)
{
    std::lock_guard<std::mutex> l(lock1_);
    values_.text3 = text;
}

void TqUserProfile::SetText4(const std::string &text)
{
    std::lock_guard<std::mutex> l(lock2_);
    text4_ = text;
}

std::int32_t TqUserProfile::Level1() const
{
    std::lock_guard<std::mutex> l(lock1_);
    return values_.level1;
}

std::int32_t TqUserProfile::Level1Unlocked() const
{
    return values_.level1;
}

void TqUserProfile::SetLevel1(std::int32_t level)
{
    {
        std::lock_guard<std::mutex> l(lock1_);
        values_.level1 = level;
    }
    // Save runs after lock1_ is released; Record reads level1 without it and takes lock2_ only for
    // text4.
    Save();
}

std::int64_t TqUserProfile::Value64b() const
{
    return values_.value64b;
}

void TqUserProfile::SetValue64b(std::int64_t value)
{
    values_.value64b = value;
}

TqUserValues *TqUserProfile::Values()
{
    return &values_;
}

bool TqUserProfile::Level1Above1() const
{
    return values_.level1 > 1;
}

bool TqUserProfile::AnyLevelAbove1() const
{
    return values_.level1 > 1 || values_.level2 > 1;
}

void TqUserProfile::Reset()
{
    // SetLevel1 already saves once; the Save at the end writes the record again after value64a,
    // text2 and text4 are cleared.
    SetLevel1(1);
    values_.value64a = 0;
    SetText2(std::string());
    SetText4(std::string());
    Save();
}

std::string TqUserProfile::Record() const
{
    // The record starts all zero, so the padding after each text stays zero: value64a at 0 (8
    // bytes), text4 from 8, level1 at 2056 (4 bytes), text5 at 2060.
    std::string record(kProfileRecordSize, '\0');
    putLe(record, 0, static_cast<std::uint64_t>(values_.value64a.load()), 8);
    {
        std::lock_guard<std::mutex> l(lock2_);
        putText(record, 8, text4_, kProfileText4Max);
    }
    const std::int32_t level = values_.level1;
    // A negative level is stored as 0: -3 writes 00 00 00 00, and 2 writes 02 00 00 00.
    putLe(record, 2056, static_cast<std::uint32_t>(level < 0 ? 0 : level), 4);
    putText(record, 2060, text5_, kProfileText5Max);
    return record;
}

bool TqUserProfile::Save()
{
    const std::string record = Record();
    return WriteProfileStruct(kProfileSection, kProfileKey, record.data(), record.size(), UserIniPath());
}

} // namespace tq
