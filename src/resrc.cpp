// The resource store, the option table and the command-line grammar, and the
// decoding of every source into the store. Sources are read in rising
// precedence: the search list in its order (defaults files and loop windows),
// then the environment, then the command line; a later value replaces an
// earlier one. The store lives for the whole run; its texts are owned here.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include "def_read_priv.h"
#include "mess_priv.h"
#include "resrc_priv.h"
#include "system_priv.h"
#include "zor_internal.h"
#include "zorresrc.h"
#include "entry_priv.h"

namespace {

using zor::detail::iequal;
using zor::detail::istarts;

using zor::detail::copy_bounded;

constexpr const char* kDefaultSearchList = ".:/home/zor/etc:/usr/local/zor/etc";
constexpr std::size_t kOptionNameMax = 49;  // characters of an option name
constexpr std::size_t kPatternMax = 49;     // characters of a defaults-file pattern
constexpr std::size_t kValueMax = 199;      // characters of a value read from a file
constexpr std::size_t kMessageMax = 199;    // characters of a text sent to a window
constexpr unsigned kDecodeAlarm = 100;      // seconds to wait for one queried resource
// Free resources one defaults file may add to the store, by count and by
// bytes of name and value: past them the file's other lines are still
// read for the described resources, but no more free ones are kept.
constexpr long kMaxFreePerFile = 100000;
constexpr long long kMaxFreeBytesPerFile = 8LL * 1024 * 1024;
// Defaults files from this size on may fill the store from the bulk room.
constexpr long long kBulkFileBytes = 128 * 1024;

// Buffers handed to the defaults-file reader: at least what it may write.
constexpr std::size_t kPatternBuf =
    (kPatternMax + 1 > DEF_PATTERN_LEN + 1) ? kPatternMax + 1 : DEF_PATTERN_LEN + 1;
constexpr std::size_t kValueBuf =
    (kValueMax + 1 > DEF_VALUE_LEN + 1) ? kValueMax + 1 : DEF_VALUE_LEN + 1;

// One row of the option table: what a key means to every command.
struct OptionRow {
    res_type key;
    const char* def;
    const char* env;
    const char* cmd;
    DEF_convert cvt;
};

const OptionRow kOptions[] = {
    {RES_help, "help", "zorhelp", "h", CV_help},
    {RES_batch, "batch", "zorbatch", "ba", CV_batch},
    {RES_message, "message", "zormess", "me", CV_mess},
    {RES_ingestor, "ingestor", "zoringestor", "di", CV_ingestor},
    {RES_name_conv, "name_conv", "zornameconv", "nc", CV_name},
    {RES_in_files, "in_file", "zorinfile", "if", CV_string},
    {RES_in_file, "in_file", "zorinfile", "if", CV_string},
    {RES_out_file, "out_file", "zoroutfile", "of", CV_string},
    {RES_input, "input", "zorin", "in", CV_string},
    {RES_inputg, "input", "zorin", "inp", CV_string},
    {RES_output, "output", "zorout", "ou", CV_string},
    {RES_file_path, "file_path", "zorfile", "fp", CV_path},
    {RES_data_path, "data_path", "zordata", "dp", CV_path},
    {RES_con_path, "con_path", "zorcon", "cp", CV_path},
    {RES_raw_path, "raw_path", "zorraw", "rp", CV_path},
    {RES_grid_path, "grid_path", "zorgrid", "gp", CV_path},
    {RES_watch_path, "watch_path", "zorwatch", "wp", CV_path},
    {RES_image_path, "image_path", "zorimage", "ip", CV_string},
    {RES_text_path, "text_path", "zortext", "tp", CV_path},
    {RES_model_path, "model_path", "zormpath", "mp", CV_path},
    {RES_sat_path, "sat_path", "zorsat", "sp", CV_path},
    {RES_map_file, "map_file", "zormap", "mf", CV_string},
    {RES_bull_file, "bull_file", "zorbullfile", "bf", CV_string},
    {RES_log_file, "log_file", "zorlog", "lf", CV_string},
    {RES_city_file, "city_file", "zorcity", "cf", CV_string},
    {RES_file_param, "file_param", "zorfileparam", "pf", CV_file_param},
    {RES_current, "current", "zorcurrent", "cu", CV_current},
    {RES_hour, "hour", "zorhour", "ho", CV_hour},
    {RES_num_hour, "num_hour", "zornumhour", "nh", CV_string},
    {RES_decode_hour, "decode_hour", "zordecode", "dh", CV_string},
    {RES_model, "model", "zormodel", "mo", CV_string},
    {RES_grid_type, "grid_type", "zorgridtype", "gt", CV_int},
    {RES_grid_num, "grid_num", "zorgridnum", "gn", CV_string},
    {RES_identifier, "identifier", "zorident", "id", CV_string},
    {RES_product, "product", "zorproduct", "ph", CV_string},
    {RES_forecast, "forecast", "zorforecast", "fc", CV_string},
    {RES_state, "state", "zorstate", "st", CV_string},
    {RES_plot_domain, "plot_domain", "zordomain", "pd", CV_domain},
    {RES_grid_domain, "grid_domain", "zorgrddomain", "gd", CV_domain},
    {RES_region, "region", "zorregion", "re", CV_region},
    {RES_time, "time", "zortime", "ft", CV_string},
    {RES_level, "level", "zorlevel", "le", CV_string},
    {RES_variable, "variable", "zorvar", "va", CV_string},
    {RES_stat_prior, "stat_prior", "zorprior", "pr", CV_int},
    {RES_object_param, "object_param", "zorobject", "oa", CV_string},
    {RES_con_interval, "con_interval", "zorconint", "in", CV_float},
    {RES_plot_type, "plot_type", "zorplot", "pl", CV_plot_type},
    {RES_draw, "draw", "zordraw", "dr", CV_draw},
    {RES_parameter, "parameter", "zorparam", "pa", CV_string},
    {RES_table, "table", "zortable", "ta", CV_bool},
    {RES_plot_scale, "plot_scale", "zorscale", "sc", CV_float},
    {RES_con_base, "con_base", "zorconbase", "cb", CV_float},
    {RES_plot_format, "plot_format", "zorformat", "fm", CV_string},
    {RES_plot_param, "plot_param", "zorpltparam", "pp", CV_string},
    {RES_label, "label", "zorlabel", "la", CV_string},
    {RES_color_table, "color_table", "zorclrtbl", "ct", CV_string},
    {RES_background, "background", "zorback", "bg", CV_string},
    {RES_color_text, "color_text", "zorclrtext", "cot", CV_string},
    {RES_color_data, "color_data", "zorclrdata", "cod", CV_string},
    {RES_color_map, "color_map", "zorclrmap", "com", CV_string},
    {RES_color_grid, "color_grid", "zorclrgrid", "cogr", CV_string},
    {RES_color_line, "color_line", "zorclrln", "coln", CV_string},
    {RES_color_cmap, "color_cmap", "zorclrcmap", "cocm", CV_string},
    {RES_color_cont, "color_cont", "zorclrcont", "coco", CV_string},
    {RES_color_label, "color_label", "zorclrlab", "cola", CV_string},
    {RES_color_clabel, "color_clabel", "zorclrclab", "cocl", CV_string},
    {RES_color_front, "color_front", "zorclrfront", "cofr", CV_string},
    {RES_color_watch, "color_watch", "zorclrwatch", "cowa", CV_string},
    {RES_color_fill, "color_fill", "zorclrfill", "cof", CV_string},
    {RES_color_wind, "color_wind", "zorclrwind", "cowd", CV_string},
    {RES_color_cloud, "color_cloud", "zorclrcld", "cocd", CV_string},
    {RES_color_wx, "color_wx", "zorclrwx", "cowx", CV_string},
    {RES_color_pop, "color_pop", "zorclrpop", "copp", CV_string},
    {RES_color_sound, "color_sound", "zorclrsnd", "cosd", CV_string},
    {RES_color_therm, "color_therm", "zorclrtherm", "coth", CV_string},
    {RES_color_thrmtxt, "color_thrmtxt", "zorclrthtxt", "cott", CV_string},
    {RES_color_hodo, "color_hodo", "zorclrhodo", "coh", CV_string},
    {RES_color_hodtxt, "color_hodtxt", "zorclrhdtxt", "coht", CV_string},
    {RES_font_list, "font_list", "zorfontlist", "fl", CV_string},
    {RES_window_num, "window_num", "zorwindownum", "wn", CV_int},
    {RES_device, "device", "zordevice", "de", CV_device},
    {RES_title, "title", "zortitle", "ti", CV_string},
    {RES_geometry, "geometry", "zorgeometry", "ge", CV_string},
    {RES_icon, "icon", "zoricon", "ic", CV_bool},
    {RES_command, "command", "zorcommand", RES_POS_LIST, CV_strings},
    {RES_commands, "command", "zorcommand", "cd", CV_string},
    {RES_filename, "filename", "zorfilename", RES_POS_FIRST, CV_strcpy},
    {RES_filenames, "filename", "zorfilename", RES_POS_LIST, CV_strings},
    {RES_values, "value", "zorvalue", RES_POS_LIST, CV_strings},
};

// The link to a loop window taken from the search list.
struct Link {
    bool active = false;  // the last "#" entry reached a window
    int qid = -1;         // queue identifier from MQ_open
    int conn = -1;        // connection number from MQ_connect
};

// A node of the store by number: kRootRef for the root, kFirstRef + n for
// the n-th node taken from the pool.
using NodeRef = std::uint32_t;
constexpr NodeRef kRootRef = 1;
constexpr NodeRef kFirstRef = 2;

// Room for the blocks of a large store (a long defaults file of free
// resources): 2 MB regions aligned so that the kernel may back each with
// one huge page, one fault where small pages cost five hundred. A huge page
// costs as much as some eighty small ones, so a region is made only while a
// large file is read (want); once made, a pool that has outgrown a few
// ordinary blocks goes on taking from it. Freed only with the store.
class BulkRoom {
public:
    void want(bool on) { wanted_ = on; }
    bool wanted() const { return wanted_; }
    // n bytes (at most a region), 16-byte aligned; null when the room is
    // not wanted or cannot be had.
    void* take(std::size_t n) {
        n = (n + 15) & ~std::size_t(15);
        if (n > kRegion || (!wanted_ && regions_.empty())) return nullptr;
        if (regions_.empty() || used_ + n > kRegion) {
            if (!map_region()) return nullptr;
        }
        void* at = regions_.back() + used_;
        used_ += n;
        return at;
    }
    void clear() {
        for (char* r : regions_) std::free(r);
        regions_.clear();
        used_ = 0;
        wanted_ = false;
    }

private:
    static constexpr std::size_t kRegion = std::size_t(2) << 20;
    bool map_region() {
        // From the heap (aligned), so that what the nodes point to is seen
        // as reachable by leak checkers.
        auto* region = static_cast<char*>(std::aligned_alloc(kRegion, kRegion));
        if (region == nullptr) return false;
#ifdef MADV_HUGEPAGE
        ::madvise(region, kRegion, MADV_HUGEPAGE);
#endif
        try {
            regions_.push_back(region);
        } catch (...) {
            std::free(region);
            return false;
        }
        used_ = 0;
        return true;
    }
    std::vector<char*> regions_;
    std::size_t used_ = 0;  // bytes taken from the newest region
    bool wanted_ = false;
};

// A block for a pool that holds `held` blocks already: its first one from
// malloc, the next from the bulk room while a large file is read, and any
// once the pool has outgrown a few (when the room was made); else, and when
// the room cannot be had, from malloc. *bulk tells which, for the release.
void* take_block(BulkRoom& room, std::size_t held, std::size_t size, bool* bulk) {
    constexpr std::size_t kSmallBlocks = 4;
    void* b = held >= (room.wanted() ? 1 : kSmallBlocks) ? room.take(size) : nullptr;
    *bulk = b != nullptr;
    return b != nullptr ? b : std::malloc(size);
}

// Name -> the node before it, by open addressing (linear probing, at most
// three quarters full: every page of the table costs a fault to touch, so a
// slot holds the node's number, not its address). Nodes are only ever added
// at the end, so a node's predecessor never changes; the names are the
// nodes' own.
class NameIndex {
public:
    explicit NameIndex(BulkRoom& room) : room_(room) {}
    // The hash of the name goes to *hashed, for an add that follows; node
    // gives the node of a number.
    template <class Node>
    res_obj* find(std::string_view name, std::uint32_t* hashed, Node node) const {
        const std::uint32_t h = hash(name);
        if (hashed != nullptr) *hashed = h;
        if (size_ == 0) return nullptr;
        std::size_t i = h & mask();
        for (; slots_[i].pred != 0; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.hash != h) continue;
            res_obj* pred = node(s.pred);
            if (name == pred->next->name) return pred;
        }
        // Not there: an add of the same name that follows takes this slot.
        free_slot_ = i;
        free_hash_ = h;
        return nullptr;
    }
    // The node after pred must be in the list already; h is the hash of its
    // name, as find gave it. May throw bad_alloc.
    void add(NodeRef pred, std::uint32_t h) {
        const Slot slot{pred, h};
        if ((used_ + 1) * 4 > size_ * 3) {
            grow();
            place(slots_, size_, slot);
        } else if (free_slot_ < size_ && free_hash_ == h && slots_[free_slot_].pred == 0) {
            slots_[free_slot_] = slot;
        } else {
            place(slots_, size_, slot);
        }
        free_slot_ = kNoSlot;
        ++used_;
    }
    // Before the bulk room is cleared.
    void clear() {
        release(slots_, bulk_);
        slots_ = nullptr;
        size_ = 0;
        bulk_ = false;
        used_ = 0;
        free_slot_ = kNoSlot;
    }

private:
    struct Slot {
        NodeRef pred = 0;  // 0: empty
        std::uint32_t hash = 0;
    };
    // Eight bytes at a time, each step multiplied and its high half folded
    // into the low one (the slot is taken from the low bits).
    static std::uint32_t hash(std::string_view s) {
        constexpr std::uint64_t kMul = 0xff51afd7ed558ccdULL;
        const char* p = s.data();
        const std::size_t n = s.size();
        std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * kMul;
            h ^= h >> 32;
        }
        if (i < n) {
            std::uint64_t w = 0;
            for (unsigned k = 0; i < n; ++i, k += 8) w |= std::uint64_t(static_cast<unsigned char>(p[i])) << k;
            h = (h ^ w) * kMul;
            h ^= h >> 32;
        }
        h *= kMul;
        return static_cast<std::uint32_t>(h ^ (h >> 29));
    }
    std::size_t mask() const { return size_ - 1; }
    static void place(Slot* slots, std::size_t size, const Slot& s) {
        std::size_t i = s.hash & (size - 1);
        while (slots[i].pred != 0) i = (i + 1) & (size - 1);
        slots[i] = s;
    }
    static void release(Slot* slots, bool bulk) {
        if (!bulk) std::free(slots);
    }
    // May throw bad_alloc.
    void grow() {
        // Four times the room while the table is small (fewer rehashes of a
        // store filled from a long file), twice past that.
        const std::size_t now = size_;
        const std::size_t size = now == 0 ? 64 : now < kQuadrupleBelow ? now * 4 : now * 2;
        if (size > std::numeric_limits<std::size_t>::max() / sizeof(Slot)) throw std::bad_alloc();
        // A large table goes with the large pools; a small one, or when
        // there is no such room, is calloc'ed.
        Slot* bigger = size * sizeof(Slot) >= kBulkBytes ? static_cast<Slot*>(room_.take(size * sizeof(Slot))) : nullptr;
        const bool bulk = bigger != nullptr;
        if (bulk) std::memset(static_cast<void*>(bigger), 0, size * sizeof(Slot));
        if (bigger == nullptr) bigger = static_cast<Slot*>(std::calloc(size, sizeof(Slot)));
        if (bigger == nullptr) throw std::bad_alloc();
        for (std::size_t i = 0; i < now; ++i)
            if (slots_[i].pred != 0) place(bigger, size, slots_[i]);
        release(slots_, bulk_);
        slots_ = bigger;
        size_ = size;
        bulk_ = bulk;
    }
    static constexpr std::size_t kQuadrupleBelow = 65536;
    static constexpr std::size_t kBulkBytes = 32768;  // tables of this size and more: from the bulk room
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    BulkRoom& room_;
    Slot* slots_ = nullptr;  // size_ slots, a power of two, or none
    std::size_t size_ = 0;
    bool bulk_ = false;      // slots_ lies in the bulk room
    std::size_t used_ = 0;
    mutable std::size_t free_slot_ = kNoSlot;  // where the last find that missed ended
    mutable std::uint32_t free_hash_ = 0;      // and the hash it looked for
};

