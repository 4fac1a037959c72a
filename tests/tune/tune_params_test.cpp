// The tuning table against the library: every scalar key is in it with the
// library's built-in default, and rendered files read back through the
// library's own readers to exactly the values rendered.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "Params.h"
#include "config/KYParamConfig.h"
#include "records/ParamGroups.h"

namespace {

using tune::ParamDef;
using tune::Section;

// Reads a rendered file with the library's document walk.
kyvora::KYParamConfig ReadBack(const std::string& text) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS);
    kyvora::KYParamConfig cfg;
    // A return value of 1 means the configuration was accepted. A failed check here does not stop
    // the test, so the values compared afterwards may then come from an unloaded configuration.
    EXPECT_EQ(cfg.ReadConfigXml(doc), 1) << "the library would not load the rendered file";
    return cfg;
}

// Value of a table row in a loaded configuration.
template <class Group>
bool ValueIn(const kyvora::ParamKeyTable<Group>& keys, const Group& g, const std::string& name, double& out) {
    for (size_t k = 0; k < keys.count; ++k) {
        if (name != keys.keys[k].name) continue;
        // A key points to either an integer or a float field, and a null intField marks the float
        // kind. Testing it first is needed because using a null member pointer is undefined.
        out = keys.keys[k].intField != nullptr ? static_cast<double>(g.*keys.keys[k].intField)
                                               : static_cast<double>(g.*keys.keys[k].floatField);
        return true;
    }
    return false;
}

double LoadedValue(const kyvora::KYParamConfig& cfg, const ParamDef& p) {
    // The value starts as NaN because the result of ValueIn is not checked. If a name is not
    // found, NaN remains, and since it equals nothing the caller's comparison fails instead of
    // passing by chance.
    double v = std::nan("");
    // Basic, integrate and choose values are looked up by key name. The two action sections are
    // lists, where a parameter is found by its place, listIndex.
    switch (p.section) {
        case Section::Basic: ValueIn(kyvora::BasicParamKeys(), cfg.GetBasicParams(), p.name, v); break;
        case Section::Integrate:
            ValueIn(kyvora::IntegrateInfoParamKeys(), cfg.GetIntegrateInfoAlgoParams(), p.name, v);
            break;
        case Section::ChooseComp:
            ValueIn(kyvora::FrameChooseCompParamKeys(), cfg.GetFrameChooseCompAlgoParams(), p.name, v);
            break;
        case Section::PersonAction: v = cfg.GetActionAssAlgoParams().conf[p.listIndex]; break;
        case Section::AnimalAction: v = cfg.GetAnimalActionAssAlgoParams().conf[p.listIndex]; break;
    }
    return v;
}

template <class Group>
void ExpectSectionMatches(const kyvora::ParamKeyTable<Group>& keys, const Group& defaults, Section section,
                          std::set<std::string>& seen) {
    for (size_t k = 0; k < keys.count; ++k) {
        const auto& key = keys.keys[k];
        const ParamDef* row = nullptr;
        for (const ParamDef& p : tune::ScalarTable())
            if (p.name == key.name && p.section == section) row = &p;
        // ASSERT leaves only this helper, not the test that called it, so the other sections are
        // still checked. Their names are then missing from seen only for this section.
        ASSERT_NE(row, nullptr) << key.name << " is not in the tuning table";
        seen.insert(key.name);
        const bool isInt = key.intField != nullptr;
        EXPECT_EQ(row->isInt, isInt) << key.name;
        const double def =
            isInt ? static_cast<double>(defaults.*key.intField) : static_cast<double>(defaults.*key.floatField);
        // The table holds doubles while the library's non-integer fields are floats. A value such
        // as 0.1 differs between the two types, so both sides are narrowed before comparing.
        EXPECT_EQ(static_cast<float>(row->def), static_cast<float>(def)) << key.name;
        // These four checks order the limits as validLo <= lo <= def <= hi <= validHi: the search
        // range lies within what is valid, and the default lies within the search range.
        EXPECT_LE(row->validLo, row->lo) << key.name;
        EXPECT_LE(row->lo, row->def) << key.name << ": default below its search range";
        EXPECT_LE(row->def, row->hi) << key.name << ": default above its search range";
        EXPECT_LE(row->hi, row->validHi) << key.name;
    }
}

