// The process-wide user profile, saved as one record in user.ini.
//
// Threads: any. text1 to text3 and the updates of level1 are guarded by
// lock1, text4 by lock2; the numbers are atomic. Save copies text4 under
// lock2 (text5 has no setter and is only read).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace tq {

// The record Save writes, little-endian, every byte not filled zero:
//   0  8     value64a
//   8  2048  text4, at most 2047 bytes, zero-terminated
//   2056 4   level1, 0 when negative
//   2060 33  text5, at most 32 bytes, zero-terminated
//   2093 3   zero
constexpr std::size_t kProfileRecordSize = 2096;
constexpr std::size_t kProfileText4Max = 2047;
constexpr std::size_t kProfileText5Max = 32;
extern const wchar_t kProfileSection[]; // "tq_user_profile"
extern const wchar_t kProfileKey[];     // "tq_user_main_key"

// The fields from value64a to level2, in order.
struct TqUserValues
{
    std::atomic<std::int64_t> value64a{0};
    std::atomic<std::int64_t> value64b{0};
    std::string text1;
    std::string text2;
    std::string text3;
    std::atomic<std::int32_t> level1{0};
    std::atomic<std::int32_t> level2{0};
};

class TqUserProfile
{
public:
    // The one profile, made on first use, destroyed at process exit.
    static TqUserProfile &Instance();

    std::string Text1() const;
    std::string Text2() const;
    std::string Text3() const;
    std::string Text4() const;
    std::string Text5() const;
    void SetText1(const std::string &text);
    void SetText2(const std::string &text);
    void SetText3(const std::string &text);
    void SetText4(const std::string &text);

    std::int32_t Level1() const;
    std::int32_t Level1Unlocked() const;
    // Stores level1 and saves the profile.
    void SetLevel1(std::int32_t level);
    std::int64_t Value64b() const;
    void SetValue64b(std::int64_t value);
    TqUserValues *Values();

    bool Level1Above1() const;
    bool AnyLevelAbove1() const;

    // level1 = 1 (saved), value64a = 0, text2 and text4 emptied, saved again.
    void Reset();
    // Stores the record in UserIniPath; false when it cannot be written.
    bool Save();

    // The record of the current values.
    std::string Record() const;

    TqUserProfile(const TqUserProfile &) = delete;
    TqUserProfile &operator=(const TqUserProfile &) = delete;

protected:
    TqUserProfile();
    virtual ~TqUserProfile();

private:
    mutable std::mutex lock1_;
    TqUserValues values_;
    mutable std::mutex lock2_;
    std::string text4_;
    std::string text5_;
};

} // namespace tq