// The store's nodes, taken from blocks (take_block) and numbered in the
// order taken; their names and data are malloc'ed one by one (RES_new replaces
// data). The blocks are freed only with the store: the pool has no
// destructor, so the nodes stay in place (and reachable from the root)
// until the very end.
class NodePool {
public:
    // A fresh node and its number, or null.
    res_obj* take(NodeRef* ref, BulkRoom& room) {
        if (blocks_.empty() || used_ == kBlockNodes) {
            if (blocks_.size() >= kMaxBlocks) return nullptr;
            bool bulk = false;
            auto* b = static_cast<Block*>(take_block(room, blocks_.size(), sizeof(Block), &bulk));
            if (b == nullptr) return nullptr;
            b->bulk = bulk;
            try {
                blocks_.push_back(b);
            } catch (...) {
                if (!bulk) std::free(b);
                return nullptr;
            }
            used_ = 0;
        }
        *ref = static_cast<NodeRef>(kFirstRef + (blocks_.size() - 1) * kBlockNodes + used_);
        return &blocks_.back()->nodes[used_++];
    }
    // The node of a number that take gave.
    res_obj* at(NodeRef ref) const {
        const std::size_t n = ref - kFirstRef;
        return &blocks_[n / kBlockNodes]->nodes[n % kBlockNodes];
    }
    void clear() {
        for (Block* b : blocks_)
            if (!b->bulk) std::free(b);
        blocks_.clear();
        blocks_.shrink_to_fit();
        used_ = 0;
    }

private:
    static constexpr std::size_t kBlockNodes = 256;
    // Numbers stay below 2^32.
    static constexpr std::size_t kMaxBlocks = (0xFFFFFFFFu - kFirstRef) / kBlockNodes;
    struct Block {
        res_obj nodes[kBlockNodes];
        bool bulk;  // taken from the bulk room
    };
    std::vector<Block*> blocks_;
    std::size_t used_ = 0;  // nodes taken from the newest block
};

