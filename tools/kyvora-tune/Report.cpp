/*
 * Compares the start and the chosen result of a parameter search and presents the difference.
 * MakeReport comes first: it counts labels, lists changed parameters, and walks the frames once to
 * collect those whose decision flipped and those still at odds with their label, asking the
 * evaluator for reasons up to a limit. The text, JSON and HTML renderers then only read the
 * finished Report, so their order does not matter. The report points at the parameter definitions
 * instead of copying them, so these must outlive it.
 */
#include "Report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "Names.h"

namespace tune {

namespace {

// f must hold a single conversion that takes a double, since it goes to snprintf as it is. Results
// beyond 63 characters are cut.
std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

std::string Decision(const FrameDecision& d) {
    // With a return code other than 1 the outcome fields are not looked at; the text is then, for
    // example, "refused (-3)".
    if (d.rc != 1) return "refused (" + std::to_string(d.rc) + ")";
    std::string s = d.outcome.keeper ? "keep" : "drop";
    if (d.outcome.keeper) s += " " + replay::ChooseClsName(d.chooseCls) + (d.outcome.best ? " best" : "");
    return s;
}

std::string LabelText(const replay::FrameLabel& l) {
    if (!l.present) return "unlabelled";
    return std::string(l.keep ? "keep" : "drop") + (l.best ? " best" : "");
}

// Reason lines of a flip: the choose rule's verdict, and the legality lines
// that differ between before and after.
void TrimReasons(FrameRef& f) {
    // rfind with position 0 can match at the start only, which makes this a test for the prefix.
    auto isChoose = [](const std::string& s) { return s.rfind("Choose", 0) == 0; };
    // The results are gathered apart because both loops compare against the other side's full
    // list. With before = Choose x, L1, L2 and after = Choose y, L1, L3, what remains is Choose x,
    // L2 and Choose y, L3. A Choose line stays even when both sides have the same one.
    std::vector<std::string> a, b;
    for (const auto& s : f.reasonBefore) {
        bool common = false;
        for (const auto& t : f.reasonAfter) common = common || s == t;
        if (isChoose(s) || !common) a.push_back(s);
    }
    for (const auto& s : f.reasonAfter) {
        bool common = false;
        for (const auto& t : f.reasonBefore) common = common || s == t;
        if (isChoose(s) || !common) b.push_back(s);
    }
    f.reasonBefore = a;
    f.reasonAfter = b;
}

nlohmann::json PartJson(const replay::Agreement& a, const replay::ObjectiveWeights& w) {
    // nlohmann::json turns a braced list of pairs that start with a string into an object, so
    // these become keys and values. One shape serves fit and check, before and after.
    return {{"objective", replay::Objective(a, w)},
            {"keepF1", a.KeepF1()},
            {"keepPrecision", a.Precision()},
            {"keepRecall", a.Recall()},
            {"bestHitRate", a.BestHitRate()},
            {"groupPurity", a.Purity()},
            {"labelled", a.labelled},
            {"bestLabelled", a.bestLabelled}};
}

nlohmann::json FrameJson(const Report& r, const FrameRef& f) {
    auto dec = [](const FrameDecision& d) {
        return nlohmann::json{
            {"rc", d.rc},       {"keep", d.outcome.keeper}, {"chooseCls", replay::ChooseClsName(d.chooseCls)},
            {"score", d.score}, {"group", d.outcome.group}, {"best", d.outcome.best}};
    };
    // f.stream is an index into r.streams; the JSON carries the path instead, so that a frame
    // entry can be read on its own.
    nlohmann::json j = {{"stream", r.streams[f.stream]},
                        {"frame", f.frame},
                        {"line", f.line},
                        {"before", dec(f.before)},
                        {"after", dec(f.after)}};
    if (f.label.present) j["label"] = {{"keep", f.label.keep}, {"best", f.label.best}};
    // If either side has reasons, both keys are written, and the side without them gets an empty
    // array. The label key is left out for an unlabelled frame.
    if (!f.reasonBefore.empty() || !f.reasonAfter.empty()) {
        j["before"]["reason"] = f.reasonBefore;
        j["after"]["reason"] = f.reasonAfter;
    }
    return j;
}

std::string Base64(const std::vector<uint8_t>& in) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        // Three bytes are packed into 24 bits and read out as four groups of six. Bytes past the
        // end count as 0 and their places are filled with '='. The single byte 0x4D gives the
        // groups 19 and 16, so the output is "TQ==".
        const uint32_t n = (uint32_t(in[i]) << 16) | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0) |
                           (i + 2 < in.size() ? uint32_t(in[i + 2]) : 0);
        out += k[(n >> 18) & 63];
        out += k[(n >> 12) & 63];
        out += i + 1 < in.size() ? k[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? k[n & 63] : '=';
    }
    return out;
}

