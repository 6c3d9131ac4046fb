// Numbered text menus. A table serves up to ten menu variants; entry 0 is the
// "back" entry and items run from entry 1 to the first null name. Items are
// numbered on screen in table order among those shown in the variant.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zor.h"
#include "system_priv.h"
#include "zor_internal.h"
#include "entry_priv.h"

namespace {

using zor::kind::kPrint;
// Thirty-six characters wide, the same as a numbered cell with its trailing blank (" %2d: %-30s
// "), so a separator keeps two-column rows aligned.
constexpr const char* kSeparator = " --------------------               ";

// Matches regardless of case, and only when both texts end together: "ex" does not match "exit". A
// null on either side never matches, so entries without an abbreviation or a name are passed over.
bool same_text(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A variant outside 0..MENU_VARIANTS-1 shows nothing, and only a disp value of exactly 1 counts as
// shown.
bool shown(const MENU_item& it, int variant) {
    return variant >= 0 && variant < MENU_VARIANTS && it.disp[variant] == 1;
}

// The entries of a table from entry 0 on (entry 0 is always part of the
// table; the items end at the first null name).
std::vector<const MENU_item*> entries(const MENU_item* items) {
    std::vector<const MENU_item*> out;
    if (!items) return out;
    out.push_back(&items[0]);
    for (int i = 1; items[i].name; ++i) out.push_back(&items[i]);
    return out;
}

// Items shown in the variant, in display order (entry 1 on).
std::vector<const MENU_item*> shown_items(const MENU_item* items, int variant) {
    std::vector<const MENU_item*> out;
    if (!items) return out;
    for (int i = 1; items[i].name; ++i)
        if (shown(items[i], variant)) out.push_back(&items[i]);
    return out;
}

bool is_separator(const MENU_item* it) { return it->name && it->name[0] == '-'; }
const char* name_of(const MENU_item* it) { return it->name ? it->name : ""; }

void print_cell(int number, const MENU_item* it, bool line_end) {
    if (is_separator(it)) {
        MESS_print(kPrint, "%s%s", kSeparator, line_end ? "\n" : "");
        return;
    }
    MESS_print(kPrint, line_end ? " %2d: %-30s\n" : " %2d: %-30s ", number, name_of(it));
}

// An answer made of digits, with an optional leading minus sign.
bool read_number(const char* s, long& value) {
    // "-" alone and the empty string are rejected. "0012" reads as 12.
    const char* p = s;
    if (*p == '-') ++p;
    if (!*p) return false;
    for (const char* q = p; *q; ++q)
        if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
    // Ten or more digits become ±1000000000, which lies outside every menu's range and so ends up
    // as -9999.
    if (std::strlen(p) > 9) {  // far beyond any menu: never overflows
        value = s[0] == '-' ? -1000000000L : 1000000000L;
        return true;
    }
    value = std::strtol(s, nullptr, 10);
    return true;
}

// Replaces the typed text in answer with the item's abbreviation, cut to MENU_ANSWER_LEN. Returns
// the item's index field, not its position on screen.
int choose(const MENU_item* it, char* answer) {
    zor::detail::copy_bounded(answer, MENU_ANSWER_LEN, zor::detail::view(it->abbr));
    return it->index;
}

}  // namespace

extern "C" {

int MENU_print(const char* title, const MENU_item* items, int variant, int flags) {
    const auto list = shown_items(items, variant);
    const int count = static_cast<int>(list.size());
    MESS_print(kPrint, "%s\n", title ? title : "");
    // With 13 items there are 7 rows. Row r pairs item r+1 with item r+8, and the last row (right
    // = 13) ends after its left cell.
    const bool two_columns = count >= 13;
    if (!two_columns) {
        for (int i = 0; i < count; ++i) print_cell(i + 1, list[i], true);
    } else {
        const int rows = (count + 1) / 2;
        for (int r = 0; r < rows; ++r) {
            const int right = r + rows;
            print_cell(r + 1, list[r], false);
            if (right < count) print_cell(right + 1, list[right], true);
            else MESS_print(kPrint, "\n");
        }
    }
    if (flags & MENU_HELP) MESS_print(kPrint, " 99: Help                          \n");
    const char* back = items ? name_of(&items[0]) : "";
    if ((flags & MENU_EXIT) && (flags & MENU_BACK)) {
        // In two columns the back entry and "-1: Exit program" share a line; in one column each
        // gets its own.
        MESS_print(kPrint, two_columns ? "  0: %-30s " : "  0: %-30s\n", back);
        MESS_print(kPrint, " -1: Exit program                  \n");
    } else if (flags & MENU_EXIT) {
        MESS_print(kPrint, "  0: Exit program                  \n");
    } else if (flags & MENU_BACK) {
        MESS_print(kPrint, "  0: %-30s\n", back);
    }
    MESS_print(kPrint, "\n");
    // Always reports success, even for a null table.
    return 1;
}

int MENU_process(const char* title, const MENU_item* items, int variant, const char* prompt,
                 char* answer, int flags) {
    char own[MENU_ANSWER_LEN] = "";
    // Without a caller buffer the result text goes to a local array and is dropped on return.
    if (!answer) answer = own;
    MENU_print(title, items, variant, flags);
    const auto list = shown_items(items, variant);
    const long count = static_cast<long>(list.size());
    // The lowest acceptable number is -1 when Exit is offered, 0 when only Back is offered, and 1
    // otherwise.
    const long lowest = (flags & MENU_EXIT) ? -1 : (flags & MENU_BACK) ? 0 : 1;
    const bool both = (flags & MENU_EXIT) && (flags & MENU_BACK);

    char typed[MENU_ANSWER_LEN];
    // A menu that offers "Exit program" takes "exit" as that item; elsewhere
    // the prompt's own escape ends the program.
    std::optional<zor::system_priv::ExitAsAnswer> exit_is_item;
    if (flags & MENU_EXIT) exit_is_item.emplace();
    for (;;) {
        if (!ZOR_promptl(prompt ? prompt : "", typed)) {
            // End of input: nothing more can be chosen; leave as from "back".
            answer[0] = '\0';
            return 0;
        }
        // "?" prints the abbreviations of the back entry and then of every shown item,
        // comma-separated, and asks again.
        if (std::strcmp(typed, "?") == 0) {
            std::string line;
            if (items) line = items[0].abbr ? items[0].abbr : "";
            for (const MENU_item* it : list) {
                line += ",";
                line += it->abbr ? it->abbr : "";
            }
            MESS_print(kPrint, "%s\n\n", line.c_str());
            continue;
        }
        break;
    }
    // The answer holds the typed text even when nothing matches (-9999); a successful choice
    // overwrites it with the abbreviation.
    zor::detail::copy_bounded(answer, MENU_ANSWER_LEN, typed);

    // The full on-screen texts must match case exactly; the short words "exit" and "main" match in
    // any case.
    const bool exit_word = std::strcmp(typed, "Exit program") == 0 || same_text(typed, "exit");
    const bool main_word =
        std::strcmp(typed, "Return to main menu") == 0 || same_text(typed, "main");
    // With both flags, the exit word returns -1 and the main word returns 0. With one flag only
    // that flag's word returns 0, and any other word goes on to number and name matching.
    if (both) {
        if (exit_word) return -1;
        if (main_word) return 0;
    } else if (flags & MENU_EXIT) {
        if (exit_word) return 0;
    } else if (flags & MENU_BACK) {
        if (main_word) return 0;
    }

    long number = 0;
    if (read_number(typed, number)) {
        // Example: five shown items with MENU_BACK alone gives lowest 0. "6" returns -9999, "0"
        // returns 0, and "3" returns the index of the third shown item.
        if (number < lowest || number > count) return -9999;
        if (number > 0) return choose(list[number - 1], answer);
        return static_cast<int>(number);
    }

    // Names and abbreviations are also matched against entry 0, the back entry, which is never
    // counted among the shown items.
    std::vector<const MENU_item*> candidates;
    if (items) candidates.push_back(&items[0]);
    candidates.insert(candidates.end(), list.begin(), list.end());
    for (const MENU_item* it : candidates) {
        if (same_text(typed, it->abbr) || same_text(typed, it->name)) return choose(it, answer);
    }
    return -9999;
}

// Searches every entry, whether shown or not, in table order, and returns the first match's index.
int MENU_search(const char* text, const MENU_item* items) {
    if (!text) return -9999;
    for (const MENU_item* it : entries(items))
        if (same_text(text, it->abbr) || same_text(text, it->name)) return it->index;
    return -9999;
}

// Returns null when the table is null or no entry carries that index.
const char* MENU_get_abbr(int index, const MENU_item* items) {
    for (const MENU_item* it : entries(items))
        if (it->index == index) return it->abbr;
    return nullptr;
}

// Entry 0 is checked too, so the back entry counts if its disp marks it as shown in the variant.
int MENU_check(int index, const MENU_item* items, int variant) {
    for (const MENU_item* it : entries(items))
        if (it->index == index && shown(*it, variant)) return 1;
    return 0;
}

}  // extern "C"