// The names of the nodes, and the first texts of nodes made in bulk: never
// freed one by one (a node lives for the run), so they are laid one after
// another in large blocks. A text that replaces one of them gets its own
// allocation.
class NamePool {
public:
    explicit NamePool(BulkRoom& room) : room_(room) {}
    char* copy(std::string_view s) {
        char* at = room(s.size() + 1);
        return at != nullptr ? fill(at, s) : nullptr;
    }
    // A name and its text one after the other, each ended by a NUL; the
    // name is at the start.
    char* copy_pair(std::string_view name, std::string_view text) {
        char* at = room(name.size() + 1 + text.size() + 1);
        if (at == nullptr) return nullptr;
        fill(at, name);
        fill(at + name.size() + 1, text);
        return at;
    }
    // True when p lies in one of the blocks.
    bool owns(const char* p) const {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        for (const Block& b : blocks_) {
            const auto start = reinterpret_cast<std::uintptr_t>(b.at);
            if (at >= start && at < start + b.size) return true;
        }
        return false;
    }
    void clear() {
        for (const Block& b : blocks_)
            if (!b.bulk) std::free(b.at);
        blocks_.clear();
        block_ = nullptr;
        used_ = 0;
        blocks_made_ = 0;
    }

private:
    static constexpr std::size_t kBlock = 16384;
    struct Block {
        char* at;
        std::size_t size;
        bool bulk;  // taken from the bulk room
    };
    // Where `need` bytes go: the current block, a new one, or (for a long
    // text) an allocation of its own.
    char* room(std::size_t need) {
        if (need > kBlock / 4) {
            char* own = static_cast<char*>(std::malloc(need));
            return own != nullptr && keep(Block{own, need, false}) ? own : nullptr;
        }
        if (block_ == nullptr || used_ + need > kBlock) {
            bool bulk = false;
            char* b = static_cast<char*>(take_block(room_, blocks_made_, kBlock, &bulk));
            if (b == nullptr || !keep(Block{b, kBlock, bulk})) return nullptr;
            ++blocks_made_;
            block_ = b;
            used_ = 0;
        }
        char* at = block_ + used_;
        used_ += need;
        return at;
    }
    // Kept out of line: inlined, the copy of a text known to be short
    // becomes a "rep movs", whose start-up costs more than the short copy.
    [[gnu::noinline]] static char* fill(char* at, std::string_view s) {
        if (!s.empty()) std::memcpy(at, s.data(), s.size());
        at[s.size()] = '\0';
        return at;
    }
    bool keep(const Block& b) {
        try {
            blocks_.push_back(b);
            return true;
        } catch (...) {
            if (!b.bulk) std::free(b.at);
            return false;
        }
    }
    BulkRoom& room_;
    std::vector<Block> blocks_;
    std::size_t blocks_made_ = 0;  // blocks of kBlock bytes among them
    char* block_ = nullptr;
    std::size_t used_ = 0;
};

