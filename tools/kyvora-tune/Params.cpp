/*
 * Turns a tuning configuration into numbers a search can change, and numbers back into a complete
 * file. A static table describes the scalar keys; Parse reads their values from an XML document in
 * table order, adds the action list entries, then swaps the values for numbered markers and cuts
 * the printed document at them. Render fills those gaps from a vector of values, so it needs a
 * Parse that has finished. A parameter's index in the parsed list is the identity shared by start
 * values, gaps, selected indices and the vectors given to Render.
 */
#include "Params.h"

#include <tinyxml2.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tune {

extern const char* const kDefaultConfigText;  // DefaultConfig.cpp, generated from examples/tuning

namespace {

constexpr double kIntMax = 2147483647.0;

// One row: name, section, int?, default, search bounds, valid values, read by integration.
ParamDef Row(const char* name, Section s, bool isInt, double def, double lo, double hi, double vlo, double vhi,
             bool integration, bool tunable = true) {
    // lo and hi are where a search looks by default; validLo and validHi are what Quantize clamps
    // to and what a user's range may span. In the table below the first pair lies within the
    // second: facePoseYawBase is searched from -45 to 45 but may be set from -360 to 360.
    ParamDef p;
    p.name = name;
    p.section = s;
    p.isInt = isInt;
    p.def = def;
    p.lo = lo;
    p.hi = hi;
    p.validLo = vlo;
    p.validHi = vhi;
    p.integration = integration;
    p.tunable = tunable;
    return p;
}

// Shorthands by kind of value.
constexpr Section B = Section::Basic;
constexpr Section I = Section::Integrate;
constexpr Section C = Section::ChooseComp;

ParamDef Unit(const char* n, Section s, double def, bool integ) { return Row(n, s, false, def, 0, 1, 0, 1, integ); }
// Same valid range as Unit, with an upper search bound of its own: effectivePersonFaceRatioMinBack
// defaults to 0.00227 and is searched up to 0.05, so steps are not spent far above the default.
ParamDef Ratio(const char* n, Section s, double def, double hi, bool integ) {
    return Row(n, s, false, def, 0, hi, 0, 1, integ);
}
ParamDef NonNeg(const char* n, Section s, bool isInt, double def, double hi, double validHi, bool integ) {
    return Row(n, s, isInt, def, 0, hi, 0, validHi, integ);
}
// Grid counts divide the frame; zero is never sensible.
ParamDef Grid(const char* n, double def, double hi) { return Row(n, I, false, def, 1, hi, 1, 1000, true); }
ParamDef Angle(const char* n, double def, double lo, double hi) {
    return Row(n, I, true, def, lo, hi, -360, 360, true);
}
ParamDef Expo(const char* n, double def) { return NonNeg(n, C, true, def, 100000, kIntMax, false); }

// A row's position here becomes its index in value vectors. Parse finds keys by name, so a file
// may list them in another order. Names must stay unique, as Find returns the first match, and a
// key added here becomes required: Parse refuses a file without it.
std::vector<ParamDef> BuildTable() {
    return {
        // [KyvoraBasicParams]: similarity, and the symmetry flag set while integrating
        NonNeg("simTimeMin", B, true, 500, 5000, kIntMax, false),
        NonNeg("simTimeMax", B, true, 10000, 60000, kIntMax, false),
        NonNeg("hammingDisThd", B, true, 40, 144, 1000, false),
        NonNeg("hammingDisThdAdd", B, true, 5, 40, 1000, false),
        NonNeg("delSimThdAdd", B, true, 5, 40, 1000, false),
        Unit("similarThd", B, 0.8, false),
        NonNeg("symmetryScoreThd", B, false, 50, 100, 1000, true),
        // [IntegrateInfoAlgoParams]: assessment and legality checks
        Ratio("effectivePersonBodyRatioMinBack", I, 0.03654, 0.5, true),
        Ratio("effectivePersonFaceRatioMinBack", I, 0.00227, 0.05, true),
        Ratio("effectivePersonFaceRatioMaxBack", I, 0.25, 1, true),
        Ratio("effectiveAnimalFaceRatioMinBack", I, 0.00465, 0.05, true),
        Ratio("effectiveAnimalFaceRatioMaxBack", I, 0.25, 1, true),
        Ratio("effectivePersonBodyRatioMinFront", I, 0.03654, 0.5, true),
        Ratio("effectivePersonFaceRatioMinFront", I, 0.00227, 0.05, true),
        Ratio("effectivePersonFaceRatioMaxFront", I, 0.5, 1, true),
        Ratio("effectiveAnimalFaceRatioMinFront", I, 0.00465, 0.05, true),
        Ratio("effectiveAnimalFaceRatioMaxFront", I, 0.5, 1, true),
        Grid("centerMarginCheckeredNumW", 8, 32),
        Grid("centerMarginCheckeredNumH", 8, 32),
        Grid("centerObjectMarginCheckeredNumW", 6, 32),
        Grid("centerObjectMarginCheckeredNumH", 6, 32),
        Grid("cropMarginNumW", 15, 64),
        Grid("cropMarginNumH", 15, 64),
        Grid("objectCropMarginNumW", 10, 64),
        Grid("objectCropMarginNumH", 10, 64),
        Grid("centerMarginIllegalW", 15, 64),
        Grid("centerMarginIllegalH", 15, 64),
        Grid("cropMarginIllegalW", 30, 100),
        Grid("cropMarginIllegalH", 30, 100),
        Row("actionClsNum", I, true, 8, 0, 25, 0, 25, true, false),
        Row("actionAnimalClsNum", I, true, 1, 0, 25, 0, 25, true, false),
        Row("mainPersonNumMax", I, true, 4, 1, 10, 0, 10, true),
        Row("mainPersonNumMaxGP", I, true, 8, 1, 10, 0, 10, true),
        Unit("backAreaRatio", I, 0.4, true),
        Angle("facePosePitchBase", 0, -45, 45),
        Angle("facePoseYawBase", 0, -45, 45),
        Angle("facePoseRollBase0", 0, -45, 45),
        Angle("facePoseRollBase90", 90, 45, 135),
        Angle("facePoseRollBase180", 180, 135, 225),
        Angle("facePoseRollBase270", 90, 45, 315),
        NonNeg("facePosePitchRange", I, true, 20, 90, 180, true),
        NonNeg("facePoseYawRange", I, true, 20, 90, 180, true),
        NonNeg("facePoseRollRange", I, true, 30, 90, 180, true),
        NonNeg("facePosePitchRangeMax", I, true, 45, 90, 180, true),
        NonNeg("facePoseYawRangeMax", I, true, 45, 90, 180, true),
        NonNeg("facePoseRollRangeMax", I, true, 45, 90, 180, true),
        Unit("facePositiveSmileMinThd", I, 0.95, true),
        Unit("facePositiveNoSmileLambda", I, 0.4, true),
        Unit("facePositiveNoSmileNoOpenEyeLambda", I, 0.1, true),
        Unit("facePositiveSmileNoOpenEyeLambda", I, 0.4, true),
        Unit("faceSideSmileMinThd", I, 0.8, true),
        Unit("faceSideLambda", I, 0.7, true),
        Unit("faceSideNoSmileLambda", I, 0.8, true),
        Unit("faceSideNoSmileNoOpenEyeLambda", I, 0.2, true),
        Unit("faceSideSmileNoOpenEyeLambda", I, 0.6, true),
        Unit("faceMainNoFacePenaltytermThd", I, 0.5, true),
        Unit("faceVaildNoMainPenaltytermThd", I, 0.3, true),
        Unit("faceNoVaildNoMainPenaltytermThd", I, 0.1, true),
        NonNeg("faceStatusFirst", I, true, 30, 100, 1000, true),
        NonNeg("faceStatusSecond", I, true, 70, 100, 1000, true),
        NonNeg("faceStatusThird", I, true, 100, 200, 1000, true),
        Unit("facePoseDecorousThd", I, 0.7, true),
        Row("personTopK", I, true, 3, 1, 10, 0, 10, true),
        Unit("kPConf", I, 0.5, true),
        Unit("smileConf", I, 0.8, true),
        Unit("animalFaceDecorousThd", I, 0.5, true),
        NonNeg("personTrunMarginH", I, false, 40, 200, 10000, true),
        NonNeg("personTrunMarginW", I, false, 40, 200, 10000, true),
        Ratio("kPDisRatioFirst", I, 0.0667, 0.5, true),
        Ratio("kPDisRatioSecond", I, 0.05, 0.5, true),
        Ratio("kPDisRatioThird", I, 0.04, 0.5, true),
        // [FrameChooseCompAlgoParams]: choose and compare rules
        Expo("nightExpoTimeThdBack", 10000),
        NonNeg("nightLuxIndexThdBack", C, true, 310, 1000, kIntMax, false),
        Expo("staticPersonExpoTimeThdBack", 10000),
        Expo("staticAnimalExpoTimeThdBack", 10000),
        Expo("staticSceneExpoTimeThdBack", 10000),
        Expo("actionPersonExpoTimeThdBack", 10101),
        Expo("actionAnimalExpoTimeThdBack", 5000),
        Expo("nightExpoTimeThdFront", 10000),
        NonNeg("nightLuxIndexThdFront", C, true, 350, 1000, kIntMax, false),
        Expo("staticPersonExpoTimeThdFront", 20000),
        Expo("staticAnimalExpoTimeThdFront", 20000),
        Expo("staticSceneExpoTimeThdFront", 20000),
        Expo("actionPersonExpoTimeThdFront", 10101),
        Expo("actionAnimalExpoTimeThdFront", 5000),
        NonNeg("clarityThdBack", C, false, 60, 100, 1000, false),
        NonNeg("clarityThdFront", C, false, 50, 100, 1000, false),
        NonNeg("clarityThdShot", C, false, 50, 100, 1000, false),
        NonNeg("clarityThdVideo", C, false, 55, 100, 1000, false),
        NonNeg("faceClarityThdBack", C, false, 40, 100, 1000, false),
        NonNeg("faceClarityThdFront", C, false, 40, 100, 1000, false),
        NonNeg("faceScoreMin", C, false, 1.5, 5, 100, false),
        Unit("faceScoreScaleThd", C, 0.6, false),
        NonNeg("closenessThd", C, true, 350, 2000, kIntMax, false),
        Unit("multiStdThd", C, 0.3, false),
        Unit("comMultStd", C, 0.24, false),
        NonNeg("clarityDiffThd", C, true, 10, 100, 1000, false),
        NonNeg("mainPersonDiffThd", C, true, 1, 10, 100, false),
        NonNeg("vaildNoMainDiffThd", C, true, 1, 10, 100, false),
        NonNeg("noVaildNoMainDiffThd", C, true, 2, 10, 100, false),
        Unit("faceScoreDiffThd", C, 0.15, false),
        Unit("compositionKPointDisDiffThd", C, 0.15, false),
        Unit("compositionCenterDisDiffThd", C, 0.2, false),
        NonNeg("compositionTLineDisDiffThd", C, true, 15, 100, 10000, false),
        NonNeg("compositionDLineDisDiffThd", C, true, 10, 100, 10000, false),
        NonNeg("compositionClosenessDiffThd", C, false, 20, 200, 100000, false),
        Unit("compositionMultStdDiffThd", C, 0.08, false),
        Unit("actionScoreDiffThd", C, 0.15, false),
        Unit("sceneClarityWeight", C, 0.5, false),
        Unit("clsClarityWeight", C, 0.5, false),
        Unit("peopleClarityWeight", C, 0.5, false),
        NonNeg("sameSceneClarityThd", C, true, 10, 100, 1000, false),
    };
}

// Parameter 12 is marked @@kytune:12@@. The head ends in a colon, so the placeholder
// @@kytune-source@@ in the written note is not mistaken for a marker when the text is cut.
const char* kMarkerHead = "@@kytune:";
const char* kMarkerTail = "@@";

std::string Marker(size_t i) { return kMarkerHead + std::to_string(i) + kMarkerTail; }

// The library's reading of element text (leading number, saturating).
double IntText(const char* text) {
    if (text == nullptr) return 0;
    // Reading stops at the first character that is no digit, so "12px" gives 12 and text without a
    // leading number gives 0. strtoll saturates at 64 bits; the two checks after it bring
    // 3000000000 down to 2147483647.
    long long n = std::strtoll(text, nullptr, 10);
    if (n > 2147483647LL) n = 2147483647LL;
    if (n < -2147483648LL) n = -2147483648LL;
    return static_cast<double>(n);
}
double FloatText(const char* text) {
    if (text == nullptr) return 0;
    const float f = std::strtof(text, nullptr);
    // A NaN would fail both comparisons in Quantize and pass through unclamped, so it is read as
    // 0.
    return std::isnan(f) ? 0.0 : static_cast<double>(f);
}

const char* kListSection[2] = {"ActionAssesmentAlgoParams", "AnimalActionAssesmentAlgoParams"};

}  // namespace

