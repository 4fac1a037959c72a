/*
 * Turns the results and trace lines of a replay into short explanations for a frame, a similarity
 * comparison or a group. FrameWhy, SimilarityWhy and GroupWhy look for the deciding trace line by
 * tag, function or priority and pass its text through ShortText, which cuts verdict words and then
 * calls TrimZeros. No state is kept between calls, and the arguments are only read. The lookup
 * helpers return pointers into the caller's trace, or null when no line matches, so the result
 * must not outlive that trace.
 */
#include "Why.h"

#include <android/log.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "Names.h"

namespace replay {
namespace {

// The size test comes first because the subtraction would wrap round for a text shorter than the
// tail.
bool Ends(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Trims "1.500000" to "1.5" and "2.000000" to "2" inside a text.
std::string TrimZeros(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        // A number starts at a digit that does not follow a letter or digit, so a name such as
        // "x10.50" passes through unchanged.
        if (std::isdigit(static_cast<unsigned char>(s[i])) && (i == 0 || !std::isalnum(static_cast<unsigned char>(s[i - 1])))) {
            size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            // The dot counts as a decimal point when a digit follows it. The full stop in "frame
            // 3." therefore stays, and a whole number such as 100 keeps its zeros.
            if (j < s.size() && s[j] == '.' && j + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[j + 1]))) {
                size_t k = j + 1;
                while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
                std::string frac = s.substr(j + 1, k - j - 1);
                while (!frac.empty() && frac.back() == '0') frac.pop_back();
                out += s.substr(i, j - i);
                if (!frac.empty()) out += "." + frac;
                i = k;
                continue;
            }
            out += s.substr(i, j - i);
            i = j;
            continue;
        }
        out += s[i++];
    }
    return out;
}

// The last line a call wrote from the given tag (the deciding one), or null.
const TraceLine* LastOf(const Trace& t, const char* tag) {
    // Searching backwards finds the latest match. The limit lets warnings through and leaves out
    // errors, which LastError picks up.
    for (auto it = t.rbegin(); it != t.rend(); ++it)
        if (it->tag == tag && it->priority <= ANDROID_LOG_INFO + 1) return &*it;
    return nullptr;
}

// The latest line the function wrote, at whatever priority, or null.
const TraceLine* LineOf(const Trace& t, const char* function) {
    for (auto it = t.rbegin(); it != t.rend(); ++it)
        if (it->function == function) return &*it;
    return nullptr;
}

// The latest line of warning priority or above, or null. FrameWhy uses it to explain a call that
// answered with an error code.
const TraceLine* LastError(const Trace& t) {
    for (auto it = t.rbegin(); it != t.rend(); ++it)
        if (it->priority >= ANDROID_LOG_WARN) return &*it;
    return nullptr;
}

// "%g" drops trailing zeros and keeps six significant digits: 1.0 gives "1" and 2.525223 gives
// "2.52522".
std::string Score(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace

// Trailing dots go first because a verdict is recognised at the very end of the text: "size
// 0.500000, illegal." loses the dot, then ", illegal", and becomes "size 0.5". At most one verdict
// is cut.
std::string ShortText(const std::string& text) {
    std::string s = text;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '.' || s.back() == '!')) s.pop_back();
    for (const char* tail : {", unacceptable", ", acceptable", ", Illegal", ", illegal", ", legal"}) {
        if (Ends(s, tail)) {
            s.erase(s.size() - std::string(tail).size());
            break;
        }
    }
    size_t a = s.find_first_not_of(' ');
    // An emptied text gives npos here, and substr would throw on that position.
    s = a == std::string::npos ? std::string() : s.substr(a);
    return TrimZeros(s);
}