struct ResState {
    res_obj root{RES_FREE_INDEX, nullptr, nullptr, CV_none, nullptr};  // head, holds no resource
    res_obj* last = &root;  // newest node
    NodeRef last_ref = kRootRef;  // its number
    res_obj* prev = &root;  // node before the one last searched for
    BulkRoom bulk;  // before the index and pools that take from it
    NameIndex index{bulk};  // name -> the node before it
    NodePool nodes;
    NamePool names{bulk};
    int clargc = 0;                      // command line, kept by reference
    const char* const* clargv = nullptr;
    RES_defobj table[RES_MAX_DEFOBJ]{};  // description table built by RES_init
    bool have_table = false;
    int list_count = 0;                  // search list; the tag list points into it
    char** list_items = nullptr;
    std::optional<std::string> list_text;  // the "default" text the list was built from, when the user's
    bool list_from_file = false;         // the list is one a defaults file left in the store
    std::optional<std::string> user_list;  // the "default" text the user gave to this decoding
    std::vector<std::pair<std::string, std::string>> windows;  // "#N" entries read, and what came of each
    unsigned decode_alarm = kDecodeAlarm;
    Link link;
    long nodes_added = 0;                // nodes ever added to the store
    // Nodes of described resources whose value came from a defaults file or
    // a loop window: such a value never names a command to run.
    std::unordered_set<const res_obj*> from_file;
    // The node RES_append last grew, with the length and room of its text,
    // so that appending many words costs time in proportion to their size.
    struct Appended {
        const res_obj* node = nullptr;
        const char* data = nullptr;
        std::size_t length = 0;
        std::size_t room = 0;
    } appended;
};

[[gnu::always_inline]] inline ResState& state() {
    static ResState s;
    return s;
}

char g_empty[1] = "";

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Position of a description entry: 1..10 for positional entries, 0 for
// keyed ones (and for an entry without option, which nothing reaches).
int entry_position(const RES_defobj& e) {
    const auto v = reinterpret_cast<std::uintptr_t>(e.cmd);
    return v <= RES_POS_MAX ? static_cast<int>(v) : 0;
}

bool entry_is_option(const RES_defobj& e) {
    return reinterpret_cast<std::uintptr_t>(e.cmd) > RES_POS_MAX;
}

bool entry_described(const RES_defobj& e) { return e.def != nullptr && e.def[0] != '\0'; }

int table_length(const RES_defobj* table) {
    int n = 0;
    if (table != nullptr)
        while (table[n].def != nullptr) ++n;
    return n;
}

res_obj* find_node(std::string_view name, std::uint32_t* hashed = nullptr) {
    auto& st = state();
    res_obj* pred = st.index.find(name, hashed, [&st](NodeRef ref) {
        return ref == kRootRef ? &st.root : st.nodes.at(ref);
    });
    if (pred == nullptr) return nullptr;
    st.prev = pred;
    return pred->next;
}

char* copy_text(const char* s) {
    const std::size_t n = std::strlen(s);
    char* c = static_cast<char*>(std::malloc(n + 1));
    if (c != nullptr) std::memcpy(c, s, n + 1);
    return c;
}

// Frees a node's text unless it lies with the names.
void release_text(char* data) {
    if (data != nullptr && !state().names.owns(data)) std::free(data);
}