// A thumbnail as a data URI: the grayscale plane scaled to at most 128
// pixels wide, as an 8-bit palette BMP (which every browser shows).
std::string ThumbUri(const replay::GrayImage& img) {
    // An empty string means no picture. The size test keeps the sampling loop below inside the
    // pixel buffer.
    if (img.width <= 0 || img.height <= 0 || img.pixels.size() < size_t(img.width) * size_t(img.height)) return "";
    const int w = img.width > 128 ? 128 : img.width;
    // An image of 640 by 480 becomes 128 by 96. A very flat one, 1000 by 5, would come to 0 rows,
    // so at least one is kept. The product is taken in 64 bits so that it cannot overflow int.
    const int h = std::max(1, int(int64_t(img.height) * w / img.width));
    // BMP rows are padded to a multiple of four bytes: a width of 126 takes 128 bytes.
    const int stride = (w + 3) & ~3;
    // The pixels follow a 14-byte file header, a 40-byte info header and 256 palette entries of 4
    // bytes, so they start at byte 1078.
    const uint32_t dataSize = uint32_t(stride) * uint32_t(h), offset = 14 + 40 + 1024;
    // Zero filling supplies the row padding, the fourth byte of the palette entries and the header
    // fields not set below, among them compression, where 0 means uncompressed.
    std::vector<uint8_t> b(offset + dataSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        // BMP fields are little-endian; writing byte by byte gives that order on any host.
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, offset + dataSize);
    put32(10, offset);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    // One colour plane and, next, 8 bits per pixel. Both are 16-bit fields whose high byte is
    // already 0.
    b[26] = 1;
    b[28] = 8;
    put32(34, dataSize);
    put32(46, 256);
    // Entry i is the gray with blue, green and red equal to i, so a source pixel can be stored
    // directly as its palette index.
    for (int i = 0; i < 256; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = uint8_t(i);
    for (int y = 0; y < h; ++y) {
        // Nearest sample without averaging: output row 95 of 96 reads source row 475 of 480. As y
        // stays below h, the result stays below the image height.
        const int sy = int(int64_t(y) * img.height / h);
        for (int x = 0; x < w; ++x) {
            const int sx = int(int64_t(x) * img.width / w);
            // A positive height in the header means rows stored from the bottom up, so output row
            // y goes to h - 1 - y.
            b[offset + size_t(h - 1 - y) * size_t(stride) + size_t(x)] =
                img.pixels[size_t(sy) * size_t(img.width) + size_t(sx)];
        }
    }
    return "data:image/bmp;base64," + Base64(b);
}

std::string Esc(const std::string& s) {
    std::string o;
    // Working on the input one character at a time keeps the '&' of an inserted entity from being
    // escaped again. A single quote passes unchanged, so the result suits element content and
    // attributes in double quotes.
    for (char c : s) {
        switch (c) {
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            case '&': o += "&amp;"; break;
            case '"': o += "&quot;"; break;
            default: o += c;
        }
    }
    return o;
}

}  // namespace

