// XML form of the upper-air files: a "zorupa" element holding one "obs"
// element per station, with its mandatory, significant and wind levels as
// "level" elements whose attributes carry the values (missing ones are left
// out). A file being read is held in memory; its stations are found by the
// offsets of their "obs" elements.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ua_priv.h"
#include "entry_priv.h"
#include "zor_internal.h"

namespace zor::upa {
namespace {

using detail::format;

constexpr float kFootToM = static_cast<float>(kMetresPerFoot);  // the float arithmetic of the layout
constexpr std::size_t kMaxXml = std::size_t{1} << 30;  // larger files are refused

// Text for an attribute value: the five markup characters as entities.
std::string escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters are not allowed in XML 1.0.
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

// Longest entity name read between "&" and ";" ("#x10FFFF"); the ";" is
// looked for only that far, so text full of "&" is decoded in linear time.
constexpr std::size_t kMaxEntity = 9;

std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const std::size_t near = s.substr(i + 1, kMaxEntity + 1).find(';');
        if (near == std::string_view::npos) {
            out += s[i];
            continue;
        }
        const std::size_t e = i + 1 + near;
        const std::string_view ent = s.substr(i + 1, e - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (ent.size() > 1 && ent[0] == '#') {
            const long c = ent[1] == 'x' ? std::strtol(std::string(ent.substr(2)).c_str(), nullptr, 16)
                                         : std::strtol(std::string(ent.substr(1)).c_str(), nullptr, 10);
            out += c > 0 && c < 128 ? static_cast<char>(c) : '?';
        } else {
            out.append(s.substr(i, e - i + 1));
        }
        i = e;
    }
    return out;
}

struct Tag {
    std::string_view name;
    bool closing = false;       // </name>
    bool empty = false;         // <name ... />
    std::vector<std::pair<std::string_view, std::string>> attrs;
    const std::string* find(std::string_view key) const {
        for (const auto& a : attrs)
            if (a.first == key) return &a.second;
        return nullptr;
    }
};

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
}

// Finds the next element tag at or after pos, skipping text, comments,
// declarations and processing instructions; pos moves past it. False at
// the end of the text or at a tag cut short.
bool next_tag(std::string_view x, std::size_t& pos, Tag& t, std::size_t* start = nullptr) {
    t = Tag{};
    for (;;) {
        const std::size_t lt = x.find('<', pos);
        if (lt == std::string_view::npos) return false;
        std::string_view rest = x.substr(lt);
        std::string_view close;
        if (rest.substr(0, 4) == "<!--") close = "-->";
        else if (rest.substr(0, 9) == "<![CDATA[") close = "]]>";
        else if (rest.substr(0, 2) == "<?") close = "?>";
        else if (rest.substr(0, 2) == "<!") close = ">";
        if (!close.empty()) {
            const std::size_t e = x.find(close, lt + 2);
            if (e == std::string_view::npos) return false;
            pos = e + close.size();
            continue;
        }
        if (start) *start = lt;
        std::size_t i = lt + 1;
        if (i < x.size() && x[i] == '/') {
            t.closing = true;
            ++i;
        }
        const std::size_t nb = i;
        while (i < x.size() && name_char(x[i])) ++i;
        t.name = x.substr(nb, i - nb);
        for (;;) {
            while (i < x.size() && std::isspace(static_cast<unsigned char>(x[i]))) ++i;
            if (i >= x.size()) return false;
            if (x[i] == '>') {
                pos = i + 1;
                return true;
            }
            if (x[i] == '/' && i + 1 < x.size() && x[i + 1] == '>') {
                t.empty = true;
                pos = i + 2;
                return true;
            }
            const std::size_t ab = i;
            while (i < x.size() && name_char(x[i])) ++i;
            const std::string_view key = x.substr(ab, i - ab);
            while (i < x.size() && std::isspace(static_cast<unsigned char>(x[i]))) ++i;
            if (key.empty() || i >= x.size() || x[i] != '=') {
                // Not an attribute: skip the byte so that the scan goes on.
                if (i < x.size() && key.empty()) ++i;
                continue;
            }
            ++i;
            while (i < x.size() && std::isspace(static_cast<unsigned char>(x[i]))) ++i;
            if (i >= x.size() || (x[i] != '"' && x[i] != '\'')) continue;
            const char q = x[i++];
            const std::size_t e = x.find(q, i);
            if (e == std::string_view::npos) return false;
            if (t.attrs.size() < 16) t.attrs.emplace_back(key, unescape(x.substr(i, e - i)));
            i = e + 1;
        }
    }
}

