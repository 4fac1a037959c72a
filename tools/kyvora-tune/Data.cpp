/*
 * Turns a stream file and its labels into the data a search is scored on, then marks which frames
 * count for fitting and which for checking. LoadStream comes first: it gives frames, labels, fit
 * and check one entry per frame, so a single frame index works in all four. SplitHoldout later
 * rewrites the two masks and leaves frames and labels alone.
 */
#include "Data.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <cstring>

#include "LabelFile.h"
#include "Params.h"

namespace tune {

size_t StreamData::Labelled() const {
    size_t n = 0;
    for (const auto& l : labels) n += l.present ? 1 : 0;
    return n;
}

namespace {}  // namespace

StreamData LoadStream(const std::string& path, const std::string& labelsPath) {
    StreamData d;
    d.path = path;
    replay::StreamReader reader;
    std::string error;
    if (!reader.Open(path, error)) throw InputError(error);
    while (true) {
        std::unique_ptr<replay::Frame> f(new replay::Frame);
        if (!reader.Next(*f)) break;
        const replay::FrameLabel l = replay::LabelOf(f->label);
        if (l.best && !l.keep)
            throw InputError(path + ":" + std::to_string(f->line) +
                             ": label: a best frame is a frame to keep (keep is false)");
        // Pushed in step with the frame, so labels[i] belongs to frames[i]. Unlabelled frames take
        // a slot too and are told apart by present.
        d.labels.push_back(l);
        d.frames.push_back(std::move(f));
    }
    if (!labelsPath.empty()) {
        for (const auto& l : d.labels)
            if (l.present)
                throw InputError(path + ": the stream lines carry labels already; --labels would replace them");
        // The frames have to be loaded by now, because the label reader is handed their count,
        // times and thumbnails from d.
        d.labels = ReadLabelFile(labelsPath, d);
    }
    d.fit.assign(d.frames.size(), 1);
    d.check.assign(d.frames.size(), 0);
    return d;
}

// Collects what identifies the stream and leaves the parsing to the function of the same name in
// replay. The qualified call matters, since this one takes different arguments. A LabelError is
// rethrown as InputError, the type LoadStream uses for its own input failures.
std::vector<replay::FrameLabel> ReadLabelFile(const std::string& path, const StreamData& stream) {
    replay::LabelTarget t;
    t.stream = stream.path;
    t.frames = stream.frames.size();
    for (const auto& f : stream.frames) {
        t.frameTimeMs.push_back(f->input->frameTimeMs);
        t.thumbnails.push_back(f->thumbnail);
    }
    try {
        return replay::ReadLabelFile(path, t);
    } catch (const replay::LabelError& e) {
        throw InputError(e.what());
    }
}

// Resets both masks first, so calling it again starts from a clean split. Whole units are moved,
// never parts of one, which keeps frames of one stream, run or block on the same side.
void SplitHoldout(std::vector<StreamData>& data, double fraction, uint64_t seed) {
    for (auto& d : data) {
        d.fit.assign(d.frames.size(), 1);
        d.check.assign(d.frames.size(), 0);
    }
    if (fraction <= 0) return;
    std::mt19937_64 rng(seed);
    // Units of the split: (stream, frames).
    std::vector<std::pair<size_t, std::vector<size_t>>> units;
    size_t labelled = 0;
    if (data.size() > 1) {
        for (size_t s = 0; s < data.size(); ++s) {
            std::vector<size_t> frames;
            for (size_t i = 0; i < data[s].frames.size(); ++i) frames.push_back(i);
            labelled += data[s].Labelled();
            units.emplace_back(s, frames);
        }
    } else if (data.size() == 1) {
        const StreamData& d = data[0];
        std::map<int32_t, std::vector<size_t>> runs;
        bool haveRuns = false;
        for (size_t i = 0; i < d.labels.size(); ++i)
            haveRuns = haveRuns || (d.labels[i].present && d.labels[i].run >= 0);
        std::vector<size_t> lab;
        for (size_t i = 0; i < d.labels.size(); ++i)
            if (d.labels[i].present) lab.push_back(i);
        labelled = lab.size();
        if (haveRuns) {
            // Labelled frames are keyed by their run value, so those with a negative run share a
            // unit with others of the same value.
            for (size_t i : lab) runs[d.labels[i].run].push_back(i);
            for (auto& r : runs) units.emplace_back(0, r.second);
        } else {
            // Aims at four or more labelled frames per block, within 2 to 10 blocks: 20 frames
            // give 5 blocks of 4, while 3 frames give 2 blocks of 1 and 2. A single frame leaves
            // the first block empty, and the empty block is dropped.
            const size_t blocks = std::max<size_t>(2, std::min<size_t>(10, lab.size() / 4));
            for (size_t b = 0; b < blocks; ++b) {
                std::vector<size_t> u(lab.begin() + static_cast<std::ptrdiff_t>(lab.size() * b / blocks),
                                      lab.begin() + static_cast<std::ptrdiff_t>(lab.size() * (b + 1) / blocks));
                if (!u.empty()) units.emplace_back(0, u);
            }
        }
    }
    // One unit cannot be shared between two parts, so everything stays in the fit part.
    if (units.size() < 2) return;
    std::vector<size_t> order(units.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    const double want = fraction * static_cast<double>(labelled);
    auto labelledIn = [&](size_t k) {
        size_t n = 0;
        for (size_t i : units[k].second) n += data[units[k].first].labels[i].present ? 1 : 0;
        return n;
    };
    // In seeded order, a unit goes to the check part when that brings the
    // check part closer to the wanted share; the fit part keeps at least one.
    std::vector<char> toCheck(units.size(), 0);
    size_t taken = 0, unitsTaken = 0;
    // With 40 labelled frames, a fraction of 0.25 and units of 8, want is 10. The first unit cuts
    // the distance from 10 to 2 and is taken; a second would raise it to 6 and is passed over.
    for (size_t k : order) {
        if (unitsTaken + 1 >= units.size()) break;
        const double now = std::abs(static_cast<double>(taken) - want);
        const double with = std::abs(static_cast<double>(taken + labelledIn(k)) - want);
        if (with >= now) continue;
        toCheck[k] = 1;
        taken += labelledIn(k);
        ++unitsTaken;
    }
    if (unitsTaken == 0) {  // every unit overshoots: the smallest one
        size_t best = order[0];
        for (size_t k : order)
            if (labelledIn(k) < labelledIn(best)) best = k;
        toCheck[best] = 1;
    }
    for (size_t k = 0; k < units.size(); ++k) {
        if (!toCheck[k]) continue;
        StreamData& d = data[units[k].first];
        // With several streams the unlabelled frames of a chosen stream move as well; with one
        // stream they keep fit set to 1.
        for (size_t i : units[k].second) {
            d.fit[i] = 0;
            d.check[i] = 1;
        }
    }
}

}  // namespace tune