Report MakeReport(Evaluator& eval, const std::vector<StreamData>& data, const std::vector<ParamDef>& defs,
                  const SearchResult& res) {
    Report r;
    // A pointer to the caller's vector, which the renderers follow later. The weights, the output
    // path and the encrypted flag are not set in this function, so the caller has to fill them in
    // before rendering if their initial values do not fit.
    r.defs = &defs;
    for (const auto& d : data) {
        r.streams.push_back(d.path);
        r.frames += d.frames.size();
        for (size_t i = 0; i < d.frames.size(); ++i) {
            // labels, fit and check are parallel to frames. Fit and check are counted separately,
            // so their sum need not equal the number of labelled frames.
            if (!d.labels[i].present) continue;
            ++r.labelled;
            r.fitLabelled += d.fit[i] ? 1 : 0;
            r.checkLabelled += d.check[i] ? 1 : 0;
        }
    }
    r.searched = res.searched;
    r.pruned = res.pruned;
    r.before = res.start;
    r.after = res.chosen;
    // The comparison is exact, so even a difference that ValueText would not show counts as a
    // change. The stored index is the one the renderers use on defs, and both value vectors need
    // an entry for every definition.
    for (size_t i = 0; i < defs.size(); ++i)
        if (res.start.values[i] != res.chosen.values[i])
            r.changes.push_back(Change{static_cast<int>(i), res.start.values[i], res.chosen.values[i]});
    // Counts the frames explained so far, and both kinds of frame below draw on it. A flip gets
    // reasons while the count is below 200, an unmatched frame while it is below 400. Frames
    // beyond that are still listed, just without reasons.
    size_t reasons = 0;
    for (size_t s = 0; s < data.size(); ++s) {
        for (size_t i = 0; i < data[s].frames.size(); ++i) {
            FrameRef f;
            f.stream = s;
            f.frame = i;
            f.line = data[s].frames[i]->line;
            f.before = res.start.ev.streams[s][i];
            f.after = res.chosen.ev.streams[s][i];
            f.label = data[s].labels[i];
            f.image = data[s].frames[i]->image;
            // A new score, group or choose class alone is no flip. Reasons are fetched only if
            // keep turned to drop or back, not for a change of best or of the return code alone.
            const bool flip = f.before.outcome.keeper != f.after.outcome.keeper ||
                              f.before.outcome.best != f.after.outcome.best || f.before.rc != f.after.rc;
            if (flip) {
                if (reasons < 200 && f.before.outcome.keeper != f.after.outcome.keeper) {
                    f.reasonBefore = eval.Reason(res.start.values, s, i);
                    f.reasonAfter = eval.Reason(res.chosen.values, s, i);
                    TrimReasons(f);
                    ++reasons;
                }
                r.flipped.push_back(f);
            }
            const replay::FrameAgreement a = replay::AgreeFrame(f.label, f.after.outcome);
            // Unmatched means a labelled frame with the wrong keep decision, or one whose best
            // label was not hit. The same f is used as above, so a frame can enter both lists, and
            // reasons already fetched for a flip go along without a second request.
            if (a.labelled && (!a.keepAgrees || (a.bestLabelled && !a.bestHit))) {
                // Why the library still decides otherwise (its verdict under the result).
                if (f.reasonAfter.empty() && !a.keepAgrees && reasons < 400) {
                    f.reasonAfter = eval.Reason(res.chosen.values, s, i);
                    ++reasons;
                }
                r.unmatched.push_back(f);
            }
        }
    }
    r.evaluations = eval.Evaluations();
    r.integrations = eval.Integrations();
    r.baseIntegrations = eval.BaseIntegrations();
    r.seconds = eval.Seconds();
    r.workers = eval.Workers();
    r.stopped = res.stopped;
    r.budgetUsed = res.budgetUsed;
    return r;
}

