/*
 * Turns text into number pairs with a state machine that takes one character at a time. The state
 * and both numbers live in members, so a line cut between two Feed calls resumes where it stopped.
 * A pair reaches the snapshot only through EndLine, so a line rejected halfway adds nothing.
 * Finish must follow the last Feed, or a final line without a newline is lost.
 */
#include "cpu_freq_stats_parser.h"

#include <limits>

namespace orvel::perf {
namespace {

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// White space inside a line: what scanf would skip, except the newline that ends the line.
bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool CpuFreqStatsParser::AddDigit(std::uint64_t& value, char digit) noexcept {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const auto d = static_cast<std::uint64_t>(digit - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently:
    // 1844674407370955161 still takes a 5, giving 2^64 - 1, but refuses a 6.
    if (value > (kMax - d) / 10) return false;
    value = value * 10 + d;
    return true;
}

void CpuFreqStatsParser::EndLine() {
    mSnapshot.emplace_back(mFrequency, mTime);
    mState = State::kLineStart;
}

bool CpuFreqStatsParser::Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && mState != State::kStopped; ++i) {
        const char c = data[i];
        switch (mState) {
            case State::kLineStart:
                if (IsDigit(c)) {
                    // Assigning drops the previous line's value, so EndLine need not clear it.
                    mFrequency = static_cast<std::uint64_t>(c - '0');
                    mState = State::kFrequency;
                } else if (!IsBlank(c)) {
                    mState = State::kStopped;  // empty line, sign or garbage
                }
                break;
            case State::kFrequency:
                if (IsBlank(c)) {
                    mState = State::kSeparator;
                } else if (!IsDigit(c) || !AddDigit(mFrequency, c)) {
                    // A newline also ends up here, being neither blank nor digit: "300000\n"
                    // yields no pair.
                    mState = State::kStopped;
                }
                break;
            case State::kSeparator:
                if (IsDigit(c)) {
                    mTime = static_cast<std::uint64_t>(c - '0');
                    mState = State::kTime;
                } else if (!IsBlank(c)) {
                    mState = State::kStopped;  // one number only, or a sign
                }
                break;
            case State::kTime:
                if (c == '\n') {
                    EndLine();
                } else if (IsBlank(c)) {
                    mState = State::kTrailing;
                } else if (!IsDigit(c) || !AddDigit(mTime, c)) {
                    mState = State::kStopped;
                }
                break;
            case State::kTrailing:
                if (c == '\n') {
                    EndLine();
                } else if (!IsBlank(c)) {
                    mState = State::kStopped;  // a third field
                }
                break;
            case State::kStopped:
                break;
        }
    }
    return mState != State::kStopped;
}

void CpuFreqStatsParser::Finish() {
    // Text ending in "300000 " is still in kSeparator, so it has no time and is dropped.
    if (mState == State::kTime || mState == State::kTrailing) EndLine();
    // Keeps a second Finish from appending the last pair again.
    mState = State::kStopped;
}

CpuFreqSnapshot ParseCpuFreqStats(std::string_view text) {
    CpuFreqSnapshot snapshot;
    CpuFreqStatsParser parser(snapshot);
    // The result can be ignored: after a bad line Finish appends nothing.
    parser.Feed(text.data(), text.size());
    parser.Finish();
    return snapshot;
}

}  // namespace orvel::perf
