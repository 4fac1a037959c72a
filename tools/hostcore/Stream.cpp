/*
 * Turns a text stream with one JSON object per line into Frame records for the library.
 * StreamReader::Next skips blank lines, clears the frame, parses the line and passes it down
 * through the Read functions, which fill the fixed-size AlgoInput and, for confidence lists,
 * vectors kept in the Frame. Parsing is strict: unknown fields, repeated keys, wrong types, values
 * out of range and counts that disagree with their lists are refused. Helpers throw InputError
 * with just a field path, and Next adds stream and line to make a StreamError. Bind comes last,
 * once the vectors and the image it points into are settled.
 */
#include "Stream.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>

#include "Names.h"

namespace replay {

using nlohmann::json;

// Builds messages such as "s.jsonl:12: action.count: ..."; with an empty field name that part and
// its colon drop out.
StreamError::StreamError(const std::string& stream, size_t line, const std::string& field,
                         const std::string& msg)
    : std::runtime_error(stream + ":" + std::to_string(line) + ": " + (field.empty() ? "" : field + ": ") + msg) {}

// Points the raw pointers in the record at storage the Frame holds. It has to run again whenever
// the image or a confidence vector is replaced or grows, because the old addresses may then
// dangle.
void Frame::Bind() {
    if (!input) return;
    // The cast is needed because the image is held as const. Its pixels are shared through the
    // reader's cache, so a write through this pointer would also show in other frames using the
    // same image.
    input->thumbnail = image ? const_cast<uint8_t*>(image->pixels.data()) : nullptr;
    // Goes over all slots rather than just the filled ones, so an unused slot or an empty list
    // gets a null pointer.
    for (int i = 0; i < KY_MAX_ACTION; ++i)
        input->action.entry[i].confList = personConf[i].empty() ? nullptr : personConf[i].data();
    for (int i = 0; i < KY_MAX_ANIMAL_ACTION; ++i)
        input->animalAction.entry[i].confList = animalConf[i].empty() ? nullptr : animalConf[i].data();
}

namespace {

// A fault in one field of the current line.
struct InputError {
    // Dotted path from the top of the line, with indexes for array entries, for example
    // object.person[2].faceBox.
    std::string field;
    std::string message;
};

// Names a value for "expected ..., got ..." messages. Numbers are echoed, while strings, arrays
// and objects are named by kind only, so a long one cannot swell the message.
std::string Describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        case json::value_t::number_float: return "the number " + v.dump();
        // Signed and unsigned integers are separate JSON types in the library, and both end up
        // here.
        default: return "the integer " + v.dump();
    }
}

// Marked noreturn so that functions with a result, such as ReadFlag and ReadSceneLabel, can end in
// a call to it. Next catches InputError around the field reading, so helpers calling this belong
// inside that try block.
[[noreturn]] void Fail(const std::string& field, const std::string& msg) { throw InputError{field, msg}; }

// Accepts integers only: 3.0 is stored as a float and refused. The bounds lo and hi are inclusive,
// and what names the expected type in both messages.
int64_t ReadInt(const json& v, const std::string& field, int64_t lo, int64_t hi, const char* what) {
    if (!v.is_number_integer()) Fail(field, std::string("expected ") + what + ", got " + Describe(v));
    // Non-negative numbers parse as unsigned and are compared as such. Read as int64 first,
    // 18446744073709551615 would turn into -1 and pass the 64-bit range. The lower bound needs no
    // test here, since the callers pass a lo of zero or below.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) Fail(field, "value " + v.dump() + " is outside the range of " + what);
        return static_cast<int64_t>(u);
    }
    const int64_t s = v.get<int64_t>();
    if (s < lo || s > hi) Fail(field, "value " + v.dump() + " is outside the range of " + what);
    return s;
}

int32_t ReadI32(const json& v, const std::string& f) {
    return static_cast<int32_t>(ReadInt(v, f, INT32_MIN, INT32_MAX, "a 32-bit integer"));
}
int64_t ReadI64(const json& v, const std::string& f) { return ReadInt(v, f, INT64_MIN, INT64_MAX, "a 64-bit integer"); }