// Adds a node after the newest, named by name_copy (the store's own copy);
// hashed is the name's hash from find_node.
res_obj* add_node_named(int index, char* name_copy, char* data, DEF_convert cvt, std::uint32_t hashed) {
    auto& st = state();
    NodeRef ref = 0;
    res_obj* node = st.nodes.take(&ref, st.bulk);
    if (node == nullptr) return nullptr;  // the name stays unused in its block
    try {
        *node = res_obj{index, name_copy, data, cvt, nullptr};
        st.last->next = node;
        st.index.add(st.last_ref, hashed);
    } catch (...) {
        st.last->next = nullptr;  // a taken node and its name stay unused in their blocks
        return nullptr;
    }
    st.last = node;
    st.last_ref = ref;
    ++st.nodes_added;
    return node;
}

// Adds a node after the newest; hashed is the name's hash from find_node.
res_obj* add_node(int index, std::string_view name, char* data, DEF_convert cvt, std::uint32_t hashed) {
    char* name_copy = state().names.copy(name);
    if (name_copy == nullptr) return nullptr;
    return add_node_named(index, name_copy, data, cvt, hashed);
}

// A free resource read from a defaults file (neither name nor value holds a
// NUL: one ends the text of a line): a new one takes a node, with its name
// and text together in the pool; one already stored is replaced as RES_new
// replaces it. True when a node was added.
bool add_free(std::string_view name, std::string_view value) {
    auto& st = state();
    std::uint32_t hashed = 0;
    if (find_node(name, &hashed) != nullptr) {
        const long before = st.nodes_added;
        RES_new(RES_FREE_INDEX, std::string(name).c_str(), std::string(value).c_str(), CV_string);
        return st.nodes_added != before;
    }
    char* text = st.names.copy_pair(name, value);
    if (text == nullptr) return false;
    res_obj* node = add_node_named(RES_FREE_INDEX, text, text + name.size() + 1, CV_string, hashed);
    return node != nullptr;
}

// Stores a value read from a defaults file or a loop window, remembering
// where it came from.
void store_from_file(int index, const char* name, const char* value, DEF_convert cvt) {
    if (RES_new(index, name, value, cvt) != 0) return;
    if (res_obj* node = find_node(name)) {
        try {
            state().from_file.insert(node);
        } catch (...) {
        }
    }
}

// ---- command-line grammar ----

// Number of leading dashes of an option word ("-x" or "--x"), 0 otherwise.
int option_dashes(const char* a) {
    if (a[0] != '-') return 0;
    if (is_letter(a[1])) return 1;
    if (a[1] == '-' && is_letter(a[2])) return 2;
    return 0;
}

// The next argument is taken as a value unless it is itself an option ("-"
// or "--" and a letter) or the lone "--", which is always skipped.
bool takes_as_value(const char* a) {
    return a != nullptr && !(a[0] == '-' && is_letter(a[1]));
}

struct OptionWord {
    std::string name;           // up to "=", at most 49 characters
    const char* value;          // text after the first "=", or null
    bool has_equals;
};

OptionWord split_option(const char* a, int dashes) {
    const char* n = a + dashes;
    const char* eq = std::strchr(n, '=');
    std::size_t len = eq ? static_cast<std::size_t>(eq - n) : std::strlen(n);
    if (len > kOptionNameMax) len = kOptionNameMax;
    return OptionWord{std::string(n, len), eq ? eq + 1 : nullptr, eq != nullptr};
}

// Names that act before any file is read, in any case: an abbreviation of
// "name", or anything beginning with "default" or "df".
bool reserved_name(std::string_view name) {
    if (!name.empty() && name.size() <= 4 && iequal(name, std::string_view("name").substr(0, name.size())))
        return true;
    return istarts(name, "default") || istarts(name, "df");
}

constexpr int kUnresolved = -1;
constexpr int kReserved = -2;

// The description entry that an option name selects (first in table order
// at each step), kReserved for the pre-scanned names, kUnresolved otherwise.
int resolve_option(const RES_defobj* table, int n, std::string_view name) {
    auto usable = [&](int i) { return entry_described(table[i]) && entry_is_option(table[i]); };
    for (int i = 0; i < n; ++i)
        if (usable(i) && iequal(table[i].cmd, name)) return i;
    for (int i = 0; i < n; ++i)
        if (usable(i) && iequal(table[i].def, name)) return i;
    if (reserved_name(name)) return kReserved;
    for (int i = 0; i < n; ++i)
        if (usable(i) && istarts(table[i].def, name)) return i;
    return kUnresolved;
}

bool never_takes_next(DEF_convert cvt) { return cvt == CV_bool || cvt == CV_batch || cvt == CV_help; }

// ---- loop window ----

// Sends one text (cut to the message bound) over the link.
void link_send(const Link& link, const char* format, const char* a, const char* b = nullptr) {
    char text[kMessageMax + 1];
    if (b != nullptr)
        std::snprintf(text, sizeof text, format, a, b);
    else
        std::snprintf(text, sizeof text, format, a);
    MQ_put(link.qid, link.conn, "%s", text);
}

// Reads replies until one ends the answer; returns its code.
int link_wait_end(const Link& link) {
    char text[MQ_MSGLEN + 8];
    int code;
    do {
        text[0] = '\0';
        code = MQ_get(link.qid, link.conn, text);
    } while (code == 0);
    return code;
}

// A code-0 reply carries a value unless it is empty or begins with "!" or a
// newline; the value is the text without its final newline.
bool reply_value(char* text, const char*& value) {
    if (text[0] == '\0' || text[0] == '!' || text[0] == '\n') return false;
    const std::size_t n = std::strlen(text);
    if (text[n - 1] == '\n') text[n - 1] = '\0';
    value = text;
    return true;
}