// The tests follow the order of the library calls, so the values in fr.choose are read after both
// return codes and chooseAnswered have been checked. The bypass case calls itself once with false
// to get the ordinary text behind its prefix.
std::string FrameWhy(const FrameResult& fr, bool bypassed) {
    if (bypassed) return "bypass on, the library handed out no handle: " + FrameWhy(fr, false);
    if (fr.integrateRc != KY_OK) {
        std::string s = "not run: KyAlgoIntegrateInfo answered " + std::to_string(fr.integrateRc);
        if (const TraceLine* e = LastError(fr.integrateTrace)) s += ": " + ShortText(e->text);
        return s;
    }
    if (fr.chooseRc != KY_OK) {
        std::string s = "not kept: KyAlgoChoose answered " + std::to_string(fr.chooseRc);
        if (const TraceLine* e = LastError(fr.chooseTrace)) s += ": " + ShortText(e->text);
        return s;
    }
    if (!fr.chooseAnswered) return "not kept: the choose rule wrote no result";
    const std::string head;
    const TraceLine* decide = LastOf(fr.chooseTrace, "IntegrateInfoCompareAlgo");
    if (fr.keeper) {
        std::string s = "kept: " + ChooseClsName(fr.choose.chooseCls) + ", score " + Score(fr.choose.score);
        if (decide != nullptr) s += ": " + ShortText(decide->text);
        return s + head;
    }
    std::string s = "not kept";
    // Scores above -1 and up to 0 are shown: 0 or -0.5 appears in the text, -1 does not.
    if (fr.chooseAnswered && fr.choose.score > -1.0f && fr.choose.score <= 0.0f)
        s += " (score " + Score(fr.choose.score) + ")";
    if (decide != nullptr) s += ": " + ShortText(decide->text);
    // When no rule applied, the legality checks of the frame's subject say why.
    const bool noRule = decide == nullptr || decide->text.find("Nothing can be Chosen") != std::string::npos ||
                        decide->text.find("doesn't Meet Requirements") != std::string::npos;
    if (noRule) {
        const int32_t persons = KY_SNAPSHOT_FIELD(fr.info, mainPersonCnt);
        const int32_t objects = KY_SNAPSHOT_FIELD(fr.info, mainObjectCnt);
        const uint8_t sport = KY_SNAPSHOT_FIELD(fr.info, isSport);
        const uint8_t animalSport = KY_SNAPSHOT_FIELD(fr.info, isAnimalSport);
        struct Check {
            bool when;
            const char* function;
            const char* name;
        };
        // Several rows can apply at once: two persons, one object and no sport select "parent and
        // child", "static persons" and "human and animal". The table order is the order in the
        // output.
        const Check checks[] = {
            {sport != 0, "IsActionPersonLegal", "action"},
            {persons == 1 && sport == 0, "IsStaticPersonLegal", "static person"},
            {persons >= 2, "IsGPForParentChildLegal", "parent and child"},
            {persons >= 2 && sport == 0, "IsStaticPersonLegal", "static persons"},
            {persons >= 1 && objects >= 1, "IsGPForAnimalLegal", "human and animal"},
            {animalSport != 0, "IsActionAnimalLegal", "animal action"},
            {persons == 0 && objects >= 1 && animalSport == 0, "IsStaticAnimalLegal", "static animal"},
        };
        std::vector<std::string> seen;
        for (const Check& c : checks) {
            if (!c.when) continue;
            // The legality lines come from the integrate call's trace, while the deciding line
            // above came from the choose call's.
            const TraceLine* l = LineOf(fr.integrateTrace, c.function);
            if (l == nullptr) continue;
            const std::string text = ShortText(l->text);
            bool dup = false;
            // When two checks wrote the same text it is printed once, under the name of the
            // earlier row.
            for (const std::string& x : seen) dup = dup || x == text;
            if (dup) continue;
            seen.push_back(text);
            s += std::string("; ") + c.name + ": " + text;
        }
        if (persons == 0 && objects == 0) s += "; no main person or animal";
    }
    return s + head;
}

// group counts from zero and is printed from one, so group 1 reads "group 2". A negative distance
// is left out of the text.
std::string SimilarityWhy(const Similarity& s, GroupPolicy policy, int group, bool opened) {
    if (!s.compared) return std::string();
    const char* member = policy == GroupPolicy::First ? "group start" : policy == GroupPolicy::Last ? "latest member" : "member";
    std::string d = s.distance >= 0 ? ", distance " + std::to_string(s.distance) : std::string();
    std::string line;
    // Later matches overwrite earlier ones, so the last "Similar" line is the one quoted.
    for (const TraceLine& l : s.trace)
        if (l.function == "Similar") line = ShortText(l.text);
    std::string out;
    if (!opened) {
        out = "joined group " + std::to_string(group + 1) + ": similar to frame " + std::to_string(s.with) + " (" +
              member + ")" + d;
    } else {
        out = "opened group " + std::to_string(group + 1) + ": not similar to frame " + std::to_string(s.with) + " (" +
              member + ")" + d;
        // Under the Any policy one answer can rest on several calls: with 4 calls the text adds
        // "nor to 3 earlier members".
        if (policy == GroupPolicy::Any && s.calls > 1) out += ", nor to " + std::to_string(s.calls - 1) + " earlier members";
    }
    if (s.rc != KY_OK) out += " (KyAlgoSimilar answered " + std::to_string(s.rc) + ")";
    if (!line.empty()) out += ": " + line;
    return out;
}

std::string GroupWhy(const GroupResult& g) {
    if (g.frames.empty()) return std::string();
    const size_t best = g.frames.front();
    if (g.frames.size() == 1) return "frame " + std::to_string(best) + " is the only member";
    std::string out;
    for (const CompareCall& c : g.compares) {
        // As the second operand the best frame wins by a successful "B better" answer. As the
        // first it wins on every other outcome, an error code included, and that code is then
        // added to the text.
        const bool won = (c.b == best && c.rc == KY_OK && c.result == KY_COMPARE_B_BETTER) ||
                         (c.a == best && !(c.rc == KY_OK && c.result == KY_COMPARE_B_BETTER));
        if (!won) continue;
        const size_t other = c.a == best ? c.b : c.a;
        std::string line;
        for (const TraceLine& l : c.trace)
            if (l.tag == "IntegrateInfoCompareAlgo") line = ShortText(l.text);
        if (!out.empty()) out += "; ";
        out += "frame " + std::to_string(best) + " over " + std::to_string(other);
        if (c.rc != KY_OK) out += " (KyAlgoCompare answered " + std::to_string(c.rc) + ")";
        if (!line.empty()) out += ": " + line;
    }
    // Falls back to the plain ranking when none of the recorded compare calls was won by the best
    // frame.
    return out.empty() ? "frame " + std::to_string(best) + " ranked first" : out;
}

}  // namespace replay