TEST(TuneParams, TableHasEveryScalarKeyWithTheLibraryDefault) {
    std::set<std::string> seen;
    ExpectSectionMatches(kyvora::BasicParamKeys(), kyvora::DefaultBasicParams(), Section::Basic, seen);
    ExpectSectionMatches(kyvora::IntegrateInfoParamKeys(), kyvora::DefaultIntegrateInfoAlgoParams(), Section::Integrate,
                         seen);
    ExpectSectionMatches(kyvora::FrameChooseCompParamKeys(), kyvora::DefaultFrameChooseCompAlgoParams(),
                         Section::ChooseComp, seen);
    // The calls above show that every library key has a row; equal sizes then show that no row is
    // left over. The set holds names without sections, so this counts correctly only while each
    // name belongs to one section.
    EXPECT_EQ(seen.size(), tune::ScalarTable().size()) << "the table has rows the library does not read";
}

// These two keys say how many entries of the action lists are in use. Changing one would alter the
// length of a list rather than tune a value, so they are the only rows marked as not tunable.
TEST(TuneParams, ClassCountsAreNeverTuned) {
    for (const ParamDef& p : tune::ScalarTable())
        EXPECT_EQ(p.tunable, p.name != "actionClsNum" && p.name != "actionAnimalClsNum") << p.name;
}

// The built-in start file, rendered with the table's defaults, loads in the
// library as exactly the built-in parameter set.
TEST(TuneParams, DefaultsRenderToTheLibraryDefaults) {
    tune::ConfigTemplate tpl;
    tpl.LoadDefaults();
    std::vector<double> defs;
    for (size_t k = 0; k < tpl.Params().size(); ++k) {
        const ParamDef& p = tpl.Params()[k];
        // The values go in the order of Params(), because Render and StartValues match a value to
        // its parameter by index.
        defs.push_back(p.def);
        EXPECT_EQ(static_cast<float>(tpl.StartValues()[k]), static_cast<float>(p.def))
            << p.name << ": the built-in start file and the table disagree";
    }
    const kyvora::KYParamConfig cfg = ReadBack(tpl.Render(defs));
    const auto b = cfg.GetBasicParams();
    const auto bd = kyvora::DefaultBasicParams();
    // Comparing the bytes covers the whole structure, so a difference in a field that no key names
    // would be found as well.
    EXPECT_EQ(0, std::memcmp(&b, &bd, sizeof b));
    const auto i = cfg.GetIntegrateInfoAlgoParams();
    const auto id = kyvora::DefaultIntegrateInfoAlgoParams();
    EXPECT_EQ(0, std::memcmp(&i, &id, sizeof i));
    const auto c = cfg.GetFrameChooseCompAlgoParams();
    const auto cd = kyvora::DefaultFrameChooseCompAlgoParams();
    EXPECT_EQ(0, std::memcmp(&c, &cd, sizeof c));
    const auto pa = cfg.GetActionAssAlgoParams();
    const auto pad = kyvora::DefaultActionConfList();
    // Only the entries within the class count are compared. Places beyond it are not in use and
    // may differ.
    for (int k = 0; k < id.actionClsNum; ++k) EXPECT_EQ(pa.conf[k], pad.conf[k]) << "Action[" << k << "]";
    const auto aa = cfg.GetAnimalActionAssAlgoParams();
    const auto aad = kyvora::DefaultAnimalActionConfList();
    for (int k = 0; k < id.actionAnimalClsNum; ++k) EXPECT_EQ(aa.conf[k], aad.conf[k]) << "AnimalAction[" << k << "]";
}