int window_number(const char* s) {
    const long v = std::strtol(s, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Asks the loop window named by a "#N" entry for every described resource,
// and tells it the values it lacks. Leaves the link in force on success.
void read_window(const char* number, const RES_defobj* table, int n) {
    auto& st = state();
    st.link = Link{};
    const int qid = MQ_open(window_number(number));
    if (qid == -1) {
        MESS_print(M_WARN, "ZORloop window: %s not running or no message queue exists\n", number);
        st.windows.emplace_back(number, "not running, or no message queue");
        return;
    }
    const int conn = MQ_connect(qid);
    if (conn == -1) {
        MESS_print(M_WARN, "ZORloop window: %s unable to connect\n", number);
        st.windows.emplace_back(number, "unable to connect");
        return;
    }
    st.windows.emplace_back(number, "answered");
    st.link = Link{true, qid, conn};
    for (int i = 0; i < n; ++i)
        if (entry_described(table[i])) link_send(st.link, "query res %s", table[i].def);

    int sets = 0;
    for (int i = 0; i < n; ++i) {
        if (!entry_described(table[i])) continue;
        // Each resource has this long for its answer. A reply cancels the
        // alarm, but replies without an end never re-arm the time: a window
        // that only says "wait" is given up when it is over.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(st.decode_alarm);
        alarm(st.decode_alarm);
        bool answered = false;
        int code;
        for (;;) {
            char text[MQ_MSGLEN + 8];
            text[0] = '\0';
            code = MQ_get(qid, conn, text);
            if (code != 0) break;
            alarm(0);
            if (std::chrono::steady_clock::now() >= deadline) {
                // Not answering: the alarm's handler ends the program (or,
                // when it returns, the window is given up).
                std::raise(SIGALRM);
                std::signal(SIGALRM, SIG_IGN);
                st.link = Link{};
                return;
            }
            const char* value = nullptr;
            if (reply_value(text, value)) {
                store_from_file(i, table[i].def, value, table[i].cvt);
                answered = true;
            }
        }
        if (!answered) {
            if (const char* have = RES_get(table[i].def)) {
                link_send(st.link, "set res %s %s", table[i].def, have);
                ++sets;
            }
        }
        if (code == MQ_FLAG_NOT_RUNNING) MESS_print(M_WARN, "ZORloop not running!\n");
    }
    std::signal(SIGALRM, SIG_IGN);
    for (int k = 0; k < sets; ++k) link_wait_end(st.link);
}

// ---- defaults files ----

void read_defaults_file(const char* name, const RES_defobj* table, int n) {
    auto& st = state();
    // Only a list the user gave ("default" option or "zordefault") may name
    // streams that are no regular file; the built-in list names files, and a
    // list a defaults file set reads no standard input and runs no command.
    if (st.list_text.has_value() || st.list_from_file)
        zor::detail::def_open_listed(name, !st.list_from_file);
    else
        DEF_open(name);
    // A file this large may fill the store with thousands of nodes.
    st.bulk.want(zor::detail::def_open_size() >= kBulkFileBytes);
    const long nodes_before = st.nodes_added;
    long long free_bytes = 0;
    bool free_full = false;
    // A pattern matches a resource only when both end in the same character
    // (the matching target ends with the resource name, and a pattern ending
    // in "*" matches nothing): most lines pass by the table without a call.
    char last[RES_MAX_DEFOBJ];
    for (int i = 0; i < n && i < RES_MAX_DEFOBJ; ++i)
        last[i] = entry_described(table[i]) ? table[i].def[std::strlen(table[i].def) - 1] : '\0';
    // The last characters of all the described entries, to pass by the
    // table at once when the line's pattern ends in none of them.
    std::array<bool, 256> ends{};
    const bool any_end = n > RES_MAX_DEFOBJ;
    for (int i = 0; i < n && i < RES_MAX_DEFOBJ; ++i) ends[static_cast<unsigned char>(last[i])] = true;
    char value[kValueBuf];
    std::string_view line_pattern, line_value;
    while (zor::detail::def_next(line_pattern, line_value) == 1) {
        // The pattern (at most DEF_PATTERN_LEN characters) ends with a NUL;
        // the value is copied only for a line that is used.
        const char* pattern = line_pattern.data();
        const std::size_t length = line_pattern.size();
        bool have_value = false;
        auto value_text = [&]() -> const char* {
            if (!have_value) {
                const std::size_t k = std::min(line_value.size(), kValueMax);
                std::memcpy(value, line_value.data(), k);
                value[k] = '\0';
                have_value = true;
            }
            return value;
        };
        const char end = length > 0 ? pattern[length - 1] : '\0';
        bool matched = false;
        for (int i = 0; i < n && (any_end || ends[static_cast<unsigned char>(end)]); ++i) {
            if (i < RES_MAX_DEFOBJ && last[i] != end) continue;
            if (!entry_described(table[i]) || !zor::detail::def_cmp(table[i].def, line_pattern)) continue;
            const char* v = value_text();
            MESS_print(zor::kind::kTrace, "RESRC: %s=%s\n", pattern, v);
            store_from_file(i, table[i].def, v, table[i].cvt);
            matched = true;
        }
        std::string_view part;  // the text after the pattern's last "." or "*", which ends it
        if (!matched && !free_full && zor::detail::def_valid(line_pattern, &part)) {
            const std::string_view kept = line_value.substr(0, std::min(line_value.size(), kValueMax));
            if (add_free(part, kept))
                free_bytes += static_cast<long long>(part.size() + kept.size());
            if (st.nodes_added - nodes_before >= kMaxFreePerFile || free_bytes >= kMaxFreeBytesPerFile) {
                free_full = true;
                MESS_print(M_WARN, "RES_decode: too many free resources in %s; %ld kept, the rest ignored\n",
                           zor::detail::printable(name != nullptr && *name ? name : ".zordef").c_str(),
                           st.nodes_added - nodes_before);
            }
        }
    }
    st.bulk.want(false);
    DEF_close();
}

// Builds the search list (kept: tags refer into it) and reads every entry.
void read_search_list(const RES_defobj* table, int n) {
    auto& st = state();
    const char* text = RES_get("default");
    // A "default" the user did not give to this decoding was left in the
    // store by a defaults file that an earlier decoding read.
    st.list_from_file = text != nullptr && (!st.user_list || *st.user_list != text);
    if (text != nullptr && !st.list_from_file)
        st.list_text = std::string(text);
    else
        st.list_text.reset();
    if (text == nullptr) text = kDefaultSearchList;
    int count = 0;
    char** items = nullptr;
    if (text[0] != '\0') parse_string(text, ':', &count, &items);
    DEF_clr_tag();
    free_parsed_array(st.list_count, st.list_items);
    st.list_count = count;
    st.list_items = items;
    if (count == 0) {  // an empty list still reads ".zordef" here
        read_defaults_file("", table, n);
        return;
    }
    for (int k = 0; k < count; ++k) {
        const char* entry = items[k];
        if (entry[0] == '+')
            DEF_tag(entry + 1);
        else if (entry[0] == '#')
            read_window(entry + 1, table, n);
        else
            read_defaults_file(entry, table, n);
    }
}

// Options that must act before any file is read: "-n..." (an abbreviation
// of "name") and "-default..."/"-df...", single dash, exact lower case.
void prescan(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a == nullptr || a[0] != '-' || !is_letter(a[1])) continue;
        OptionWord w = split_option(a, 1);
        const char* value = w.value;
        if (!w.has_equals && i + 1 < argc && takes_as_value(argv[i + 1])) value = argv[i + 1];
        if (value == nullptr) continue;
        const std::string_view name(w.name);
        if (name.size() <= 4 && std::string_view("name").substr(0, name.size()) == name) {
            RES_new(RES_FREE_INDEX, "name", value, CV_string);
            DEF_name(value);
        } else if (name.substr(0, 7) == "default" || name.substr(0, 2) == "df") {
            RES_new(RES_FREE_INDEX, "default", value, CV_string);
            state().user_list = std::string(value);
        }
    }
}