// Integers are accepted too. The range is tested on the double before narrowing, because
// converting a value beyond FLT_MAX, such as 1e39, to float is undefined. Digits beyond float
// precision are rounded without complaint.
float ReadF32(const json& v, const std::string& f) {
    if (!v.is_number()) Fail(f, "expected a number, got " + Describe(v));
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) Fail(f, "value " + v.dump() + " is outside the 32-bit float range");
    return static_cast<float>(d);
}

// A boolean becomes 1 or 0, while an integer from 0 to 255 is stored unchanged, so 7 stays 7 and
// is not folded to 1.
uint8_t ReadFlag(const json& v, const std::string& f) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return static_cast<uint8_t>(ReadInt(v, f, 0, 255, "a flag (true, false or 0 to 255)"));
    Fail(f, "expected true or false, got " + Describe(v));
}

// A JSON object whose fields are taken one by one; Finish() refuses the rest.
class Obj {
public:
    // Keeps a reference to the JSON value, which must outlive this object. An empty path stands
    // for the whole line: errors about it are reported as "frame", and its fields carry no prefix.
    Obj(const json& j, std::string path) : mJ(j), mPath(std::move(path)) {
        if (!j.is_object()) Fail(mPath.empty() ? "frame" : mPath, "expected an object, got " + Describe(j));
    }
    // Records the key as known even when it is absent and then returns null. A key present with a
    // JSON null gives a non-null pointer, so the typed readers refuse it instead of using the
    // default.
    const json* Take(const char* key) {
        mUsed.insert(key);
        auto it = mJ.find(key);
        return it == mJ.end() ? nullptr : &*it;
    }
    std::string Field(const std::string& key) const { return mPath.empty() ? key : mPath + "." + key; }
    // Call after each accepted key has been taken, since a key not yet taken counts as unknown. A
    // new field therefore needs its Take before this call.
    void Finish() const {
        for (auto it = mJ.begin(); it != mJ.end(); ++it)
            if (!mUsed.count(it.key())) Fail(Field(it.key()), "unknown field");
    }

    // An absent field gives the default, while a present one of the wrong type or range throws.
    // The readers below work the same way, with zero as the default.
    int32_t I32(const char* k, int32_t def = 0) {
        const json* v = Take(k);
        return v ? ReadI32(*v, Field(k)) : def;
    }
    int64_t I64(const char* k) {
        const json* v = Take(k);
        return v ? ReadI64(*v, Field(k)) : 0;
    }
    float F32(const char* k) {
        const json* v = Take(k);
        return v ? ReadF32(*v, Field(k)) : 0.0f;
    }
    uint8_t Flag(const char* k) {
        const json* v = Take(k);
        return v ? ReadFlag(*v, Field(k)) : 0;
    }

private:
    const json& mJ;
    std::string mPath;
    std::set<std::string> mUsed;
};

std::string Index(const std::string& field, size_t i) { return field + "[" + std::to_string(i) + "]"; }

// Checks the length before a caller writes into a fixed array of the record, so an oversized list
// is refused rather than cut. Returns the same value it was given, not a copy.
const json& ArrayOf(const json& v, const std::string& f, size_t room) {
    if (!v.is_array()) Fail(f, "expected an array, got " + Describe(v));
    if (v.size() > room)
        Fail(f, std::to_string(v.size()) + " entries, the record has room for " + std::to_string(room));
    return v;
}