// Every parameter moved off its default lands in its own field: names,
// sections and list places are right, and the written text reads back to
// the value the search chose.
TEST(TuneParams, EveryValueReadsBackToItsField) {
    tune::ConfigTemplate tpl;
    tpl.LoadDefaults();
    // Starting from the start values gives the parameters skipped below, the class counts, their
    // normal value, so the action lists keep their length.
    std::vector<double> values = tpl.StartValues();
    const auto& params = tpl.Params();
    // Each value is placed at 0.31 + 0.37 * frac(k * 0.618) of its range, between 31% and 68%. For
    // k = 0 that is 31%, for k = 1 about 54% and for k = 2 about 40%, so neighbouring parameters
    // differ and a swap between them shows.
    for (size_t k = 0; k < params.size(); ++k) {
        const ParamDef& p = params[k];
        if (!p.tunable) continue;
        // A distinct value per parameter, inside its range and off the default.
        double v = tune::Quantize(p, p.lo + (p.hi - p.lo) * (0.31 + 0.37 * std::fmod(k * 0.618, 1.0)));
        // Rounding can land on the default, which would hide a value that was never written. An
        // integer then moves up by one, and a float goes to 0.9 times the default plus 0.01, so
        // 0.5 becomes 0.46 before it is quantized again.
        if (v == p.def) v = tune::Quantize(p, p.isInt ? p.def + 1 : p.def * 0.9 + 0.01);
        values[k] = v;
    }
    const kyvora::KYParamConfig cfg = ReadBack(tpl.Render(values));
    for (size_t k = 0; k < params.size(); ++k)
        EXPECT_EQ(static_cast<float>(LoadedValue(cfg, params[k])), static_cast<float>(values[k])) << params[k].name;
}

TEST(TuneParams, StartFileMissingAKeyIsRefused) {
    tune::ConfigTemplate tpl;
    tpl.LoadDefaults();
    std::string text = tpl.Render(tpl.StartValues());
    const size_t at = text.find("<smileConf>");
    ASSERT_NE(at, std::string::npos);
    // The closing tag is 12 characters long, so the end of the cut is its position plus 12.
    // Subtracting the start turns that into the length erase expects, and the whole element goes
    // while the rest stays well formed.
    text.erase(at, text.find("</smileConf>") + 12 - at);
    const std::string path = testing::TempDir() + "/missing_key.xml";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    // The file must be closed before it is loaded, or the text could still be in the buffer.
    std::fclose(f);
    tune::ConfigTemplate other;
    try {
        other.LoadFile(path);
        FAIL() << "accepted a file the library would ignore";
    } catch (const tune::InputError& e) {
        // The message has to name the missing key, so that the user knows what to add.
        EXPECT_NE(std::string(e.what()).find("smileConf"), std::string::npos) << e.what();
    }
}

TEST(TuneParams, SelectionNarrowsWidensAndRefuses) {
    tune::ConfigTemplate tpl;
    tpl.LoadDefaults();
    std::vector<ParamDef> defs;
    // An empty selection means every tunable parameter. The call also fills defs with the ranges
    // to search, which the later calls reuse as their output.
    const std::vector<int> all = tune::SelectParams(tpl, "", defs);
    size_t tunable = 0;
    for (const ParamDef& p : tpl.Params()) tunable += p.tunable ? 1 : 0;
    EXPECT_EQ(all.size(), tunable);

    const std::vector<int> two = tune::SelectParams(tpl, "smileConf,faceScoreMin=0.5:3", defs);
    ASSERT_EQ(two.size(), 2u);
    // defs is indexed by a parameter's place in the template, not by its place in the selection:
    // two parameters are selected, yet Find gives the right index here.
    const ParamDef& f = defs[static_cast<size_t>(tpl.Find("faceScoreMin"))];
    EXPECT_EQ(f.lo, 0.5);
    EXPECT_EQ(f.hi, 3.0);

    // A range after all changes that parameter's limits without selecting it a second time, so the
    // count stays the same. A range may go beyond the default search range as long as it stays
    // within the valid values.
    const std::vector<int> wide = tune::SelectParams(tpl, "all,closenessThd=0:5000", defs);
    EXPECT_EQ(wide.size(), tunable);
    EXPECT_EQ(defs[static_cast<size_t>(tpl.Find("closenessThd"))].hi, 5000.0);

    // Each selection breaks one rule: an unknown name, a class count, a limit beyond the valid
    // values, a single number instead of a range, reversed limits, and a fraction for an integer
    // parameter.
    const struct {
        const char* selection;
        const char* says;
    } bad[] = {{"noSuchParam", "no parameter named"},
               {"actionClsNum", "class count"},
               {"smileConf=0:2", "outside the valid values"},
               {"smileConf=0.5", "LO:HI"},
               {"smileConf=0.9:0.1", "LO <= HI"},
               {"closenessThd=0.5:10", "integers"}};
    for (const auto& b : bad) {
        try {
            tune::SelectParams(tpl, b.selection, defs);
            ADD_FAILURE() << b.selection << " accepted";
        } catch (const tune::InputError& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << b.selection << ": " << e.what();
        }
    }
}

}  // namespace