// Second pass over the command line: options and positional arguments.
void read_command_line(int argc, const char* const* argv, const RES_defobj* table, int n) {
    auto& st = state();
    int position = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a == nullptr || std::strcmp(a, "--") == 0) continue;
        const int dashes = option_dashes(a);
        if (dashes == 0) {
            ++position;
            int take = -1;
            for (int k = 0; k < n && take < 0; ++k)
                if (entry_described(table[k]) && entry_position(table[k]) == position) take = k;
            for (int k = 0; k < n && take < 0; ++k)
                if (entry_described(table[k]) && entry_position(table[k]) == RES_POS_MAX) take = k;
            if (take < 0) continue;
            if (entry_position(table[take]) != RES_POS_MAX || position == 1)
                RES_new(take, table[take].def, a, table[take].cvt);
            else
                RES_append(take, table[take].def, a, table[take].cvt);
            continue;
        }
        OptionWord w = split_option(a, dashes);
        const int entry = resolve_option(table, n, w.name);
        const char* value = w.value;
        const bool bool_like = entry >= 0 && never_takes_next(table[entry].cvt);
        if (!w.has_equals && !bool_like && i + 1 < argc && takes_as_value(argv[i + 1]))
            value = argv[++i];
        if (entry == kReserved) continue;
        if (entry == kUnresolved) {
            RES_new(RES_FREE_INDEX, w.name.c_str(), value, CV_string);
            continue;
        }
        RES_new(entry, table[entry].def, value, table[entry].cvt);
        if (st.link.active) {
            link_send(st.link, "set res %s %s", table[entry].def, value ? value : "");
            link_wait_end(st.link);
        }
    }
}

void convert_all(RES_defobj* table, int n) {
    for (res_obj* p = state().root.next; p != nullptr; p = p->next) {
        if (p->index == RES_FREE_INDEX || p->index < 0 || p->index >= n) continue;
        RES_defobj& e = table[p->index];
        if (p->cvt == CV_mess && state().from_file.count(p) != 0) {
            zor::detail::mess_set_str_from_file(p->data);
        } else if (p->cvt == CV_strings && e.out != nullptr) {
            int count = 0;
            char** items = nullptr;
            parse_string(p->data, '\n', &count, &items);
            *static_cast<char***>(e.out) = items;
            if (e.num != nullptr) *e.num = count;
        } else {
            RES_conv_data(p->data, e.out, p->cvt);
        }
    }
}

}  // namespace

namespace zor::res {

void reset_store() {
    auto& st = state();
    res_obj* p = st.root.next;
    while (p != nullptr) {
        res_obj* next = p->next;
        release_text(p->data);
        p = next;
    }
    st.root.next = nullptr;
    st.index.clear();
    st.nodes.clear();
    st.names.clear();
    st.bulk.clear();
    st.last = st.prev = &st.root;
    st.last_ref = kRootRef;
    st.clargc = 0;
    st.clargv = nullptr;
    st.have_table = false;
    st.table[0] = RES_defobj{};
    DEF_clr_tag();
    free_parsed_array(st.list_count, st.list_items);
    st.list_count = 0;
    st.list_items = nullptr;
    st.list_text.reset();
    st.list_from_file = false;
    st.user_list.reset();
    st.windows.clear();
    st.link = Link{};
    st.nodes_added = 0;
    st.from_file.clear();
    st.appended = ResState::Appended{};
}

std::string window_outcome(const char* number) {
    std::string out = "not asked";
    for (const auto& [n, what] : state().windows)
        if (number != nullptr && n == number) out = what;
    return out;
}

bool search_list_is(const char* text) {
    const auto& kept = state().list_text;
    return text != nullptr && kept && *kept == text;
}

void set_decode_alarm(unsigned seconds) { state().decode_alarm = seconds; }

const RES_defobj* init_table() {
    auto& st = state();
    return st.have_table ? st.table : nullptr;
}

}  // namespace zor::res