const char* SectionName(Section s) {
    switch (s) {
        case Section::Basic: return "KyvoraBasicParams";
        case Section::Integrate: return "IntegrateInfoAlgoParams";
        case Section::ChooseComp: return "FrameChooseCompAlgoParams";
        case Section::PersonAction: return kListSection[0];
        case Section::AnimalAction: return kListSection[1];
    }
    return "";
}

const std::vector<ParamDef>& ScalarTable() {
    // Built on the first call, once even if several threads arrive together, and kept until the
    // program ends, so the reference stays valid.
    static const std::vector<ParamDef> table = BuildTable();
    return table;
}

std::vector<double> DefaultActionList() { return {0.0, 0.5, 0.7, 0.9, 0.6, 0.9, 0.9, 0.5}; }
std::vector<double> DefaultAnimalActionList() { return {0.7}; }

std::string ValueText(const ParamDef& p, double v) {
    if (p.isInt) return std::to_string(static_cast<long long>(std::llround(v)));
    char buf[64];
    // The cast to float matters: to_chars then finds the shortest digits that identify that float.
    // A parsed 0.8 gives "0.8", where its double would give 0.800000011920929.
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
    std::string s(buf, r.ptr);
    // A whole float gets a decimal part, so 50 becomes "50.0". Exponent forms such as "1e+05" for
    // 100000 already read as floats and stay as they are.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

double Quantize(const ParamDef& p, double v) {
    // Clamping comes first, so llround gets a number that fits. Integer rows have whole valid
    // bounds, so rounding cannot leave the range again.
    if (v < p.validLo) v = p.validLo;
    if (v > p.validHi) v = p.validHi;
    if (p.isInt) return static_cast<double>(std::llround(v));
    // Also turns a negative zero into plain zero, which would otherwise be printed as "-0".
    if (v == 0) return 0;
    char buf[64];
    // 0.036543 becomes 0.03654 and 1234.56 becomes 1235. Reading the text back through strtof
    // gives the same number that a file written with ValueText yields when parsed, so the value
    // tried and the value stored agree.
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return static_cast<double>(std::strtof(buf, nullptr));
}

void ConfigTemplate::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot read the configuration file");
    std::ostringstream ss;
    ss << in.rdbuf();
    Parse(ss.str(), path);
}

