// Keyed tables: fixed-size records found by up to four text keys. Each key has
// its own hash table with separate chaining; the record data is stored once and
// shared by all its keys; the first key's entries also chain the entry order.
// The table owns every key copy, chained entry, bucket array and data block.
#include "zor.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kHashModulus = 35177;

bool has_buckets(const TAB_table* tab) {
    if (tab == nullptr || tab->tab_size <= 0 || tab->numkey < 1 || tab->numkey > TAB_MAX_KEYS) return false;
    for (int k = 0; k < tab->numkey; ++k)
        if (tab->table[k] == nullptr) return false;
    return true;
}

unsigned bucket_of(const TAB_table* tab, const char* key) {
    unsigned h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p)
        h = (h * 257u + *p) % kHashModulus;
    return h % static_cast<unsigned>(tab->tab_size);
}

char* dup_text(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    char* d = static_cast<char*>(std::malloc(n));
    if (d) std::memcpy(d, s, n);
    return d;
}

// The free slot of key k's chain for key, allocating one at the end of the
// chain when every entry holds a key. Null when out of memory.
TAB_entry* free_slot(TAB_table* tab, int k, const char* key) {
    TAB_entry* e = &tab->table[k][bucket_of(tab, key)];
    while (e->key != nullptr) {
        if (e->link == nullptr) {
            auto* added = static_cast<TAB_entry*>(std::calloc(1, sizeof(TAB_entry)));
            if (added == nullptr) return nullptr;
            e->link = added;
        }
        e = e->link;
    }
    return e;
}

// First entry of key k's chain holding exactly key, or null.
TAB_entry* find_first(TAB_table* tab, int keynum, const char* key) {
    if (!has_buckets(tab) || key == nullptr || keynum < 1 || keynum > tab->numkey) return nullptr;
    for (TAB_entry* e = &tab->table[keynum - 1][bucket_of(tab, key)]; e && e->key; e = e->link)
        if (std::strcmp(e->key, key) == 0) return e;
    return nullptr;
}

}  // namespace

extern "C" {

int TAB_key(TAB_table* tab, const char* key) {
    if (tab == nullptr || tab->tab_size <= 0 || key == nullptr) return 0;
    return static_cast<int>(bucket_of(tab, key));
}

int TAB_init(TAB_table* tab) {
    if (tab == nullptr) return -1;
    tab->data_ptr = nullptr;
    tab->head_ptr = nullptr;
    tab->last_ptr = nullptr;
    tab->num_entry = 0;
    return 0;
}

int TAB_create(TAB_table* tab, int size, int data_size, int numkey) {
    if (tab == nullptr) return -1;
    TAB_init(tab);
    for (auto& t : tab->table) t = nullptr;
    tab->tab_size = 0;
    tab->data_size = data_size;
    tab->numkey = numkey;
    if (size < 1 || data_size < 0 || numkey < 1 || numkey > TAB_MAX_KEYS) return -1;
    for (int k = 0; k < numkey; ++k) {
        tab->table[k] = static_cast<TAB_entry*>(std::calloc(static_cast<std::size_t>(size), sizeof(TAB_entry)));
        if (tab->table[k] == nullptr) {
            for (int j = 0; j < k; ++j) {
                std::free(tab->table[j]);
                tab->table[j] = nullptr;
            }
            return -1;
        }
    }
    tab->tab_size = size;
    return 0;
}

int TAB_enter(TAB_table* tab, const void* data, ...) {
    if (!has_buckets(tab) || data == nullptr) return -1;
    const char* keys[TAB_MAX_KEYS] = {};
    va_list ap;
    va_start(ap, data);
    for (int k = 0; k < tab->numkey; ++k) keys[k] = va_arg(ap, const char*);
    va_end(ap);
    for (int k = 0; k < tab->numkey; ++k)
        if (keys[k] == nullptr) return -1;

    // Take every resource first so that a failure leaves the table unchanged.
    TAB_entry* slots[TAB_MAX_KEYS] = {};
    char* copies[TAB_MAX_KEYS] = {};
    void* block = std::malloc(tab->data_size > 0 ? static_cast<std::size_t>(tab->data_size) : 1);
    bool ok = block != nullptr;
    for (int k = 0; ok && k < tab->numkey; ++k) {
        copies[k] = dup_text(keys[k]);
        slots[k] = free_slot(tab, k, keys[k]);
        // A slot found for an earlier key of the same chain must not be reused:
        // keys of different numbers live in different arrays, so no clash.
        ok = copies[k] != nullptr && slots[k] != nullptr;
    }
    if (!ok) {
        for (auto* c : copies) std::free(c);
        std::free(block);
        return -1;  // any entry allocated at a chain's end stays free for later
    }
    if (tab->data_size > 0) std::memcpy(block, data, static_cast<std::size_t>(tab->data_size));
    for (int k = 0; k < tab->numkey; ++k) {
        slots[k]->key = copies[k];
        slots[k]->data = block;
    }
    TAB_entry* first = slots[0];
    first->next = nullptr;
    if (tab->head_ptr == nullptr)
        tab->head_ptr = first;
    else
        tab->last_ptr->next = first;
    tab->last_ptr = first;
    tab->num_entry++;
    return 0;
}

void* TAB_search(TAB_table* tab, int keynum, const char* key) {
    TAB_entry* e = find_first(tab, keynum, key);
    return e ? e->data : nullptr;
}

int TAB_searches(TAB_table* tab, int keynum, const char* key, void** result, int max) {
    if (result == nullptr || max <= 0) return 0;
    int n = 0;
    for (TAB_entry* e = find_first(tab, keynum, key); e && e->key && n < max; e = e->link)
        if (std::strcmp(e->key, key) == 0) result[n++] = e->data;
    return n;
}

int TAB_first(TAB_table* tab) {
    if (tab == nullptr) return -1;
    tab->data_ptr = tab->head_ptr;
    return 0;
}

void* TAB_next(TAB_table* tab) {
    if (!has_buckets(tab) || tab->data_ptr == nullptr) return nullptr;
    void* data = tab->data_ptr->data;
    tab->data_ptr = tab->data_ptr->next;
    return data;
}

int TAB_clear(TAB_table* tab) {
    if (tab == nullptr) return -1;
    const int nkey = tab->numkey < TAB_MAX_KEYS ? tab->numkey : TAB_MAX_KEYS;
    for (int k = 0; k < nkey; ++k) {
        TAB_entry* heads = tab->table[k];
        if (heads == nullptr) continue;
        for (int b = 0; b < tab->tab_size; ++b) {
            TAB_entry* e = &heads[b];
            bool head = true;
            while (e) {
                TAB_entry* following = e->link;
                // Data blocks belong to the first key's entries; free each once.
                if (k == 0 && e->key) std::free(e->data);
                std::free(e->key);
                if (!head) std::free(e);
                head = false;
                e = following;
            }
        }
        std::free(heads);
        tab->table[k] = nullptr;
    }
    tab->data_ptr = nullptr;
    tab->head_ptr = nullptr;
    tab->last_ptr = nullptr;
    return 0;
}

}  // extern "C"