// A box: [x1, y1, x2, y2] (optionally a fifth value, extra) or
// {"x1":..,"y1":..,"x2":..,"y2":..,"extra":..}.
KyBox ReadBox(const json& v, const std::string& f) {
    // Starts at zero, so extra and the coordinates left out of the object form read as 0. The
    // order checks at the end still apply: {"x1": 10} alone leaves x2 at 0 and is refused.
    KyBox b{};
    if (v.is_array()) {
        if (v.size() != 4 && v.size() != 5) Fail(f, "a box needs 4 values x1, y1, x2, y2 (and optionally extra), got " +
                                                        std::to_string(v.size()));
        b.x1 = ReadI32(v[0], Index(f, 0));
        b.y1 = ReadI32(v[1], Index(f, 1));
        b.x2 = ReadI32(v[2], Index(f, 2));
        b.y2 = ReadI32(v[3], Index(f, 3));
        if (v.size() == 5) b.extra = ReadI32(v[4], Index(f, 4));
    } else if (v.is_object()) {
        Obj o(v, f);
        b.x1 = o.I32("x1");
        b.y1 = o.I32("y1");
        b.x2 = o.I32("x2");
        b.y2 = o.I32("y2");
        b.extra = o.I32("extra");
        o.Finish();
    } else {
        Fail(f, "expected a box [x1, y1, x2, y2], got " + Describe(v));
    }
    // Equal edges pass, so [10, 20, 10, 20] is accepted as a box of zero width and height.
    if (b.x2 < b.x1) Fail(f, "x2 " + std::to_string(b.x2) + " is below x1 " + std::to_string(b.x1));
    if (b.y2 < b.y1) Fail(f, "y2 " + std::to_string(b.y2) + " is below y1 " + std::to_string(b.y1));
    return b;
}

// Leaves out untouched and returns false when the key is absent; a malformed box throws.
bool TakeBox(Obj& o, const char* k, KyBox& out) {
    const json* v = o.Take(k);
    if (v) out = ReadBox(*v, o.Field(k));
    return v != nullptr;
}

// A key point: [x, y, conf], [x, y] (conf 0) or {"x":..,"y":..,"conf":..}.
KyKeyPoint ReadKeyPoint(const json& v, const std::string& f) {
    KyKeyPoint p{};
    if (v.is_array()) {
        if (v.size() != 2 && v.size() != 3) Fail(f, "a key point needs x, y and optionally conf, got " +
                                                        std::to_string(v.size()) + " values");
        p.x = ReadF32(v[0], Index(f, 0));
        p.y = ReadF32(v[1], Index(f, 1));
        if (v.size() == 3) p.conf = ReadF32(v[2], Index(f, 2));
    } else if (v.is_object()) {
        Obj o(v, f);
        p.x = o.F32("x");
        p.y = o.F32("y");
        p.conf = o.F32("conf");
        o.Finish();
    } else {
        Fail(f, "expected a key point [x, y, conf], got " + Describe(v));
    }
    return p;
}

// Fills the first entries of out and leaves the rest as they were, which is zero in a record
// cleared by Next. No count of the points given is stored.
void ReadKeyPoints(Obj& o, const char* k, KyKeyPoint* out, size_t room) {
    const json* v = o.Take(k);
    if (!v) return;
    const std::string f = o.Field(k);
    const json& a = ArrayOf(*v, f, room);
    for (size_t i = 0; i < a.size(); ++i) {
        KyKeyPoint p = ReadKeyPoint(a[i], Index(f, i));
        // The point is read into a local and copied as bytes, which asks no alignment of the
        // destination.
        std::memcpy(&out[i], &p, sizeof p);
    }
}

// Shared by the person list of object and the person inside an action entry, so a field added here
// is accepted in both. The caller owns the Obj and calls Finish.
void ReadPersonFields(Obj& o, KyPerson* p) {
    p->personID = o.I32("personID");
    p->hasBody = o.Flag("hasBody");
    p->hasFace = o.Flag("hasFace");
    p->isSmile = o.Flag("isSmile");
    p->isChild = o.Flag("isChild");
    p->isOpenEye = o.Flag("isOpenEye");
    p->isDecorous = o.Flag("isDecorous");
    p->faceClarity = o.F32("faceClarity");
    p->smileScore = o.F32("smileScore");
    p->openEyeScore = o.F32("openEyeScore");
    p->decorousScore = o.F32("decorousScore");
    p->faceArea = o.F32("faceArea");
    p->bodyArea = o.F32("bodyArea");
    p->pitch = o.I32("pitch");
    p->yaw = o.I32("yaw");
    p->roll = o.I32("roll");
    // One local serves both boxes. It is assigned only when TakeBox found the key, so a face box
    // never leaks into a missing body box.
    KyBox b{};
    if (TakeBox(o, "faceBox", b)) p->faceBox = b;
    if (TakeBox(o, "bodyBox", b)) p->bodyBox = b;
    ReadKeyPoints(o, "bodyKPoints", p->bodyKPoints, KY_BODY_KPOINT_NUM);
}