std::string ReportText(const Report& r) {
    std::ostringstream o;
    const auto& defs = *r.defs;
    o << "streams " << r.streams.size() << ", frames " << r.frames << ", labelled " << r.labelled;
    // The split into fit and check is shown only if the check part has labels; the check rows
    // further down follow the same rule.
    if (r.checkLabelled > 0) o << " (fit " << r.fitLabelled << ", check " << r.checkLabelled << ")";
    o << "\n";
    o << "objective = " << r.weights.keep << " * keepF1 + " << r.weights.best << " * bestHitRate";
    if (r.weights.purity != 0) o << " + " << r.weights.purity << " * groupPurity";
    o << "\n";
    o << "parameters searched " << r.searched.size() << ", pruned " << r.pruned.size()
      << " (no decision on the labelled frames changes with them)\n";
    // One buffer serves the lines formatted below, and its text is appended to o before the next
    // use. snprintf cuts a line at 255 characters.
    char line[256];
    // Evaluations that did not integrate are the difference: 1000 evaluations with 50 integrating
    // leave 950 that reused records, and in 4 s that is 250 per second. A time of 0 prints a rate
    // of 0 instead of dividing by it.
    std::snprintf(line, sizeof line,
                  "evaluations %zu (%zu integrating every frame, %zu reusing records; %zu base passes) in %.2f s, "
                  "%.0f/s on %d workers%s%s\n",
                  r.evaluations, r.integrations, r.evaluations - r.integrations, r.baseIntegrations, r.seconds,
                  r.seconds > 0 ? r.evaluations / r.seconds : 0.0, r.workers, r.stopped ? ", interrupted" : "",
                  r.budgetUsed ? ", budget used up" : "");
    o << line << "\n";
    o << "agreement      objective  keepF1  precision  recall  bestHitRate  purity  labelled\n";
    // The column widths have to match the heading above. The check rows pass an empty name, so
    // they read as a continuation of the row before.
    auto row = [&](const char* name, const char* part, const replay::Agreement& a) {
        std::snprintf(line, sizeof line, "%-7s %-6s %9.3f  %6.3f  %9.3f  %6.3f  %11.3f  %6.3f  %8zu\n", name, part,
                      replay::Objective(a, r.weights), a.KeepF1(), a.Precision(), a.Recall(), a.BestHitRate(),
                      a.Purity(), a.labelled);
        o << line;
    };
    row("before", "fit", r.before.ev.fit);
    if (r.checkLabelled > 0) row("", "check", r.before.ev.check);
    row("after", "fit", r.after.ev.fit);
    if (r.checkLabelled > 0) row("", "check", r.after.ev.check);
    o << "\n";
    if (r.changes.empty()) {
        o << "no parameter changed\n";
    } else {
        o << "changed parameters:\n";
        for (const Change& c : r.changes) {
            const ParamDef& p = defs[static_cast<size_t>(c.param)];
            // The temporary strings from ValueText live until the end of this statement, which is
            // what lets their c_str() pointers be used here.
            std::snprintf(line, sizeof line, "  %-36s %12s -> %-12s %s\n", p.name.c_str(),
                          ValueText(p, c.before).c_str(), ValueText(p, c.after).c_str(),
                          p.integration ? "(integration)" : "(choose/similar/compare)");
            o << line;
        }
    }
    o << "\n";
    o << "flipped frames: " << r.flipped.size() << "\n";
    for (const FrameRef& f : r.flipped) {
        o << "  " << r.streams[f.stream] << " frame " << f.frame << " (line " << f.line << "): " << Decision(f.before)
          << " -> " << Decision(f.after) << "   label " << LabelText(f.label) << "\n";
        for (const auto& s : f.reasonBefore) o << "      before: " << s << "\n";
        for (const auto& s : f.reasonAfter) o << "      after:  " << s << "\n";
    }
    o << "\n";
    if (r.unmatched.empty()) {
        o << "every labelled frame agrees\n";
    } else {
        o << "labelled frames that still disagree: " << r.unmatched.size() << "\n";
        for (const FrameRef& f : r.unmatched) {
            o << "  " << r.streams[f.stream] << " frame " << f.frame << " (line " << f.line << "): label "
              << LabelText(f.label) << ", decision " << Decision(f.after) << "\n";
            // If the keep decision changed, the frame is also among the flipped ones, where its
            // reasons were printed; here they appear only for the others.
            if (f.after.outcome.keeper == f.before.outcome.keeper)
                for (const auto& s : f.reasonAfter) o << "      " << s << "\n";
        }
    }
    if (!r.out.empty()) o << "\nwrote " << r.out << (r.encrypted ? " (encrypted)" : "") << "\n";
    return o.str();
}