void ConfigTemplate::LoadDefaults() { Parse(kDefaultConfigText, "built-in defaults"); }

// An exact, case-sensitive scan that also finds list entries such as "Action[3]". The index fits
// Params(), StartValues() and the vectors for Render; -1 means no such name.
int ConfigTemplate::Find(const std::string& name) const {
    for (size_t i = 0; i < mParams.size(); ++i)
        if (mParams[i].name == name) return static_cast<int>(i);
    return -1;
}

void ConfigTemplate::Parse(const std::string& text, const std::string& source) {
    // Old contents go first, so one object can be loaded again. After a throw it is only partly
    // filled and needs a successful load before Render, which reads the first and last piece
    // without testing for them.
    mSource = source;
    mParams.clear();
    mStart.clear();
    mPieces.clear();
    mOrder.clear();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        throw InputError(source + ": not a readable XML document (" + (doc.ErrorStr() ? doc.ErrorStr() : "") +
                         "); an encrypted file must be decrypted first (kyvora-config decrypt)");
    tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr) throw InputError(source + ": no root element");
    auto section = [&](const char* name) {
        tinyxml2::XMLElement* s = root->FirstChildElement(name);
        if (s == nullptr)
            throw InputError(source + ": section " + name + " is missing (the library would ignore the whole file)");
        return s;
    };
    // Both vectors run parallel to mParams, and for a given index just one of the two pointers is
    // set. The elements belong to doc, so the pointers serve only within this call.
    std::vector<tinyxml2::XMLElement*> elts;   // per param: element whose text holds the value
    std::vector<tinyxml2::XMLElement*> attrs;  // per param: element whose value attribute holds it
    // Replaced by the file's own counts, since both count rows are in the table. A file with
    // actionClsNum 5 exposes at most five person entries, not eight.
    int clsNum[2] = {8, 1};
    for (const ParamDef& row : ScalarTable()) {
        tinyxml2::XMLElement* s = section(SectionName(row.section));
        tinyxml2::XMLElement* e = s->FirstChildElement(row.name.c_str());
        // An element that exists but is empty has no text and counts as missing.
        if (e == nullptr || e->GetText() == nullptr)
            throw InputError(source + ": key " + std::string(SectionName(row.section)) + "/" + row.name +
                             " is missing (the library would ignore the whole file)");
        mParams.push_back(row);
        // Start values are neither clamped nor quantised, so one outside the search bounds is
        // still kept.
        mStart.push_back(row.isInt ? IntText(e->GetText()) : FloatText(e->GetText()));
        elts.push_back(e);
        attrs.push_back(nullptr);
        if (row.name == "actionClsNum") clsNum[0] = static_cast<int>(mStart.back());
        if (row.name == "actionAnimalClsNum") clsNum[1] = static_cast<int>(mStart.back());
    }
    for (int l = 0; l < 2; ++l) {
        const std::vector<double> defs = l == 0 ? DefaultActionList() : DefaultAnimalActionList();
        const int n = clsNum[l] < 0 ? 0 : (clsNum[l] > 25 ? 25 : clsNum[l]);
        tinyxml2::XMLElement* s = section(kListSection[l]);
        tinyxml2::XMLElement* e = s->FirstChildElement();
        // i counts the children of the section, not the entries kept. If the second child has
        // another name, the entries are Action[0] and Action[2], so name and listIndex still give
        // the place in the file. Children past n stay in the document as fixed text.
        for (int i = 0; i < n; ++i, e = e ? e->NextSiblingElement() : nullptr) {
            if (e == nullptr)
                throw InputError(source + ": " + kListSection[l] + " has fewer than " + std::to_string(n) +
                                 " entries (the library would ignore the whole file)");
            if (std::string(e->Name()) != "Action") continue;  // reads as 0, nothing to tune
            ParamDef p = Unit("", l == 0 ? Section::PersonAction : Section::AnimalAction,
                              i < static_cast<int>(defs.size()) ? defs[i] : 0.0, true);
            p.name = std::string(l == 0 ? "Action[" : "AnimalAction[") + std::to_string(i) + "]";
            p.listIndex = i;
            const char* v = e->Attribute("value");
            mParams.push_back(p);
            // An entry without the attribute starts at 0.5. The marker step below then adds the
            // attribute, so rendered files spell the value out.
            mStart.push_back(v != nullptr ? FloatText(v) : 0.5);
            elts.push_back(nullptr);
            attrs.push_back(e);
        }
    }
    if (root->FirstChildElement("SceneThemeParams") == nullptr)
        throw InputError(source + ": section SceneThemeParams is missing (the library would ignore the whole file)");
    // Overwriting waits until the whole document has been read and checked. Markers come out in
    // file order, and their number leads back to the parameter.
    for (size_t i = 0; i < mParams.size(); ++i) {
        if (elts[i] != nullptr) elts[i]->SetText(Marker(i).c_str());
        if (attrs[i] != nullptr) attrs[i]->SetAttribute("value", Marker(i).c_str());
    }
    // The file's own top-level comments describe where it came from; the
    // written file says where it comes from instead.
    for (tinyxml2::XMLNode* node = doc.FirstChild(); node != nullptr;) {
        // Fetched before the deletion, which destroys the node and its links.
        tinyxml2::XMLNode* next = node->NextSibling();
        if (node->ToComment() != nullptr) doc.DeleteChild(node);
        node = next;
    }
    tinyxml2::XMLComment* note =
        doc.NewComment(" Written by kyvora-tune: values tuned on labelled streams, starting from @@kytune-source@@. ");
    // An XML declaration has to come first in a document, so the note goes behind it if there is
    // one.
    if (doc.FirstChild() != nullptr && doc.FirstChild()->ToDeclaration() != nullptr)
        doc.InsertAfterChild(doc.FirstChild(), note);
    else
        doc.InsertFirstChild(note);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    std::string out(printer.CStr());
    size_t pos = 0;
    // Cutting "a@@kytune:3@@b@@kytune:0@@c" gives the pieces a, b, c and the order 3, 0. There is
    // one more piece than there are gaps, and Render relies on that.
    while (true) {
        const size_t at = out.find(kMarkerHead, pos);
        if (at == std::string::npos) break;
        const size_t numAt = at + std::strlen(kMarkerHead);
        const size_t tail = out.find(kMarkerTail, numAt);
        mPieces.push_back(out.substr(pos, at - pos));
        mOrder.push_back(std::atoi(out.substr(numAt, tail - numAt).c_str()));
        pos = tail + std::strlen(kMarkerTail);
    }
    mPieces.push_back(out.substr(pos));
    const std::string src = "@@kytune-source@@";
    std::string name = source;
    // An XML comment may not contain two hyphens in a row. Each pass shortens the name by one,
    // "a---b" to "a--b" to "a-b", so the loop ends.
    for (size_t p = name.find("--"); p != std::string::npos; p = name.find("--")) name.replace(p, 2, "-");
    // Filled in after the cut, so that text in a path cannot be taken for a marker. The note
    // stands before the root element and therefore in the first piece.
    const size_t at = mPieces.front().find(src);
    if (at != std::string::npos) mPieces.front().replace(at, src.size(), name);
}