// Used for the animal list of object and for the animal inside an animalAction entry; as with
// persons, the caller calls Finish.
void ReadAnimalFields(Obj& o, KyAnimal* a) {
    a->objectID = o.I32("objectID");
    a->objectCls = o.I32("objectCls");
    a->hasBody = o.Flag("hasBody");
    a->hasFace = o.Flag("hasFace");
    KyBox b{};
    if (TakeBox(o, "faceBox", b)) a->faceBox = b;
    if (TakeBox(o, "bodyBox", b)) a->bodyBox = b;
    ReadKeyPoints(o, "keyPoints", a->keyPoints, 19);
}

// Reads an optional count field; when given it must equal the number of
// entries in the list beside it.
void CheckCount(Obj& o, const char* k, size_t entries, const char* listName) {
    // Take comes before the early return so that Finish knows the field. With three entries a
    // count of 3 or no count passes, while 2 is refused; with no list only 0 matches.
    const json* v = o.Take(k);
    if (!v) return;
    const int64_t n = ReadI32(*v, o.Field(k));
    if (n != static_cast<int64_t>(entries))
        Fail(o.Field(k), "count " + std::to_string(n) + " does not match the " + std::to_string(entries) +
                             " entries of " + o.Field(listName));
}

// Fills a vector of the Frame, because the record holds just a pointer that Bind sets later. An
// absent list leaves the vector empty, and clsNum, if given, must then be 0.
void ReadConfList(Obj& o, std::vector<float>& out) {
    const json* v = o.Take("confList");
    const std::string f = o.Field("confList");
    out.clear();
    if (v) {
        if (!v->is_array()) Fail(f, "expected an array of numbers, got " + Describe(*v));
        // A vector has no fixed room to check against, so the length gets its own limit.
        if (v->size() > 4096) Fail(f, std::to_string(v->size()) + " entries, at most 4096 are accepted");
        for (size_t i = 0; i < v->size(); ++i) out.push_back(ReadF32((*v)[i], Index(f, i)));
    }
    const json* n = o.Take("clsNum");
    if (n) {
        const int32_t c = ReadI32(*n, o.Field("clsNum"));
        if (c != static_cast<int64_t>(out.size()))
            Fail(o.Field("clsNum"), "clsNum " + std::to_string(c) + " does not match the " +
                                        std::to_string(out.size()) + " entries of " + f);
    }
}

// Expects a zeroed record: a list that is absent leaves its count untouched, and the checks at the
// end compare against that count.
void ReadObjects(const json& v, AlgoInput* in) {
    Obj o(v, "object");
    if (const json* p = o.Take("person")) {
        const json& a = ArrayOf(*p, o.Field("person"), KY_MAX_PERSON);
        for (size_t i = 0; i < a.size(); ++i) {
            Obj e(a[i], Index(o.Field("person"), i));
            ReadPersonFields(e, &in->object.person[i]);
            e.Finish();
        }
        // The stored count comes from the list itself, so the host may leave personCnt out.
        in->object.personCnt = static_cast<int32_t>(a.size());
    }
    if (const json* p = o.Take("animal")) {
        const json& a = ArrayOf(*p, o.Field("animal"), KY_MAX_ANIMAL);
        for (size_t i = 0; i < a.size(); ++i) {
            Obj e(a[i], Index(o.Field("animal"), i));
            ReadAnimalFields(e, &in->object.animal[i]);
            e.Finish();
        }
        in->object.animalCnt = static_cast<int32_t>(a.size());
    }
    if (const json* p = o.Take("other")) {
        const json& a = ArrayOf(*p, o.Field("other"), KY_MAX_OTHER);
        for (size_t i = 0; i < a.size(); ++i) {
            Obj e(a[i], Index(o.Field("other"), i));
            KyOtherObject* x = &in->object.other[i];
            x->objectID = e.I32("objectID");
            x->objectCls = e.I32("objectCls");
            KyBox b{};
            if (TakeBox(e, "box", b)) x->box = b;
            e.Finish();
        }
        in->object.otherCnt = static_cast<int32_t>(a.size());
    }
    // These run after the lists because they compare with the entries actually read, and before
    // Finish because they take the count keys. "personCnt": 2 without a person list fails here.
    CheckCount(o, "personCnt", static_cast<size_t>(in->object.personCnt), "person");
    CheckCount(o, "animalCnt", static_cast<size_t>(in->object.animalCnt), "animal");
    CheckCount(o, "otherCnt", static_cast<size_t>(in->object.otherCnt), "other");
    o.Finish();
}