std::string ReportJson(const Report& r) {
    const auto& defs = *r.defs;
    nlohmann::json j;
    j["streams"] = r.streams;
    j["frames"] = r.frames;
    j["labelled"] = {{"all", r.labelled}, {"fit", r.fitLabelled}, {"check", r.checkLabelled}};
    j["weights"] = {{"keepF1", r.weights.keep}, {"bestHitRate", r.weights.best}, {"groupPurity", r.weights.purity}};
    // Unlike the text report, this writes the check part even if it has no labels, so the keys are
    // the same in every report.
    j["before"] = {{"fit", PartJson(r.before.ev.fit, r.weights)}, {"check", PartJson(r.before.ev.check, r.weights)}};
    j["after"] = {{"fit", PartJson(r.after.ev.fit, r.weights)}, {"check", PartJson(r.after.ev.check, r.weights)}};
    nlohmann::json ch = nlohmann::json::array();
    for (const Change& c : r.changes) {
        const ParamDef& p = defs[static_cast<size_t>(c.param)];
        nlohmann::json e = {{"name", p.name}, {"section", SectionName(p.section)}, {"integration", p.integration}};
        // Whole numbers appear as 500, not 500.0. The other branch narrows to float first, but the
        // json type stores a double, so a 0.8 appears here as 0.800000011920929.
        if (p.isInt) {
            e["before"] = static_cast<long long>(c.before);
            e["after"] = static_cast<long long>(c.after);
        } else {
            e["before"] = static_cast<float>(c.before);
            e["after"] = static_cast<float>(c.after);
        }
        ch.push_back(e);
    }
    j["changed"] = ch;
    // Made as arrays explicitly, because a default json value is null: a report without flips then
    // has an empty list. The name lists below and the list of changes do the same.
    nlohmann::json fl = nlohmann::json::array(), um = nlohmann::json::array();
    for (const FrameRef& f : r.flipped) fl.push_back(FrameJson(r, f));
    for (const FrameRef& f : r.unmatched) um.push_back(FrameJson(r, f));
    j["flipped"] = fl;
    j["unmatched"] = um;
    nlohmann::json searched = nlohmann::json::array(), pruned = nlohmann::json::array();
    // Indices mean something only next to defs, so names are written instead.
    for (int i : r.searched) searched.push_back(defs[static_cast<size_t>(i)].name);
    for (int i : r.pruned) pruned.push_back(defs[static_cast<size_t>(i)].name);
    j["search"] = {{"searched", searched},
                   {"pruned", pruned},
                   {"evaluations", r.evaluations},
                   {"integrating", r.integrations},
                   {"basePasses", r.baseIntegrations},
                   {"seconds", r.seconds},
                   {"evaluationsPerSecond", r.seconds > 0 ? r.evaluations / r.seconds : 0.0},
                   {"workers", r.workers},
                   {"interrupted", r.stopped},
                   {"budgetUsedUp", r.budgetUsed}};
    if (!r.out.empty()) j["out"] = {{"path", r.out}, {"encrypted", r.encrypted}};
    // An indent of two spaces. dump throws on strings that are not valid UTF-8, so the paths and
    // reasons put in above have to be UTF-8.
    return j.dump(2) + "\n";
}