std::string ConfigTemplate::Render(const std::vector<double>& values) const {
    std::string s;
    s.reserve(mPieces.front().size() + 12000);
    // values needs one entry per parameter in Params() order; its size is not checked. mOrder
    // picks the entry for each gap, whatever the key order of the file.
    for (size_t k = 0; k < mOrder.size(); ++k) {
        s += mPieces[k];
        s += ValueText(mParams[mOrder[k]], values[mOrder[k]]);
    }
    s += mPieces.back();
    return s;
}

std::vector<int> SelectParams(const ConfigTemplate& tpl, const std::string& selectionIn, std::vector<ParamDef>& defs) {
    // A copy, so ranges given by the user leave the template's definitions as parsed. Indices are
    // the same in both.
    defs = tpl.Params();
    std::vector<std::string> items;
    std::string selection = selectionIn;
    if (!selection.empty() && selection[0] == '@') {
        std::ifstream in(selection.substr(1));
        if (!in) throw InputError(selection.substr(1) + ": cannot read the parameter file");
        std::string line;
        while (std::getline(in, line)) {
            const size_t hash = line.find('#');
            // After the comment is cut, the line is split at white space and may hold several
            // items. The comma form below trims nothing: a blank after a comma becomes part of the
            // name, and the lookup fails.
            if (hash != std::string::npos) line.resize(hash);
            std::istringstream ls(line);
            std::string item;
            while (ls >> item) items.push_back(item);
        }
    } else {
        std::string item;
        std::istringstream ss(selection);
        while (std::getline(ss, item, ','))
            if (!item.empty()) items.push_back(item);
    }
    std::vector<char> chosen(defs.size(), 0);
    // This tests the text, not the items: a parameter file holding nothing but comments selects no
    // parameter. "all,simTimeMin=100:900" takes every tunable parameter and changes one range.
    bool all = selection.empty();
    for (const std::string& item : items) {
        if (item == "all") {
            all = true;
            continue;
        }
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const int i = tpl.Find(name);
        if (i < 0) throw InputError("--params: no parameter named '" + name + "'");
        ParamDef& p = defs[static_cast<size_t>(i)];
        if (!p.tunable) throw InputError("--params: " + name + " is a class count and is never tuned");
        if (eq != std::string::npos) {
            const std::string range = item.substr(eq + 1);
            const size_t colon = range.find(':');
            char* end1 = nullptr;
            char* end2 = nullptr;
            const std::string a = range.substr(0, colon);
            const std::string b = colon == std::string::npos ? "" : range.substr(colon + 1);
            const double lo = std::strtod(a.c_str(), &end1);
            const double hi = std::strtod(b.c_str(), &end2);
            // Both parts must be numbers to their last character, so "5x:9" fails. Empty parts
            // need their own test because strtod stops at the terminator there too. Writing !(lo
            // <= hi) also turns away NaN, which compares false.
            if (colon == std::string::npos || a.empty() || b.empty() || *end1 != 0 || *end2 != 0 || !(lo <= hi))
                throw InputError("--params: " + item + ": the range must read LO:HI with LO <= HI");
            // A range may exceed the table's search bounds but not the valid values:
            // simTimeMin=0:90000 is accepted, although the table searches only up to 5000.
            if (lo < p.validLo || hi > p.validHi)
                throw InputError("--params: " + item + ": outside the valid values of " + name + " (" +
                                 ValueText(p, p.validLo) + " to " + ValueText(p, p.validHi) + ")");
            if (p.isInt && (lo != std::floor(lo) || hi != std::floor(hi)))
                throw InputError("--params: " + item + ": " + name + " takes integers");
            // If a name comes twice, the last range counts; a later plain mention leaves the range
            // in place.
            p.lo = lo;
            p.hi = hi;
        }
        chosen[static_cast<size_t>(i)] = 1;
    }
    // Indices come out in table order without repeats, whatever the order of the items. The
    // tunable test is for "all"; a class count named by itself has already thrown.
    std::vector<int> active;
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].tunable && (all || chosen[i])) active.push_back(static_cast<int>(i));
    return active;
}

}  // namespace tune