// Takes the whole Frame rather than the record alone, since each entry's confidence values go into
// personConf at the same index as the entry.
void ReadActions(const json& v, Frame& fr) {
    AlgoInput* in = fr.input.get();
    Obj o(v, "action");
    in->action.isSport = o.Flag("isSport");
    size_t n = 0;
    if (const json* p = o.Take("entry")) {
        const json& a = ArrayOf(*p, o.Field("entry"), KY_MAX_ACTION);
        n = a.size();
        for (size_t i = 0; i < n; ++i) {
            Obj e(a[i], Index(o.Field("entry"), i));
            KyPersonAction* x = &in->action.entry[i];
            if (const json* person = e.Take("person")) {
                Obj po(*person, e.Field("person"));
                ReadPersonFields(po, &x->person);
                po.Finish();
            }
            ReadConfList(e, fr.personConf[i]);
            // Taken from the vector, so the count in the record matches the array Bind attaches,
            // whether or not the line gave clsNum.
            x->clsNum = static_cast<int32_t>(fr.personConf[i].size());
            x->hasActionFace = e.Flag("hasActionFace");
            e.Finish();
        }
    }
    CheckCount(o, "count", n, "entry");
    // Set from the entries read, which makes it 0 when "entry" is absent.
    in->action.count = static_cast<int32_t>(n);
    o.Finish();
}

// Same scheme as ReadActions, with the confidence values in animalConf at the entry's index.
void ReadAnimalActions(const json& v, Frame& fr) {
    AlgoInput* in = fr.input.get();
    Obj o(v, "animalAction");
    in->animalAction.isAnimalSport = o.Flag("isAnimalSport");
    size_t n = 0;
    if (const json* p = o.Take("entry")) {
        const json& a = ArrayOf(*p, o.Field("entry"), KY_MAX_ANIMAL_ACTION);
        n = a.size();
        for (size_t i = 0; i < n; ++i) {
            Obj e(a[i], Index(o.Field("entry"), i));
            KyAnimalAction* x = &in->animalAction.entry[i];
            if (const json* animal = e.Take("animal")) {
                Obj ao(*animal, e.Field("animal"));
                ReadAnimalFields(ao, &x->animal);
                ao.Finish();
            }
            ReadConfList(e, fr.animalConf[i]);
            x->clsNum = static_cast<int32_t>(fr.animalConf[i].size());
            e.Finish();
        }
    }
    CheckCount(o, "count", n, "entry");
    in->animalAction.count = static_cast<int32_t>(n);
    o.Finish();
}

// Text is looked up by label and a number must be a known scene id, so an id the name table lacks
// is refused instead of reaching the library.
int32_t ReadSceneLabel(const json& v, const std::string& f) {
    if (v.is_string()) {
        int32_t id = 0;
        if (!SceneIdForLabel(v.get<std::string>(), id)) Fail(f, "unknown scene label \"" + v.get<std::string>() + "\"");
        return id;
    }
    if (v.is_number_integer()) {
        const int32_t id = ReadI32(v, f);
        if (!IsSceneId(id)) Fail(f, "unknown scene class id " + std::to_string(id));
        return id;
    }
    Fail(f, "expected a scene class id or label text, got " + Describe(v));
}