extern "C" {

int RES_init(int argc, const char* const* argv, const res_type* res_key, const res_type* res_pos) {
    auto& st = state();
    zor::system_priv::guard_std_descriptors();
    FLAG_reset(FLAG_UNSET);
    int n = 0;
    bool dropped = false;
    for (const res_type* list : {res_key, res_pos}) {
        for (const res_type* k = list; k != nullptr && *k != RES_null; ++k) {
            if (n >= RES_MAX_DEFOBJ - 1) {
                dropped = true;
                break;
            }
            RES_enter(&st.table[n++], *k);
        }
    }
    st.table[n] = RES_defobj{};
    st.have_table = true;
    if (dropped)
        MESS_print(M_WARN, "RES_init: more than %d resources; the rest are ignored\n",
                   RES_MAX_DEFOBJ - 1);
    RES_decode(argc > 0 && argv ? argv[0] : nullptr, "Zor", argc, argv, st.table);
    if (const char* tz = std::getenv("zortz")) DATE_set_TZ(tz);
    return 1;
}

int RES_decode(const char* /*progname*/, const char* /*clss*/, int argc, const char* const* argv,
               RES_defobj* def_table) {
    if (argv == nullptr || argc < 0) argc = 0;
    const int n = table_length(def_table);
    RES_setCL(argc, argv);
    DEF_prog();
    auto& st = state();
    st.user_list.reset();
    if (const char* env = std::getenv("zordefault")) {
        RES_new(RES_FREE_INDEX, "default", env, CV_string);
        st.user_list = std::string(env);
    }
    prescan(argc, argv);
    read_search_list(def_table, n);
    for (int i = 0; i < n; ++i) {
        if (!entry_described(def_table[i])) continue;
        char value[kValueBuf];
        value[0] = '\0';
        if (DEF_env(def_table[i].def, def_table[i].env, value) == 1) {
            value[kValueBuf - 1] = '\0';
            RES_new(i, def_table[i].def, value, def_table[i].cvt);
        }
    }
    read_command_line(argc, argv, def_table, n);
    if (st.link.active) {
        link_send(st.link, "%s", "quit");
        link_wait_end(st.link);
        st.link = Link{};
    }
    convert_all(def_table, n);
    return 0;
}

int RES_new(int index, const char* name, const char* data, DEF_convert cvt) {
    if (name == nullptr) return -1;
    auto& st = state();
    const std::string_view key(name);
    std::uint32_t hashed = 0;
    res_obj* node = find_node(key, &hashed);
    if (node == nullptr) {
        // A new node's text is laid out with the names; a failure leaves the
        // copy unused in its block.
        char* copy = nullptr;
        if (data != nullptr && (copy = st.names.copy(data)) == nullptr) return -1;
        return add_node(index, key, copy, cvt, hashed) == nullptr ? -1 : 0;
    }
    char* copy = nullptr;
    if (data != nullptr && (copy = copy_text(data)) == nullptr) return -1;
    release_text(node->data);
    node->data = copy;
    node->cvt = cvt;
    node->index = index;
    st.from_file.erase(node);
    if (st.appended.node == node) st.appended = ResState::Appended{};
    return 0;
}

int RES_append(int index, const char* name, const char* data, DEF_convert cvt) {
    if (name == nullptr) return -1;
    res_obj* node = find_node(name);
    if (node == nullptr) return RES_new(index, name, data, cvt);
    if (data == nullptr) return 0;
    if (node->data == nullptr) {
        char* copy = copy_text(data);
        if (copy == nullptr) return -1;
        node->data = copy;
        return 0;
    }
    // The text's length and room are kept while the same node is appended
    // to, and the room doubles, so that many words cost linear time.
    auto& ap = state().appended;
    if (ap.node != node || ap.data != node->data) {
        const std::size_t len = std::strlen(node->data);
        ap = ResState::Appended{node, node->data, len, len + 1};
    }
    const std::size_t old_len = ap.length;
    const std::size_t add_len = std::strlen(data);
    const std::size_t need = old_len + add_len + 2;
    char* grown = node->data;
    if (need > ap.room) {
        const std::size_t room = std::max(need, ap.room * 2);
        if (state().names.owns(node->data)) {
            // A text laid out with the names moves to its own allocation.
            grown = static_cast<char*>(std::malloc(room));
            if (grown == nullptr) return -1;
            std::memcpy(grown, node->data, old_len + 1);
        } else {
            grown = static_cast<char*>(std::realloc(node->data, room));
            if (grown == nullptr) return -1;
        }
        ap.room = room;
    }
    grown[old_len] = '\n';
    std::memcpy(grown + old_len + 1, data, add_len + 1);
    node->data = grown;
    ap.data = grown;
    ap.length = old_len + 1 + add_len;
    return 0;
}

int RES_put(const char* name, const char* value) { return RES_new(RES_FREE_INDEX, name, value, CV_string); }

char* RES_get(const char* name) {
    if (name == nullptr) return nullptr;
    res_obj* node = find_node(name);
    if (node == nullptr) return nullptr;
    return node->data != nullptr ? node->data : g_empty;
}

int RES_getval(const char* name, void* out, DEF_convert cvt) {
    if (name == nullptr || out == nullptr) return 0;
    res_obj* node = find_node(name);
    if (node == nullptr) return 0;
    return RES_conv_data(node->data, out, cvt);
}

int RES_getvals(const char* name, int* paramc, char*** paramv) {
    int count = 0;
    char** items = nullptr;
    res_obj* node = name ? find_node(name) : nullptr;
    if (node != nullptr) parse_string(node->data, node->cvt == CV_strings ? '\n' : ',', &count, &items);
    if (paramc != nullptr) *paramc = count;
    if (paramv != nullptr)
        *paramv = items;
    else
        free_parsed_array(count, items);
    return count;
}

int RES_list(void) {
    for (res_obj* p = state().root.next; p != nullptr; p = p->next) {
        if (p->data != nullptr)
            MESS_print(M_PRINT & M_SUB_D, "%s: %s\n", p->name, p->data);
        else
            MESS_print(M_PRINT & M_SUB_D, "%s:\n", p->name);
    }
    return 0;
}

int RES_fill_obj(RES_defobj* obj, const char* def, const char* env, const char* cmd, DEF_convert cvt,
                 void* out, int* num) {
    if (obj == nullptr) return 1;
    *obj = RES_defobj{def, env, cmd, cvt, out, num};
    return 1;
}

int RES_enter(RES_defobj* obj, res_type key) {
    for (const auto& row : kOptions) {
        if (row.key == key) return RES_fill_obj(obj, row.def, row.env, row.cmd, row.cvt, nullptr, nullptr);
    }
    std::printf("%d\n", static_cast<int>(key));
    std::fflush(stdout);
    return RES_fill_obj(obj, "", "", nullptr, CV_none, nullptr, nullptr);
}

int RES_setCL(int argc, const char* const* argv) {
    auto& st = state();
    st.clargc = argc;
    st.clargv = argv;
    return 1;
}

char* RES_get_prog(void) {
    auto& st = state();
    if (st.clargv == nullptr || st.clargc < 1) return nullptr;
    return const_cast<char*>(st.clargv[0]);
}

char* RES_get_progname_n(char* prog, size_t size) {
    const char* path = RES_get_prog();
    std::string_view base = zor::detail::view(path);
    const std::size_t slash = base.rfind('/');
    if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
    if (prog == nullptr) {
        char* buf = static_cast<char*>(std::malloc(base.size() + 1));
        if (buf == nullptr) return const_cast<char*>("ZOR");
        copy_bounded(buf, base.size() + 1, base);
        return buf;
    }
    copy_bounded(prog, size, base);
    return prog;
}

char* RES_get_progname(char* prog) { return RES_get_progname_n(prog, RES_PROGNAME_LEN); }

res_obj* RES_get_root(void) { return &state().root; }

}  // extern "C"
