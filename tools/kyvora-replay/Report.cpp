/*
 * Builds the HTML report page while frames are still being processed. Open decides between a
 * self-contained page and a page with a companion folder, AddFrame spools one card per frame to a
 * temporary file, and Finish writes the page once ranks and groups are known. Cards carry mark
 * characters where rank and star belong, and Finish replaces them as it copies the spool. Long
 * reports keep thumbnails, drawings and traces in a temporary folder that Finish renames into
 * place shortly before committing the page. The embedded script reads the arrays and chunk files
 * written here, so both sides must agree on names, numbering and chunk size.
 */
#include "Report.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "FileUtil.h"
#include "LogTrace.h"
#include "Names.h"

namespace replay {
namespace {

namespace fs = std::filesystem;

// kScript repeats this number as a literal 200 when it works out which ov- file holds a frame's
// drawing. Changing one without the other makes the page ask for files that do not exist.
constexpr size_t kTraceChunk = 200;  // frames per trace file in FILE_files/

// Escapes text for element content and for double-quoted attributes; a single quote passes
// through, so attributes built from data must use double quotes. The two mark characters are
// dropped, because Finish would otherwise expand a mark that came in with a reason or trace text
// as if AddFrame had placed it.
std::string Esc(const std::string& s) {
    std::string o;
    o.reserve(s.size() + 16);
    for (char c : s) {
        switch (c) {
            case '&': o += "&amp;"; break;
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            case '"': o += "&quot;"; break;
            case kRankMark:
            case kStarMark: break;
            default: o += c;
        }
    }
    return o;
}

// A JavaScript string literal (also safe inside a script element).
std::string JsStr(const std::string& s) {
    std::string o = "\"";
    // The unsigned type matters: as plain signed char, UTF-8 bytes from 0x80 up would be negative
    // and fall into the control character branch. They are copied unchanged.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += static_cast<char>(c);
        } else if (c == '<') {
            o += "\\u003c";
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o += static_cast<char>(c);
        }
    }
    return o + "\"";
}

// Gives up to six significant digits without trailing zeros, so 2.0 prints as 2 and 0.25 as 0.25.
std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Width of a card's thumbnail on screen (the card's 250px less its padding).
constexpr double kCardImageWidth = 238.0;

// Extent on one axis is enough: an all-zero box counts as absent, while x1 = x2 = 10 with y1 = 20
// and y2 = 40 still counts.
bool IsBox(const KyBox& b) { return b.x2 > b.x1 || b.y2 > b.y1; }

// Turns corner coordinates into SVG's origin and size: x1 = 10 and x2 = 50 give x 10 and width 40.
// The class is written unescaped, so pass only literals.
std::string Rect(const KyBox& b, const char* cls) {
    return "<rect class=\"" + std::string(cls) + "\" x=\"" + std::to_string(b.x1) + "\" y=\"" + std::to_string(b.y1) +
           "\" width=\"" + std::to_string(b.x2 - b.x1) + "\" height=\"" + std::to_string(b.y2 - b.y1) + "\"/>";
}

// Only the text is escaped here; x and y place the start of the text's baseline, which is why
// callers pass the box top less 2 to put the label just above the box.
std::string Label(int x, int y, const std::string& text, const char* cls) {
    return "<text class=\"" + std::string(cls) + "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\">" +
           Esc(text) + "</text>";
}

// The skeleton over the 14 body key points (head, neck, shoulders, elbows,
// wrists, hips, knees, ankles; left before right).
const int kBones[][2] = {{KY_HEAD_POINT, KY_NECK_POINT},         {KY_NECK_POINT, KY_SHOULDER_POINT_L},
                         {KY_NECK_POINT, KY_SHOULDER_POINT_R},   {KY_SHOULDER_POINT_L, KY_ELBOW_POINT_L},
                         {KY_ELBOW_POINT_L, KY_WRIST_POINT_L},   {KY_SHOULDER_POINT_R, KY_ELBOW_POINT_R},
                         {KY_ELBOW_POINT_R, KY_WRIST_POINT_R},   {KY_SHOULDER_POINT_L, KY_HIP_POINT_L},
                         {KY_SHOULDER_POINT_R, KY_HIP_POINT_R},  {KY_HIP_POINT_L, KY_HIP_POINT_R},
                         {KY_HIP_POINT_L, KY_KNEE_POINT_L},      {KY_KNEE_POINT_L, KY_ANKLE_POINT_L},
                         {KY_HIP_POINT_R, KY_KNEE_POINT_R},      {KY_KNEE_POINT_R, KY_ANKLE_POINT_R}};