// "scene": {"entry": [{"label": 108}, {"label": "child"}]}, or the short form
// "scene": [108, "child"].
void ReadScene(const json& v, AlgoInput* in) {
    const json* list = nullptr;
    std::string listField;
    // Allocated only for the object form. The short array form has no field names to check, so the
    // count check and Finish at the end depend on this pointer being set.
    std::unique_ptr<Obj> o;
    if (v.is_array()) {
        list = &v;
        listField = "scene";
    } else {
        o.reset(new Obj(v, "scene"));
        list = o->Take("entry");
        listField = o->Field("entry");
    }
    size_t n = 0;
    if (list) {
        const json& a = ArrayOf(*list, listField, KY_MAX_SCENE);
        n = a.size();
        for (size_t i = 0; i < n; ++i) {
            const std::string f = Index(listField, i);
            // Each entry picks its own form, so [108, {"label": "child"}] is accepted. An object
            // without a label leaves the entry's label at zero but still counts.
            if (a[i].is_object()) {
                Obj e(a[i], f);
                const json* l = e.Take("label");
                if (l) in->scene.entry[i].label = ReadSceneLabel(*l, e.Field("label"));
                e.Finish();
            } else {
                in->scene.entry[i].label = ReadSceneLabel(a[i], f);
            }
        }
    }
    in->scene.cnt = static_cast<uint32_t>(n);
    if (o) {
        CheckCount(*o, "cnt", n, "entry");
        o->Finish();
    }
}

}  // namespace