float attr_num(const Tag& t, std::string_view key) {
    const std::string* v = t.find(key);
    if (v == nullptr || v->empty()) return kMiss;
    char* end = nullptr;
    const float f = std::strtof(v->c_str(), &end);
    if (end == v->c_str() || !std::isfinite(f) || std::fabs(f) > 1.0e7f) return kMiss;
    return f;
}

void attr(std::string& out, const char* key, const char* fmt, float v) {
    if (missing(v) || !std::isfinite(v)) return;
    out += ' ';
    out += key;
    out += "=\"";
    out += format(fmt, v);
    out += '"';
}

void level_line(std::string& out, const char* type, const UPA_level& l, const char* pfmt, bool wind) {
    out += "<level";
    if (type) out += format(" type=\"%s\"", type);
    if (!wind) attr(out, "pres.mb", pfmt, l.p);
    attr(out, "hght.m", "%.0f", wind ? (missing(l.h) ? kMiss : l.h * kFootToM) : l.h);
    if (!wind) {
        attr(out, "temp.C", "%.1f", l.t);
        attr(out, "dewp.C", "%.1f", l.td);
    }
    attr(out, "wdir.deg", "%.0f", l.dir);
    attr(out, "wspd.knt", "%.0f", l.spd);
    out += "/>\n";
}

// Reads the whole file and finds its stations (see xml_open_read).
int load(UpaFile& f) {
    std::string& x = f.xml;
    x.clear();
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.fp())) > 0) {
        if (x.size() + n > kMaxXml) {
            MESS_print(zor::kind::kWarn, "UPA_open: XML file larger than %zu bytes\n", kMaxXml);
            return -1;
        }
        x.append(buf, n);
    }
    f.obs.clear();
    std::size_t pos = 0, start = 0;
    Tag t;
    bool root = false;
    while (next_tag(x, pos, t, &start)) {
        if (t.closing) continue;
        if (!root && t.name == "zorupa") {
            root = true;
            if (const std::string* d = t.find("date")) f.label = *d;
        } else if (t.name == "obs") {
            f.obs.push_back(start);
        }
    }
    f.data_start = 0;
    return 0;
}

}  // namespace

int xml_open_read(UpaFile& f) {
    // The text and the offsets of its stations grow with what the stream
    // gives (up to kMaxXml bytes, a pipe that never ends included): memory
    // that runs out first ends the open like a file too large.
    try {
        return load(f);
    } catch (const std::bad_alloc&) {
        std::string().swap(f.xml);
        std::vector<std::size_t>().swap(f.obs);
        MESS_print(zor::kind::kWarn, "UPA_open: No memory for the XML file\n");
        return -1;
    }
}

int xml_putinfo(UpaFile& f, const UPA_info& info) {
    if (f.header_done) return 0;
    const std::string head =
        format("<zorupa date=\"%s\">\n", escape(std::string_view(info.datim, strnlen(info.datim, sizeof info.datim))).c_str());
    if (std::fwrite(head.data(), 1, head.size(), f.fp()) != head.size()) return -1;
    f.header_done = true;
    return 0;
}

int xml_close(UpaFile& f) {
    if (!f.header_done) {
        UPA_info none;
        std::memset(&none, 0, sizeof none);
        xml_putinfo(f, none);
    }
    return std::fputs("</zorupa>\n", f.fp()) < 0 ? -1 : 0;
}