// Draws one person in thumbnail pixels. SVG paints in document order, so boxes come first, then
// bones, then the key point dots on top. The label goes to the face box when there is one, with
// yaw and eye state; otherwise the body box gets the number alone, and a person with neither box
// gets no label.
std::string PersonSvg(const KyPerson& p) {
    std::string s;
    const KyBox body = p.bodyBox, face = p.faceBox;
    if (IsBox(body)) s += Rect(body, "body");
    if (IsBox(face)) {
        s += Rect(face, "face");
        s += Label(face.x1, face.y1 - 2,
                   "#" + std::to_string(p.personID) + " yaw " + std::to_string(p.yaw) + (p.isOpenEye ? " eyes open" : " eyes closed"),
                   "ft");
    } else if (IsBox(body)) {
        s += Label(body.x1, body.y1 - 2, "#" + std::to_string(p.personID), "ft");
    }
    // Copied out with memcpy because the record is packed: the loops below bind references to key
    // points, which needs properly aligned objects.
    KyKeyPoint kp[KY_BODY_KPOINT_NUM];
    std::memcpy(kp, p.bodyKPoints, sizeof kp);
    for (const auto& b : kBones) {
        const KyKeyPoint& a = kp[b[0]];
        const KyKeyPoint& c = kp[b[1]];
        // A bone needs both ends detected. With a wrist at confidence 0, the elbow keeps its dot
        // but the forearm line is left out.
        if (a.conf > 0.0f && c.conf > 0.0f)
            s += "<line class=\"bone\" x1=\"" + Num(a.x) + "\" y1=\"" + Num(a.y) + "\" x2=\"" + Num(c.x) + "\" y2=\"" +
                 Num(c.y) + "\"/>";
    }
    for (const KyKeyPoint& k : kp)
        if (k.conf > 0.0f) s += "<circle class=\"kp\" cx=\"" + Num(k.x) + "\" cy=\"" + Num(k.y) + "\" r=\"2\"/>";
    return s;
}

// Draws the objects of the input record as the inner part of an svg element; AddFrame supplies the
// element and its viewBox. The result is empty when nothing was detected.
std::string OverlaySvg(const AlgoInput& in) {
    std::string s;
    // The records are packed: counts are read by value, never bound to a reference.
    const int32_t personCnt = in.object.personCnt, animalCnt = in.object.animalCnt, otherCnt = in.object.otherCnt;
    // The count comes from the frame data and is clamped to the array's bounds before it is used
    // as a loop limit: -1 draws nobody, and a count above KY_MAX_PERSON stops at the last array
    // element. Animals and other objects are treated alike.
    const int persons = std::min<int>(std::max<int>(personCnt, 0), KY_MAX_PERSON);
    for (int i = 0; i < persons; ++i) s += PersonSvg(in.object.person[i]);
    const int animals = std::min<int>(std::max<int>(animalCnt, 0), KY_MAX_ANIMAL);
    for (int i = 0; i < animals; ++i) {
        const KyAnimal& a = in.object.animal[i];
        const KyBox body = a.bodyBox, face = a.faceBox;
        if (IsBox(body)) {
            s += Rect(body, "animal");
            s += Label(body.x1, body.y1 - 2, "animal #" + std::to_string(a.objectID), "at");
        }
        if (IsBox(face)) s += Rect(face, "aface");
    }
    const int others = std::min<int>(std::max<int>(otherCnt, 0), KY_MAX_OTHER);
    for (int i = 0; i < others; ++i) {
        const KyOtherObject& o = in.object.other[i];
        const KyBox box = o.box;
        if (IsBox(box)) {
            s += Rect(box, "other");
            s += Label(box.x1, box.y1 - 2, "class " + std::to_string(o.objectCls), "ot");
        }
    }
    return s;
}

// Joins the traces of the three calls under a heading each. A call without lines adds no heading,
// so a frame with no trace at all gives an empty string, which AddFrame takes as the sign to leave
// out the details element.
std::string TraceText(const FrameResult& fr) {
    std::string t;
    auto add = [&](const char* call, const Trace& tr) {
        if (tr.empty()) return;
        t += std::string("-- ") + call + "\n";
        for (const TraceLine& l : tr)
            t += std::string(PriorityLetter(l.priority)) + " " + l.tag + " " + l.function + "<" +
                 std::to_string(l.line) + ">: " + l.text + "\n";
    };
    add("KyAlgoIntegrateInfo", fr.integrateTrace);
    add("KyAlgoChoose", fr.chooseTrace);
    add("KyAlgoSimilar", fr.similarity.trace);
    return t;
}

// Steps the hue by about the golden angle so that neighbouring groups look different: group 0 gets
// 200, group 1 gets 337, and group 2 gets 115 (475.016 less 360, truncated). The timeline in
// kScript computes the same formula, so change both together or its colours will no longer match
// the cards.
std::string GroupColour(int group) {
    const int hue = static_cast<int>(std::fmod(200.0 + group * 137.508, 360.0));
    return "hsl(" + std::to_string(hue) + ",70%,45%)";
}