bool StreamReader::Open(const std::string& path, std::string& error) {
    mPath = path;
    const size_t slash = path.find_last_of('/');
    // The slash is kept so that a relative thumbnail name can simply be appended: "a/b/s.jsonl"
    // gives "a/b/". A bare file name gives an empty prefix, which means the working directory.
    mDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    mIn.open(path, std::ios::binary);
    if (!mIn) {
        error = "cannot open stream '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

// Reads the file through a stream of its own, so the position of Next is not disturbed. It uses
// the same blank-line test as Next but parses nothing, so malformed lines are counted too. A file
// that cannot be opened gives 0.
size_t StreamReader::CountFrames() const {
    std::ifstream f(mPath, std::ios::binary);
    std::string s;
    size_t n = 0;
    while (std::getline(f, s))
        if (s.find_first_not_of(" \t\r") != std::string::npos) ++n;
    return n;
}

// Absolute paths stay as they are; others are taken relative to the stream's directory, not the
// working directory.
std::string StreamReader::ThumbnailPath(const std::string& rel) const {
    return (!rel.empty() && rel[0] == '/') ? rel : mDir + rel;
}

// Returns a shared image, loaded at most once while it stays in the cache. The key is the joined
// path as text, so "a.png" and "./a.png" are loaded and held separately. A load failure throws and
// caches nothing.
std::shared_ptr<const GrayImage> StreamReader::Image(const std::string& rel, size_t line) {
    const std::string path = ThumbnailPath(rel);
    auto it = mCache.find(path);
    if (it != mCache.end()) return it->second;
    auto img = std::make_shared<GrayImage>();
    std::string err;
    if (!LoadGrayImage(path, *img, err)) throw StreamError(mPath, line, "thumbnail", err);
    // A stream usually reuses few images; a long one with many distinct
    // images is not kept whole in memory.
    if (mCacheBytes + img->pixels.size() > (256u << 20)) {
        // Dropping the whole cache is fine for frames still in use, because each holds its image
        // through its own shared pointer. The new image is added afterwards even if it alone
        // exceeds the limit of 268435456 bytes.
        mCache.clear();
        mCacheBytes = 0;
    }
    mCacheBytes += img->pixels.size();
    mCache.emplace(path, img);
    return img;
}

// Returns false at the end of the stream and throws StreamError on a bad line. By then the line
// has been consumed, so a later call goes on with the one after it.
bool StreamReader::Next(Frame& fr) {
    std::string text;
    for (;;) {
        if (!std::getline(mIn, text)) return false;
        // Blank lines are counted as well, so the number in an error matches the line in the file.
        ++mLine;
        if (text.find_first_not_of(" \t\r") != std::string::npos) break;
    }
    fr.line = mLine;
    // The record is allocated once and reused when the same Frame is passed again. Zeroing it
    // supplies the default for absent fields and clears pointers left from the previous frame.
    if (!fr.input) fr.input.reset(new AlgoInput);
    std::memset(fr.input.get(), 0, sizeof(AlgoInput));
    fr.image.reset();
    fr.thumbnail.clear();
    fr.thumbnailPath.clear();
    for (auto& c : fr.personConf) c.clear();
    for (auto& c : fr.animalConf) c.clear();
    fr.host = HostFields{};
    fr.label = Label{};

    // A key given twice would silently keep only its last value; the parser
    // callback tracks the keys of every open object to refuse that.
    std::vector<std::set<std::string>> keys;
    std::string duplicate, lastKey;
    // Each object_start pushes a fresh key set and object_end pops it, so a repeat counts only
    // within one object: {"a": {"x": 1}, "b": {"x": 2}} passes, {"x": 1, "x": 2} does not.
    // Returning true keeps each value in the result.
    auto watch = [&](int, json::parse_event_t ev, json& parsed) {
        if (ev == json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (ev == json::parse_event_t::object_end) {
            if (!keys.empty()) keys.pop_back();
        } else if (ev == json::parse_event_t::key && !keys.empty() && duplicate.empty()) {
            const std::string k = parsed.get<std::string>();
            // Remembered so that a number overflow, whose exception carries no field, can be
            // reported with the key read last. For a number inside an array that is the key of the
            // array.
            lastKey = k;
            if (!keys.back().insert(k).second) duplicate = k;
        }
        return true;
    };
    json j;
    try {
        j = json::parse(text, watch);
    } catch (const json::out_of_range& e) {
        // A number beyond the range of a double ("1e400").
        std::string what = e.what();
        const size_t q = what.find("parsing '");
        // Cuts the number out of the exception text: 9 skips "parsing '" and 10 drops the closing
        // quote as well. For a text ending in parsing '1e400' that leaves 15 - 10 = 5 characters,
        // 1e400.
        const std::string number = q == std::string::npos ? std::string() : what.substr(q + 9, what.size() - q - 10);
        throw StreamError(mPath, mLine, lastKey, "number " + number + " is beyond the range of a double");
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // Drops the library's bracketed exception tag in front of "parse error"; if the wording is
        // not found, the full text is kept.
        const size_t p = what.find("parse error");
        throw StreamError(mPath, mLine, "", "malformed line: " + (p == std::string::npos ? what : what.substr(p)));
    }
    // Tested after parsing, so a syntax error later on the same line is reported first.
    if (!duplicate.empty()) throw StreamError(mPath, mLine, duplicate, "field given twice");
    AlgoInput* in = fr.input.get();
    try {
        Obj o(j, "");
        in->isFrontCamera = o.Flag("isFrontCamera");
        in->angle = o.I32("angle");
        in->exposureTime = o.I32("exposureTime");
        in->luxIndex = o.F32("luxIndex");
        in->hostValue64 = o.I64("hostValue64");
        in->currentFrameTime = o.I64("currentFrameTime");
        in->frameTimeMs = o.I64("frameTimeMs");
        in->hostValue32 = o.I64("hostValue32");
        if (const json* v = o.Take("hostWord")) {
            const uint32_t w = static_cast<uint32_t>(ReadInt(*v, "hostWord", 0, UINT32_MAX, "a 32-bit unsigned integer"));
            // Stores the lowest byte first whatever the byte order of the machine: 258 becomes 2,
            // 1, 0, 0.
            for (int i = 0; i < 4; ++i) in->hostWord[i] = static_cast<uint8_t>(w >> (8 * i));
        }
        in->isGyroMove = o.Flag("isGyroMove");
        in->clarity = o.F32("clarity");
        in->symmetryScore = o.F32("symmetryScore");
        if (const json* v = o.Take("object")) ReadObjects(*v, in);
        if (const json* v = o.Take("action")) ReadActions(*v, fr);
        if (const json* v = o.Take("animalAction")) ReadAnimalActions(*v, fr);
        if (const json* v = o.Take("scene")) ReadScene(*v, in);

        // These values go into fr.host, beside the AlgoInput record rather than in it.
        fr.host.isShutterLagFrame = o.Flag("isShutterLagFrame");
        fr.host.keepShutterLagRef = o.Flag("keepShutterLagRef");
        fr.host.validObjectCnt = o.I32("validObjectCnt");
        fr.host.validNoMainObjectCnt = o.I32("validNoMainObjectCnt");
        fr.host.noValidNoMainObjectCnt = o.I32("noValidNoMainObjectCnt");
        fr.host.peopleSpread = o.F32("peopleSpread");

        if (const json* v = o.Take("label")) {
            Obj l(*v, "label");
            if (const json* k = l.Take("keep")) {
                if (!k->is_boolean()) Fail(l.Field("keep"), "expected true or false, got " + Describe(*k));
                // The separate has-flag lets a reader of the label tell "keep": false from a line
                // that does not say.
                fr.label.hasKeep = true;
                fr.label.keep = k->get<bool>();
            }
            if (const json* b = l.Take("best")) {
                if (!b->is_boolean()) Fail(l.Field("best"), "expected true or false, got " + Describe(*b));
                fr.label.hasBest = true;
                fr.label.best = b->get<bool>();
            }
            if (const json* r = l.Take("run")) {
                // As a label file's "run": numbers past int32 are one run.
                if (!r->is_number_unsigned()) Fail(l.Field("run"), "expected a run number (0 or more), got " + Describe(*r));
                // Clamped before the cast, so 3000000000 becomes 2147483647 instead of a negative
                // number.
                fr.label.run = static_cast<int32_t>(std::min<uint64_t>(r->get<uint64_t>(), 2147483647u));
            }
            l.Finish();
        }

        // Taken before Finish so they count as known, but used after it, so an unknown field is
        // reported without loading an image first.
        const json* thumb = o.Take("thumbnail");
        const json* width = o.Take("width");
        const json* height = o.Take("height");
        o.Finish();
        if (thumb) {
            if (!thumb->is_string() || thumb->get<std::string>().empty())
                Fail("thumbnail", "expected the path of a PGM or PNG image, got " + Describe(*thumb));
            fr.thumbnail = thumb->get<std::string>();
            fr.thumbnailPath = ThumbnailPath(fr.thumbnail);
            // A load failure throws StreamError directly, which the InputError handler below lets
            // through unchanged.
            fr.image = Image(fr.thumbnail, mLine);
            in->width = fr.image->width;
            in->height = fr.image->height;
        }
        // Without a thumbnail the size stays 0 and the pixel pointer null, so a width or height
        // alone is refused rather than ignored.
        if (!thumb && (width || height))
            Fail("thumbnail", "missing: the frame gives a " + std::string(width ? "width" : "height") +
                                  " but no thumbnail to take the pixels from");
        // width and height come from the image; given as well, they must agree.
        if (width && ReadI32(*width, "width") != in->width)
            Fail("width", "width " + width->dump() + " differs from the thumbnail's " + std::to_string(in->width));
        if (height && ReadI32(*height, "height") != in->height)
            Fail("height", "height " + height->dump() + " differs from the thumbnail's " + std::to_string(in->height));
    } catch (const InputError& e) {
        // The frame may be partly filled here and has not been bound; the next call to Next clears
        // it before use.
        throw StreamError(mPath, mLine, e.field, e.message);
    }
    // Comes after all reading, since the vectors could still move their storage while being
    // filled.
    fr.Bind();
    return true;
}

}  // namespace replay