int xml_write(UpaFile& f, const UPA_report& r) {
    std::string out;
    out.reserve(8192);
    out += "<obs";
    // The station's attributes are always there, -9999 when not known.
    out += format(" wmo=\"%5.5d\"", r.wmo);
    out += format(" id=\"%s\"", escape(std::string_view(r.id, strnlen(r.id, sizeof r.id))).c_str());
    out += format(" lat=\"%.2f\" lon=\"%.2f\"", missing(r.lat) ? kMiss : r.lat, missing(r.lon) ? kMiss : r.lon);
    out += ">\n<mand_level>\n";
    for (int i = 0; i < UPA_MAX_MAN; ++i) {
        if (!man_used(r, i)) continue;
        const char* type = i == 0 ? "sfc" : i == kTropSlot ? "trop" : i == kMaxWindSlot ? "mwnd" : nullptr;
        level_line(out, type, r.man[i], "%.0f", false);
    }
    out += "</mand_level>\n<sig_level>\n";
    for (int i = 0; i < r.numsig; ++i) level_line(out, nullptr, r.sig[i], "%.1f", false);
    out += "</sig_level>\n<wnd_level>\n";
    for (int i = 0; i < r.numwnd; ++i) level_line(out, nullptr, r.wnd[i], "%.0f", true);
    out += "</wnd_level>\n</obs>\n";
    return std::fwrite(out.data(), 1, out.size(), f.fp()) == out.size() ? 0 : -1;
}

int xml_read(UpaFile& f, UPA_report& r, int rep_type, int station) {
    if (station < 0 || static_cast<std::size_t>(station) >= f.obs.size()) return -1;
    const std::string_view x = f.xml;
    std::size_t pos = f.obs[station];
    Tag t;
    if (!next_tag(x, pos, t) || t.name != "obs") return -1;
    if (const std::string* w = t.find("wmo")) {
        const long v = std::strtol(w->c_str(), nullptr, 10);
        r.wmo = v > -1000000000L && v < 1000000000L ? static_cast<int>(v) : -9999;
    }
    if (const std::string* id = t.find("id")) set_id(r, *id);
    r.lat = attr_num(t, "lat");
    r.lon = attr_num(t, "lon");
    bool closed = t.empty;
    enum { kNone, kMand, kSigs, kWinds } section = kNone;
    while (!closed && next_tag(x, pos, t)) {
        if (t.closing) {
            if (t.name == "obs") closed = true;
            else if (t.name == "mand_level" || t.name == "sig_level" || t.name == "wnd_level") section = kNone;
            continue;
        }
        if (t.name == "obs") break;  // the next station began: this one is cut short
        if (t.name == "mand_level") section = t.empty ? kNone : kMand;
        else if (t.name == "sig_level") section = t.empty ? kNone : kSigs;
        else if (t.name == "wnd_level") section = t.empty ? kNone : kWinds;
        if (t.name != "level") continue;
        UPA_level l{attr_num(t, "pres.mb"), attr_num(t, "hght.m"), attr_num(t, "temp.C"),
                    attr_num(t, "dewp.C"), attr_num(t, "wdir.deg"), attr_num(t, "wspd.knt")};
        if (section == kMand) {
            const std::string* type = t.find("type");
            int slot = slot_of(l.p);
            if (type && *type == "sfc") slot = 0;
            else if (type && *type == "trop") slot = kTropSlot;
            else if (type && *type == "mwnd") slot = kMaxWindSlot;
            else if (slot == 0) continue;  // not a standard level: no slot for it
            r.man[slot] = l;
            if (slot < kTropSlot && slot >= r.numman) r.numman = slot + 1;
        } else if (section == kSigs && r.numsig < UPA_MAX_SIG) {
            r.sig[r.numsig++] = UPA_level{l.p, kMiss, l.t, l.td, kMiss, kMiss};
        } else if (section == kWinds && r.numwnd < UPA_MAX_WND) {
            const float h = missing(l.h) ? kMiss : l.h / kFootToM;
            r.wnd[r.numwnd++] = UPA_level{kMiss, h, kMiss, kMiss, l.dir, l.spd};
        }
    }
    if (!closed) return refuse_cut("XML", station);
    r.elev = r.man[0].h;
    keep_only(r, rep_type);
    return 0;
}

}  // namespace zor::upa