// Two custom properties link this to the generated markup: --g is the group colour set on cards
// and group blocks, and --s is the enlargement set on an svg whose thumbnail is shown smaller.
// Without --s the sizes fall back to a factor of 1.
const char* const kStyle = R"(
body{font:13px/1.4 system-ui,sans-serif;margin:0;background:#f4f4f4;color:#222}
header{background:#263238;color:#eee;padding:10px 16px}
header h1{font-size:17px;margin:0 0 6px}
header table{border-collapse:collapse}header td{padding:1px 12px 1px 0;vertical-align:top}
.warn{color:#ffb74d;font-weight:bold}
#timeline{display:block;width:100%;height:28px;background:#fff;cursor:pointer;border-bottom:1px solid #ccc}
h2{font-size:15px;margin:14px 16px 6px}
#cards{display:flex;flex-wrap:wrap;gap:8px;padding:0 16px}
.card{width:250px;background:#fff;border:1px solid #ccc;border-left:6px solid #bbb;border-radius:4px;padding:6px;
 content-visibility:auto;contain-intrinsic-size:250px 300px}
.card.keep{border-left-color:var(--g)}
.thumb{position:relative;width:100%;background:#ddd}
.thumb img{display:block;width:100%;height:auto;image-rendering:pixelated}
.thumb svg{position:absolute;left:0;top:0;width:100%;height:100%}
.thumb .missing{padding:30px 6px;color:#a00;text-align:center}
rect{fill:none;stroke-width:calc(1.5px*var(--s,1))}rect.face{stroke:#00e5ff}rect.body{stroke:#76ff03}rect.animal{stroke:#ff9100}
rect.aface{stroke:#ffea00}rect.other{stroke:#e040fb;stroke-dasharray:3 2}
line.bone{stroke:#ff1744;stroke-width:calc(1.2px*var(--s,1))}circle.kp{fill:#fff;stroke:#ff1744;r:calc(2px*var(--s,1))}
text{font-size:calc(9px*var(--s,1));fill:#fff;paint-order:stroke;stroke:#000;stroke-width:calc(2px*var(--s,1))}
.meta{margin:4px 0}.badge{display:inline-block;padding:0 6px;border-radius:8px;color:#fff;font-weight:bold}
.badge.keep{background:#2e7d32}.badge.reject{background:#9e9e9e}.badge.fail{background:#c62828}
.grp{display:inline-block;padding:0 6px;border-radius:8px;color:#fff;background:var(--g)}
.star{color:#f9a825;font-size:16px}.lab{font-size:11px;padding:0 4px;border-radius:6px}
.lab.ok{background:#c8e6c9}.lab.bad{background:#ffcdd2}.rank{font-weight:bold}
.why{font-size:12px;color:#333}.sim{font-size:11px;color:#555}
details pre{white-space:pre-wrap;font-size:10px;max-height:240px;overflow:auto;background:#fafafa}
.group{background:#fff;margin:6px 16px;padding:6px;border-left:6px solid var(--g)}
.group .members{display:flex;gap:6px;flex-wrap:wrap}.member{width:120px;font-size:11px}
.member img{width:120px;display:block;background:#ddd}
)";

// Runs at the end of the body, after Finish has defined KYTL and, for short reports, KYT. With
// data-files set, images load as they come near the view and the ov- and trace- files are added as
// script elements, whose content calls KYOV or KYTRACE with the first frame number and a list.
// Entry j belongs to frame k + j, so the lists must have no gaps. An ov- chunk is requested once,
// however many of its cards come into view.
const char* const kScript = R"(
(function(){
var files=document.body.dataset.files;
function src(id){return files?files+'/t'+id+'.png':(window.KYT?KYT[id]:'')}
var imgs=document.querySelectorAll('img[data-t]');
var asked={};
window.KYOV=function(k,list){list.forEach(function(svg,j){
 var t=document.querySelector('.thumb[data-i="'+(k+j)+'"]');if(t&&svg&&!t.querySelector('svg'))t.insertAdjacentHTML('beforeend',svg)})};
function load(i){if(!i.getAttribute('src'))i.src=src(i.dataset.t);
 var t=i.parentNode;if(files&&t.dataset.i!==undefined){var k=t.dataset.i-t.dataset.i%200;
  if(!asked[k]){asked[k]=1;var s=document.createElement('script');s.src=files+'/ov-'+k+'.js';document.body.appendChild(s)}}}
// Short reports carry their images: shown at once; long ones load as cards come near.
if(files&&'IntersectionObserver' in window){
 var io=new IntersectionObserver(function(es){es.forEach(function(e){if(e.isIntersecting){load(e.target);io.unobserve(e.target)}})},{rootMargin:'800px'});
 imgs.forEach(function(i){io.observe(i)});
}else{imgs.forEach(load)}
window.KYTRACE=function(k,list){list.forEach(function(t,j){var p=document.getElementById('t'+(k+j));if(p)p.textContent=t})};
document.querySelectorAll('details[data-chunk]').forEach(function(d){d.addEventListener('toggle',function(){
 if(!d.open||d.dataset.loaded)return;d.dataset.loaded=1;var s=document.createElement('script');
 s.src=files+'/trace-'+d.dataset.chunk+'.js';document.body.appendChild(s)})});
window.addEventListener('load',function(){setTimeout(function(){
 var n=performance.getEntriesByType('navigation')[0];
 document.body.dataset.loadMs=Math.round(n?n.loadEventStart:performance.now())})});
var c=document.getElementById('timeline');if(!c||!window.KYTL)return;
function draw(){var w=c.clientWidth,h=c.clientHeight,n=KYTL.g.length;c.width=w;c.height=h;var x=c.getContext('2d');
 for(var i=0;i<n;i++){var g=KYTL.g[i],a=Math.floor(i*w/n),b=Math.max(a+1,Math.floor((i+1)*w/n));
  x.fillStyle=g==-2?'#212121':g<0?'#cfcfcf':'hsl('+Math.floor((200+g*137.508)%360)+',70%,45%)';
  x.fillRect(a,g<0?h/2:4,b-a,g<0?h/2:h-4);if(KYTL.b[i]){x.fillStyle='#f9a825';x.fillRect(a,0,b-a,4)}}}
draw();window.addEventListener('resize',draw);
c.addEventListener('click',function(e){var n=KYTL.g.length,i=Math.floor(e.offsetX*n/c.clientWidth);
 var el=document.getElementById('f'+i);if(el)el.scrollIntoView({block:'center'})});
})();
)";

}  // namespace

// Packs three bytes into 24 bits and emits them as four 6-bit digits. The loop tests i + 2 < size
// rather than i < size - 2, which would wrap round for inputs shorter than two bytes; empty input
// gives an empty string.
std::string Base64(const std::vector<unsigned char>& d) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string o;
    o.reserve((d.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < d.size(); i += 3) {
        const uint32_t v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        o += k[v >> 18];
        o += k[(v >> 12) & 63];
        o += k[(v >> 6) & 63];
        o += k[v & 63];
    }
    // One byte left over gives two digits and two pad characters: the single byte 77 becomes 19
    // and 16, which is TQ==.
    if (i + 1 == d.size()) {
        const uint32_t v = d[i] << 16;
        o += k[v >> 18];
        o += k[(v >> 12) & 63];
        o += "==";
    } else if (i + 2 == d.size()) {
        const uint32_t v = (d[i] << 16) | (d[i + 1] << 8);
        o += k[v >> 18];
        o += k[(v >> 12) & 63];
        o += k[(v >> 6) & 63];
        o += '=';
    }
    return o;
}

// Encodes an 8-bit grey image in memory. The pixels must hold width times height bytes with no
// padding between rows, since a row stride of 0 tells libpng that rows are packed.
bool EncodeGrayPng(const GrayImage& img, std::vector<unsigned char>& out) {
    png_image p;
    std::memset(&p, 0, sizeof p);
    p.version = PNG_IMAGE_VERSION;
    p.width = static_cast<png_uint_32>(img.width);
    p.height = static_cast<png_uint_32>(img.height);
    p.format = PNG_FORMAT_GRAY;
    // With a null buffer libpng only reports the size needed. The second call writes into a buffer
    // of that size and stores the length actually used, and the resize after it cuts the buffer to
    // that length.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&p, nullptr, &size, 0, img.pixels.data(), 0, nullptr)) return false;
    out.resize(size);
    const bool ok = png_image_write_to_memory(&p, out.data(), &size, 0, img.pixels.data(), 0, nullptr) != 0;
    out.resize(size);
    png_image_free(&p);
    return ok;
}

// Guards a user's own folder from being replaced: a directory qualifies only if it holds the
// marker file that Open writes. A path where nothing is found is free to use.
bool FilesDirReplaceable(const std::string& dir, std::string& error) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return true;
    struct stat marker {};
    // lstat does not follow links, so a symbolic link to a folder, or a marker that is itself a
    // link, does not count.
    if (S_ISDIR(st.st_mode) && lstat((dir + "/" + kReportMarker).c_str(), &marker) == 0 && S_ISREG(marker.st_mode))
        return true;
    error = "'" + dir + "' exists and was not written by kyvora-replay (no " + kReportMarker +
            " inside); not replacing it: move it away or choose another --report name";
    return false;
}

Report::~Report() { Abort(); }

// Drops whatever is unfinished and may be called repeatedly, since each resource is reset after
// release. After a successful Finish mTmpDir is empty, so the destructor leaves the published
// folder alone. remove_all takes an error code because this runs in the destructor, where an
// exception would end the program.
void Report::Abort() {
    if (mCards != nullptr) {
        std::fclose(mCards);
        mCards = nullptr;
    }
    if (!mTmpDir.empty()) {
        std::error_code ec;
        fs::remove_all(mTmpDir, ec);
        mTmpDir.clear();
    }
}

// Must come before AddFrame, as it fixes the mode for the whole report from the expected number of
// frames. If it fails half way, Abort or the destructor clears up what was already created.
bool Report::Open(const std::string& path, size_t frames, bool withTrace, std::string& error) {
    mPath = path;
    mTrace = withTrace;
    mEmbed = frames <= kEmbedFrames;
    mCards = std::tmpfile();
    if (mCards == nullptr) {
        error = std::string("cannot create a temporary file for the report: ") + std::strerror(errno);
        return false;
    }
    if (!mEmbed) {
        std::string base = path;
        // run.html gets the folder run_files. A name that is just .html is left whole, as cutting
        // it would leave nothing in front of the suffix.
        if (base.size() > 5 && base.compare(base.size() - 5, 5, ".html") == 0) base.resize(base.size() - 5);
        mFilesDir = base + "_files";
        // The page refers to the folder by its last component alone, so page and folder can be
        // moved together.
        mFilesName = fs::path(mFilesDir).filename().string();
        // The temporary folder sits beside its final place, so that the rename in Finish stays
        // within one file system.
        std::string templ = mFilesDir + ".tmp-XXXXXX";
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            error = "cannot create '" + templ + "': " + std::strerror(errno);
            return false;
        }
        mTmpDir = name.data();
        // mkdtemp creates the folder for its owner only; once renamed it must be readable by
        // others who open the report.
        chmod(mTmpDir.c_str(), 0755);
        std::string werr;
        if (!WriteText(mTmpDir + "/" + kReportMarker, "kyvora-replay report files; a later report of the same name replaces this folder\n", werr)) {
            error = werr;
            return false;
        }
    }
    return true;
}

// Gives each distinct thumbnail name one number and encodes its image once; later frames with the
// same name reuse it. The caller must make sure that frame.image is set.
bool Report::ThumbId(const Frame& frame, int& id, std::string& error) {
    auto it = mThumbIds.find(frame.thumbnail);
    if (it != mThumbIds.end()) {
        id = it->second;
        return true;
    }
    std::vector<unsigned char> png;
    if (!EncodeGrayPng(*frame.image, png)) {
        error = "cannot encode the thumbnail '" + frame.thumbnail + "' as PNG";
        return false;
    }
    // The number is the map's size before insertion, so numbers run 0, 1, 2. In a short report
    // this is also the index into mThumbData, because both grow by one here.
    id = static_cast<int>(mThumbIds.size());
    mThumbIds.emplace(frame.thumbnail, id);
    if (mEmbed) {
        mThumbData.push_back("data:image/png;base64," + Base64(png));
    } else {
        const std::string file = mTmpDir + "/t" + std::to_string(id) + ".png";
        std::string text(png.begin(), png.end());
        std::FILE* f = std::fopen(file.c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose is checked too, since buffered bytes may only reach the disk there and a full
        // disk can show up that late. The null test comes first so that fclose is not given a null
        // stream.
        if (f == nullptr || std::fclose(f) != 0 || !ok) {
            error = "cannot write '" + file + "': " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Writes the collected chunk as two script files named after its first frame: 450 frames give
// trace-0, trace-200 and trace-400 with matching ov- files. AddFrame calls it when a chunk is full
// and Finish calls it for the remainder; with nothing collected it does nothing.
bool Report::FlushTraces(std::string& error) {
    if (mEmbed || mTraceChunk.empty()) return true;
    const std::string file = mTmpDir + "/trace-" + std::to_string(mTraceChunkFirst) + ".js";
    const std::string text = "KYTRACE(" + std::to_string(mTraceChunkFirst) + ",[" + mTraceChunk + "]);\n";
    const std::string ovFile = mTmpDir + "/ov-" + std::to_string(mTraceChunkFirst) + ".js";
    const std::string ovText = "KYOV(" + std::to_string(mTraceChunkFirst) + ",[" + mOverlayChunk + "]);\n";
    mTraceChunk.clear();
    mOverlayChunk.clear();
    for (const auto& w : {std::make_pair(&file, &text), std::make_pair(&ovFile, &ovText)}) {
        std::FILE* f = std::fopen(w.first->c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(w.second->data(), 1, w.second->size(), f) == w.second->size();
        if (f == nullptr || std::fclose(f) != 0 || !ok) {
            error = "cannot write '" + *w.first + "': " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Builds one card and appends it to the spool. Frames must arrive in index order starting at 0
// without gaps, because Finish matches cards to ranks by position and the chunk files number their
// entries the same way. A keeper's group must already be set in fr.
bool Report::AddFrame(const FrameResult& fr, const Frame& frame, const std::string& why, const std::string& simWhy,
                      std::string& error) {
    ++mFrames;
    // The keeper test comes before this one below, so failed only decides between the failed and
    // rejected looks of a frame that was not kept.
    const bool failed = fr.integrateRc != KY_OK || fr.chooseRc != KY_OK;
    std::string c = "<div class=\"card" + std::string(fr.keeper ? " keep" : failed ? " fail" : " reject") +
                    "\" id=\"f" + std::to_string(fr.index) + "\" data-frame=\"" + std::to_string(fr.index) + "\"";
    if (fr.keeper) c += " data-group=\"" + std::to_string(fr.group + 1) + "\" style=\"--g:" + GroupColour(fr.group) + "\"";
    // Placed inside the opening tag, because Finish turns this mark into attributes. kStarMark
    // further down stands in element content and becomes visible spans.
    c += kRankMark;
    c += "><div class=\"thumb\" data-i=\"" + std::to_string(fr.index) + "\">";
    std::string overlay;
    if (frame.image) {
        int id = 0;
        if (!ThumbId(frame, id, error)) return false;
        // Frames without an image leave an empty string here or lie past the end, and Finish tests
        // for both before it writes a group member's image.
        if (mThumbOfFrame.size() <= fr.index) mThumbOfFrame.resize(fr.index + 1);
        mThumbOfFrame[fr.index] = std::to_string(id);
        c += "<img data-t=\"" + std::to_string(id) + "\" width=\"" + std::to_string(frame.image->width) +
             "\" height=\"" + std::to_string(frame.image->height) + "\" alt=\"frame " + std::to_string(fr.index) + "\">";
        // The drawing is in thumbnail pixels; a thumbnail wider than the card
        // is shown smaller, so its labels and lines are drawn larger by as
        // much to stay readable (a thumbnail about as wide as the card is
        // drawn as it is).
        const double shrink = frame.image->width / kCardImageWidth;
        // A 476 pixel wide thumbnail has a shrink of 2 and gets --s:2, doubling lines and text. At
        // 250 pixels the ratio is about 1.05, below the 1.1 limit, so no style is written.
        const std::string svg = "<svg viewBox=\"0 0 " + std::to_string(frame.image->width) + " " +
                                std::to_string(frame.image->height) + "\"" +
                                (shrink > 1.1 ? " style=\"--s:" + Num(shrink) + "\"" : std::string()) + ">" +
                                OverlaySvg(*frame.input) + "</svg>";
        // Short reports carry the drawing in the card; long ones load it with
        // the card's chunk when the card comes into view.
        if (mEmbed) c += svg;
        else overlay = svg;
    } else {
        c += "<div class=\"missing\">no thumbnail</div>";
    }
    c += "</div><div class=\"meta\"><b>#" + std::to_string(fr.index) + "</b> " +
         std::to_string(fr.frameTimeMs) + " ms ";
    c += fr.keeper ? "<span class=\"badge keep\">kept</span>"
         : failed  ? "<span class=\"badge fail\">failed</span>"
                   : "<span class=\"badge reject\">rejected</span>";
    if (fr.keeper) c += " <span class=\"grp\">group " + std::to_string(fr.group + 1) + "</span>";
    c += kStarMark;
    if (fr.integrateRc == KY_OK)
        c += " <span class=\"cls\">" + Esc(ChooseClsName(fr.choose.chooseCls)) + " " + Num(fr.choose.score) + "</span>";
    c += "</div><div class=\"why\">" + Esc(why) + "</div>";
    if (!simWhy.empty()) c += "<div class=\"sim\">" + Esc(simWhy) + "</div>";
    const std::string trace = mTrace ? TraceText(fr) : std::string();
    if (mEmbed) {
        if (!trace.empty()) c += "<details><summary>trace</summary><pre>" + Esc(trace) + "</pre></details>";
    } else {
        // One entry a frame, so that a chunk's k-th entry is frame first + k.
        if (fr.index % kTraceChunk == 0 || mTraceChunk.empty()) {
            // Frame 0 opens the first chunk, frame 199 completes and flushes it, and frame 200
            // opens the next. The first frame of a chunk is therefore a multiple of the chunk
            // size, which the script counts on.
            mTraceChunk.clear();
            mOverlayChunk.clear();
            mTraceChunkFirst = fr.index;
        } else {
            mTraceChunk += ",";
        }
        mTraceChunk += JsStr(trace);
        if (!mOverlayChunk.empty() || fr.index != mTraceChunkFirst) mOverlayChunk += ",";
        // A frame without a drawing still adds an empty string literal, which keeps later entries
        // in step; the script skips empty ones. The trace list works the same way.
        mOverlayChunk += JsStr(overlay);
        if (!trace.empty())
            c += "<details data-chunk=\"" + std::to_string(mTraceChunkFirst) + "\"><summary>trace</summary><pre id=\"t" +
                 std::to_string(fr.index) + "\"></pre></details>";
        if ((fr.index + 1) % kTraceChunk == 0 && !FlushTraces(error)) return false;
    }
    c += "</div>\n";
    PutRecord(mCards, c);
    // PutRecord returns nothing, so the stream's error flag is the only way to learn that the card
    // was not stored.
    if (std::ferror(mCards)) {
        error = std::string("cannot write the report's temporary file: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Writes the page in order: header, groups, cards from the spool, then data and script. ranks is
// indexed by frame and groupWhy by group. The companion folder is put in place before the page is
// committed, so a failure there leaves the page uncommitted.
bool Report::Finish(const RunInfo& info, const std::vector<FinalRank>& ranks, const std::vector<GroupResult>& groups,
                    const std::vector<std::string>& groupWhy, const Totals& totals, std::string& error) {
    if (!FlushTraces(error)) return false;
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>kyvora-replay: " +
                    Esc(info.stream) + "</title><style>" + kStyle + "</style></head>\n";
    h += "<body" + (mEmbed ? std::string() : " data-files=\"" + Esc(mFilesName) + "\"") + ">\n<header><h1>kyvora-replay: " +
         Esc(info.stream) + "</h1><table>";
    // Both strings go in as markup, which lets rows carry spans and line breaks; text that comes
    // from the run must be passed through Esc by the caller.
    auto row = [&](const std::string& k, const std::string& v) { h += "<tr><td>" + k + "</td><td>" + v + "</td></tr>"; };
    row("library", Esc(info.probe.versionLine.empty() ? "?" : info.probe.versionLine));
    if (info.config.empty()) {
        row("configuration", "none: built-in defaults");
    } else {
        row("configuration", Esc(info.config) + (info.probe.loaded ? " (loaded" : " <span class=\"warn\">(NOT loaded")  +
                                 (info.probe.decrypted ? ", decrypted" : "") + ")" +
                                 (info.probe.loaded ? "" : "</span>") + "<br>SHA-256 " + Esc(info.configSha256));
    }
    row("options", "scene mode " + std::to_string(info.options.sceneMode) + ", choose type " +
                       std::to_string(info.options.chooseType) + ", compare mode " +
                       std::to_string(info.options.compareMode) + (info.options.useTimeInterval ? ", useTimeInterval" : "") +
                       (info.options.relax ? ", relax" : "") + ", group policy <b id=\"policy\">" +
                       GroupPolicyName(info.options.group) + "</b>");
    std::string props;
    for (const std::string& p : info.props) props += (props.empty() ? "" : ", ") + Esc(p);
    if (!props.empty()) row("properties", props);
    row("class counts", std::to_string(info.probe.actionClsNum) + " person actions, " +
                            std::to_string(info.probe.actionAnimalClsNum) + " animal actions");
    row("result", "<span id=\"summary\">" + std::to_string(totals.frames) + (totals.frames == 1 ? " frame, " : " frames, ") +
                      std::to_string(totals.keepers) + (totals.keepers == 1 ? " keeper, " : " keepers, ") +
                      std::to_string(totals.groups) + (totals.groups == 1 ? " group</span>" : " groups</span>") +
                      (totals.stats.failures ? ", " + std::to_string(totals.stats.failures) + " failed calls" : ""));
    if (totals.agreement.labelled > 0) {
        const Agreement& a = totals.agreement;
        char buf[200];
        std::snprintf(buf, sizeof buf, "%zu labelled frames: keep precision %.3f, recall %.3f, F1 %.3f; best moments hit %zu of %zu",
                      a.labelled, a.Precision(), a.Recall(), a.KeepF1(), a.bestHit, a.bestLabelled);
        row("labels", Esc(buf));
    }
    if (info.bypassed) row("bypass", "<span class=\"warn\">on: the library handed out no handle</span>");
    h += "</table></header>\n<canvas id=\"timeline\" title=\"frames: grey rejected, colour = group, gold = best moment\"></canvas>\n";

    // The group view: each group's frames in rank order.
    h += "<h2>Groups</h2>\n<div id=\"groups\">\n";
    for (size_t g = 0; g < groups.size(); ++g) {
        // Group numbers are 0-based in memory and 1-based on the page, as on the cards. A group
        // must hold at least one frame, since its front is read as the best one.
        h += "<div class=\"group\" id=\"g" + std::to_string(g + 1) + "\" data-group=\"" + std::to_string(g + 1) +
             "\" style=\"--g:" + GroupColour(static_cast<int>(g)) + "\"><b>group " + std::to_string(g + 1) + "</b>, " +
             std::to_string(groups[g].frames.size()) + (groups[g].frames.size() == 1 ? " frame" : " frames") + "; best frame " + std::to_string(groups[g].frames.front()) +
             ": <span class=\"gwhy\">" + Esc(g < groupWhy.size() ? groupWhy[g] : "") + "</span><div class=\"members\">";
        for (size_t r = 0; r < groups[g].frames.size(); ++r) {
            const size_t f = groups[g].frames[r];
            h += "<a class=\"member\" href=\"#f" + std::to_string(f) + "\" data-frame=\"" + std::to_string(f) +
                 "\" data-rank=\"" + std::to_string(r + 1) + "\">";
            if (f < mThumbOfFrame.size() && !mThumbOfFrame[f].empty()) h += "<img data-t=\"" + mThumbOfFrame[f] + "\" alt=\"\">";
            h += "rank " + std::to_string(r + 1) + " #" + std::to_string(f) + (r == 0 ? " <span class=\"gstar\">&#9733;</span>" : "") + "</a>";
        }
        h += "</div></div>\n";
    }
    h += "</div>\n<h2>Frames</h2>\n<div id=\"cards\">\n";

    AtomicWriter w;
    if (!w.Open(mPath, error)) return false;
    w.Write(h);
    std::string out;
    std::rewind(mCards);
    std::string card;
    size_t i = 0;
    while (GetRecord(mCards, card)) {
        // The n-th record belongs to frame n. A card beyond the end of ranks gets a default
        // FinalRank, whose group is -1 and best is false, so it shows neither rank nor star.
        const FinalRank& r = i < ranks.size() ? ranks[i] : FinalRank{};
        std::string x;
        x.reserve(card.size() + 80);
        for (char ch : card) {
            // For a frame ranked second in its group this writes data-rank="2" into the card's
            // tag. An ungrouped frame gets nothing, and the mark itself does not reach the page.
            if (ch == kRankMark) {
                if (r.group >= 0) x += " data-rank=\"" + std::to_string(r.rank) + "\"";
                if (r.best) x += " data-best=\"1\"";
            } else if (ch == kStarMark) {
                if (r.group >= 0) x += " <span class=\"rank\">rank " + std::to_string(r.rank) + "</span>";
                if (r.best) x += " <span class=\"star\" title=\"best moment\">&#9733;</span>";
                if (r.label.present) {
                    const FrameAgreement a = AgreeFrame(r.label, FrameOutcome{r.keeper, r.group, r.best});
                    // A best label counts only where one was given. If the keep verdict agrees but
                    // a frame labelled best did not win its group, the badge reads best missed; a
                    // differing keep verdict is reported first.
                    const bool ok = a.keepAgrees && (!a.bestLabelled || a.bestHit);
                    x += std::string(" <span class=\"lab ") + (ok ? "ok" : "bad") + "\" title=\"label: " +
                         (r.label.keep ? "keep" : "drop") + (r.label.best ? ", best" : "") + "\">" +
                         (ok ? "label agrees" : !a.keepAgrees ? "label: keep differs" : "label: best missed") + "</span>";
                }
            } else {
                x += ch;
            }
        }
        w.Write(x);
        ++i;
    }
    out = "</div>\n<script>\n";
    if (mEmbed) {
        out += "var KYT=[";
        // The entries go in as plain quoted strings because the data URLs consist of a fixed
        // prefix and Base64 digits, none of which needs escaping.
        for (size_t t = 0; t < mThumbData.size(); ++t) out += (t ? ",\n\"" : "\"") + mThumbData[t] + "\"";
        out += "];\n";
    }
    out += "var KYTL={g:[";
    for (size_t f = 0; f < ranks.size(); ++f) {
        if (f) out += ",";
        // The timeline reads -2 as failed and -1 as not grouped, and draws both as half-height
        // bars; values from 0 up select the group colour.
        out += std::to_string(ranks[f].failed ? -2 : ranks[f].group);
    }
    out += "],b:[";
    for (size_t f = 0; f < ranks.size(); ++f) out += std::string(f ? "," : "") + (ranks[f].best ? "1" : "0");
    out += "]};\n";
    out += kScript;
    out += "</script>\n</body></html>\n";

    if (!mEmbed) {
        // The page's files go in place first; an earlier FILE_files is
        // replaced only now that everything was written.
        std::error_code ec;
        // An earlier folder is renamed aside rather than deleted, so that it can be put back if
        // the new one cannot take its place. The process id keeps the name apart from that of
        // another run going on at the same time.
        const std::string old = mFilesDir + ".old-" + std::to_string(getpid());
        const bool hadOld = fs::exists(mFilesDir, ec);
        if (hadOld && !FilesDirReplaceable(mFilesDir, error)) return false;  // appeared during the run
        if (hadOld) fs::rename(mFilesDir, old, ec);
        // ec holds a failure of the existence test or of the rename above; in either case the
        // second rename is not attempted.
        if (ec || std::rename(mTmpDir.c_str(), mFilesDir.c_str()) != 0) {
            error = "cannot put '" + mFilesDir + "' in place: " + (ec ? ec.message() : std::strerror(errno));
            // The message is built before this line because restoring the old folder overwrites
            // ec.
            if (hadOld) fs::rename(old, mFilesDir, ec);
            return false;
        }
        // The folder now lives under its final name, so Abort has nothing left to remove.
        mTmpDir.clear();
        if (hadOld) fs::remove_all(old, ec);
    }
    w.Write(out);
    return w.Commit(error);
}

}  // namespace replay