std::string ReportHtml(const Report& r) {
    const auto& defs = *r.defs;
    // The page stands alone: styles are inline and thumbnails are data URIs, so it can be moved or
    // sent as one file.
    std::ostringstream o;
    // The look of kyvora-replay's report: a dark header, light cards.
    o << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>kyvora-tune report</title>\n"
         "<style>body{font:13px/1.4 system-ui,sans-serif;margin:0;background:#f4f4f4;color:#222}"
         "header{background:#263238;color:#eee;padding:10px 16px}header h1{font-size:17px;margin:0 0 6px}"
         "h2{font-size:15px;margin:14px 16px 6px}section{background:#fff;margin:0 16px 12px;padding:8px 12px;"
         "border-radius:4px;box-shadow:0 1px 2px rgba(0,0,0,.15)}"
         "table{border-collapse:collapse}td,th{border-bottom:1px solid #e0e0e0;padding:3px 8px;"
         "text-align:left;vertical-align:top}th{background:#eceff1}td.n{text-align:right;"
         "font-variant-numeric:tabular-nums}tr.good td:first-child{border-left:4px solid #43a047}"
         "tr.bad td:first-child{border-left:4px solid #e53935}code,.r{font:11px monospace;color:#555}"
         ".badge{display:inline-block;padding:0 6px;border-radius:8px;color:#fff;font-weight:bold}"
         ".keep{background:#43a047}.drop{background:#9e9e9e}</style>"
         "</head><body>\n<header><h1>kyvora-tune report</h1>";
    o << r.streams.size() << " stream(s), " << r.frames << " frames, " << r.labelled << " labelled";
    if (r.checkLabelled > 0) o << " (fit " << r.fitLabelled << ", check " << r.checkLabelled << ")";
    o << ". Objective = " << r.weights.keep << " &times; keepF1 + " << r.weights.best << " &times; bestHitRate";
    if (r.weights.purity != 0) o << " + " << r.weights.purity << " &times; groupPurity";
    o << ".<br>";
    for (size_t i = 0; i < r.streams.size(); ++i)
        o << (i ? ", " : "") << "<code style=\"color:#cfd8dc\">" << Esc(r.streams[i]) << "</code>";
    o << "</header>\n";
    o << "<h2>Agreement</h2>\n<section><table><tr><th></th><th>part</th><th>objective</th><th>keepF1</th>"
         "<th>precision</th><th>recall</th><th>bestHitRate</th><th>purity</th><th>labelled</th></tr>\n";
    auto row = [&](const char* name, const char* part, const replay::Agreement& a) {
        o << "<tr><td>" << name << "</td><td>" << part << "</td><td class=n>"
          << Fmt("%.3f", replay::Objective(a, r.weights)) << "</td><td class=n>" << Fmt("%.3f", a.KeepF1())
          << "</td><td class=n>" << Fmt("%.3f", a.Precision()) << "</td><td class=n>" << Fmt("%.3f", a.Recall())
          << "</td><td class=n>" << Fmt("%.3f", a.BestHitRate()) << "</td><td class=n>" << Fmt("%.3f", a.Purity())
          << "</td><td class=n>" << a.labelled << "</td></tr>\n";
    };
    row("before", "fit", r.before.ev.fit);
    if (r.checkLabelled > 0) row("", "check", r.before.ev.check);
    row("after", "fit", r.after.ev.fit);
    if (r.checkLabelled > 0) row("", "check", r.after.ev.check);
    o << "</table></section>\n<h2>Changed parameters</h2>\n<section>";
    if (r.changes.empty())
        o << "None.\n";
    else {
        o << "<table><tr><th>parameter</th><th>section</th><th>before</th><th>after</th></tr>\n";
        for (const Change& c : r.changes) {
            const ParamDef& p = defs[static_cast<size_t>(c.param)];
            // Only the name is escaped; section names are fixed words and ValueText yields a
            // number.
            o << "<tr><td>" << Esc(p.name) << "</td><td>" << SectionName(p.section) << "</td><td class=n>"
              << ValueText(p, c.before) << "</td><td class=n>" << ValueText(p, c.after) << "</td></tr>\n";
        }
        o << "</table>\n";
    }
    o << "</section>\n";
    // The colour follows the keep flag and the text comes from Decision, so the badge of a refused
    // frame still shows its return code.
    auto badge = [](const FrameDecision& d) {
        return std::string("<span class=\"badge ") + (d.outcome.keeper ? "keep" : "drop") + "\">" + Esc(Decision(d)) +
               "</span>";
    };
    // Serves both lists, so a frame in both has its thumbnail encoded twice. At 128 by 96 a
    // picture takes 13366 bytes, or 17824 characters in Base64, which makes long lists add up.
    auto frames = [&](const std::vector<FrameRef>& list) {
        if (list.empty()) {
            o << "<section>None.</section>\n";
            return;
        }
        o << "<section><table><tr><th></th><th>stream</th><th>frame</th><th>line</th><th>label</th><th>before</"
             "th><th>after</th></tr>\n";
        for (const FrameRef& f : list) {
            // The row colour reflects the keep decision alone: a frame that merely misses its best
            // label is marked good even in the list of disagreements. Unlabelled frames get no
            // colour.
            const bool good = replay::AgreeFrame(f.label, f.after.outcome).keepAgrees;
            // A frame without an image, or with one ThumbUri turns down, leaves the cell blank.
            const std::string uri = f.image ? ThumbUri(*f.image) : "";
            o << "<tr class=\"" << (f.label.present ? (good ? "good" : "bad") : "") << "\"><td>"
              << (uri.empty() ? "" : "<img alt=\"\" src=\"" + uri + "\">") << "</td><td><code>"
              << Esc(r.streams[f.stream]) << "</code></td><td class=n>" << f.frame << "</td><td class=n>" << f.line
              << "</td><td>" << LabelText(f.label) << "</td><td>" << badge(f.before);
            for (const auto& s : f.reasonBefore) o << "<div class=r>" << Esc(s) << "</div>";
            o << "</td><td>" << badge(f.after);
            for (const auto& s : f.reasonAfter) o << "<div class=r>" << Esc(s) << "</div>";
            o << "</td></tr>\n";
        }
        o << "</table></section>\n";
    };
    o << "<h2>Flipped frames (" << r.flipped.size() << ")</h2>\n";
    frames(r.flipped);
    o << "<h2>Labelled frames that still disagree (" << r.unmatched.size() << ")</h2>\n";
    frames(r.unmatched);
    o << "<p class=r style=\"margin:0 16px 16px\">" << r.evaluations << " evaluations (" << r.integrations
      << " integrating every frame) in " << Fmt("%.2f", r.seconds) << " s on " << r.workers << " workers; searched "
      << r.searched.size() << " parameters, pruned " << r.pruned.size() << ".</p>\n</body></html>\n";
    return o.str();
}

}  // namespace tune
