#include "core/schema.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/uuid.hpp"

namespace vorn {

namespace {

bool is_blank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

bool has_control(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// The checks of check_text_field on the node found under `key` (null when it is missing); gives
// back the value, or null when the optional key is missing.
std::string const* text_value(toml::node const* node, char const* key, bool required, bool non_empty, bool no_control) {
    if (node == nullptr) {
        if (required) {
            throw Error("FIELD_REQUIRED", std::string("缺少字段：") + key);
        }
        return nullptr;
    }
    auto const* value = node->as_string();
    if (value == nullptr) {
        throw Error("FIELD_TYPE", std::string("字段必须是文字：") + key);
    }
    std::string const& text = value->get();
    if (non_empty && is_blank(text)) {
        throw Error("FIELD_VALUE", std::string("字段不能为空：") + key);
    }
    if (no_control && has_control(text)) {
        throw Error("FIELD_VALUE", std::string("字段包含控制字符：") + key);
    }
    return &text;
}

std::string const* text_field(toml::table const& table, char const* key, bool required, bool non_empty,
                              bool no_control) {
    return text_value(table.get(key), key, required, non_empty, no_control);
}

// The nodes of a game's known keys, found in one walk over its table.
struct GameNodes {
    toml::node const* name = nullptr;
    toml::node const* file = nullptr;
    toml::node const* sort = nullptr;
    toml::node const* description = nullptr;
    toml::node const* cover = nullptr;
    toml::node const* video = nullptr;
    toml::node const* launch = nullptr;
    toml::node const* id = nullptr;

    GameNodes() = default;
    explicit GameNodes(toml::table const& game) {
        for (auto const& [key, node] : game) {
            std::string_view k = key.str();
            toml::node const** slot = nullptr;
            if (k == "name") {
                slot = &name;
            } else if (k == "file") {
                slot = &file;
            } else if (k == "sort") {
                slot = &sort;
            } else if (k == "description") {
                slot = &description;
            } else if (k == "cover") {
                slot = &cover;
            } else if (k == "video") {
                slot = &video;
            } else if (k == "launch") {
                slot = &launch;
            } else if (k == "id") {
                slot = &id;
            }
            if (slot != nullptr) {
                *slot = &node;
            }
        }
    }
};

// The value of a lower-case UUID's 32 hexadecimal digits: two such texts are equal exactly when
// their values are.
struct Uuid {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

Uuid uuid_value(std::string_view text) {
    Uuid value;
    int digits = 0;
    for (char c : text) {
        if (c == '-') {
            continue;
        }
        auto const nibble = static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        std::uint64_t& half = digits < 16 ? value.high : value.low;
        half = (half << 4) | nibble;
        ++digits;
    }
    return value;
}

// Open addressing with linear probing, sized once for every game, so that checking 100000 games
// for duplicates allocates nothing per game.
template <typename Entry>
class FlatSet {
public:
    explicit FlatSet(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 2) {
            capacity *= 2;
        }
        slots_.resize(capacity);
        mask_ = capacity - 1;
    }

    // Starts fetching the slot where a probe for `hash` begins.
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & mask_]); }

    // Inserts `entry` unless `same` finds an equal one among those with the same hash.
    template <typename Same>
    bool insert(std::uint64_t hash, Entry const& entry, Same const& same) {
        for (std::size_t i = static_cast<std::size_t>(hash) & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot = {hash, entry, true};
                return true;
            }
            if (slot.hash == hash && same(slot.entry)) {
                return false;
            }
        }
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        Entry entry{};
        bool used = false;
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

std::uint64_t id_hash(Uuid const& value) {
    return mix(value.high ^ mix(value.low));
}

// What the duplicate checks need of one game, worked out while the game before it is checked, so
// that the two table slots its checks will probe are already on their way from memory: with
// 100000 games both tables are far larger than the caches, and every probe would wait otherwise.
// Only what cannot fail is done ahead; whatever is missing here is worked out in the game's turn.
struct Ahead {
    GameNodes nodes;
    bool keyed = false; // `key` and `key_hash` are the file's
    std::string key;
    std::uint64_t key_hash = 0;
    bool valued = false; // `id` is the value of a well-formed id
    Uuid id;

    template <typename FileKeys, typename Ids>
    void prepare(toml::table const& game, FileKeys const& file_keys, Ids const& ids) {
        nodes = GameNodes(game);
        keyed = false;
        valued = false;
        try {
            if (auto const* file = nodes.file != nullptr ? nodes.file->as_string() : nullptr) {
                path_key_into(file->get(), key);
                key_hash = std::hash<std::string_view>{}(key);
                keyed = true;
                file_keys.prefetch(key_hash);
            }
        } catch (...) {
            // Made again, with its error, when the game's turn comes.
        }
        if (auto const* text = nodes.id != nullptr ? nodes.id->as_string() : nullptr) {
            if (is_lower_uuid(text->get())) {
                id = uuid_value(text->get());
                valued = true;
                ids.prefetch(id_hash(id));
            }
        }
    }
};

} // namespace

void check_text_field(toml::table const& table, char const* key, bool required, bool non_empty, bool no_control) {
    text_field(table, key, required, non_empty, no_control);
}

void check_game_count(std::size_t count) {
    if (count > game_limit) {
        throw Error("GAME_LIMIT", "游戏条目超过 100000");
    }
}

void validate_config(toml::table const& table) {
    if (toml::node const* version = table.get("format_version")) {
        auto const* number = version->as_integer();
        if (number == nullptr) {
            throw Error("FIELD_TYPE", "format_version 必须是整数");
        }
        if (number->get() != 1) {
            throw Error("FORMAT_UNSUPPORTED", "仅支持 Morvesk v1");
        }
    }
    text_field(table, "platform", true, true, true);
    text_field(table, "sort", false, false, true);
    text_field(table, "launch", false, true, false);

    toml::node const* node = table.get("games");
    if (node == nullptr) {
        throw Error("FIELD_REQUIRED", "缺少 games");
    }
    toml::array const* games = node->as_array();
    if (games == nullptr) {
        throw Error("FIELD_TYPE", "games 必须是游戏数组");
    }
    check_game_count(games->size());

    // Seen file keys, by their hash and the `file` text they came from (a key is made again only
    // when two hashes meet); seen ids, by their value.
    FlatSet<std::string const*> file_keys(games->size());
    FlatSet<Uuid> ids(games->size());
    std::string other_key;
    std::array<Ahead, 2> ahead;
    std::size_t const count = games->size();
    if (count > 0 && (*games)[0].is_table()) {
        ahead[0].prepare(*(*games)[0].as_table(), file_keys, ids);
    }
    for (std::size_t i = 0; i < count; ++i) {
        toml::table const* game = (*games)[i].as_table();
        if (game == nullptr) {
            throw Error("FIELD_TYPE", "游戏条目必须是表");
        }
        Ahead& mine = ahead[i % 2];
        if (i + 1 < count && (*games)[i + 1].is_table()) {
            ahead[(i + 1) % 2].prepare(*(*games)[i + 1].as_table(), file_keys, ids);
        }
        GameNodes const& nodes = mine.nodes;
        text_value(nodes.name, "name", true, true, true);
        std::string const* file = text_value(nodes.file, "file", true, true, false);
        text_value(nodes.sort, "sort", false, false, false);
        text_value(nodes.description, "description", false, false, false);
        std::string const* cover = text_value(nodes.cover, "cover", false, true, false);
        std::string const* video = text_value(nodes.video, "video", false, true, false);
        text_value(nodes.launch, "launch", false, true, false);
        std::string const* id = text_value(nodes.id, "id", false, true, false);

        check_package_path(*file);
        if (cover != nullptr) {
            check_package_path(*cover);
        }
        if (video != nullptr) {
            check_package_path(*video);
        }
        if (!mine.keyed) {
            path_key_into(*file, mine.key);
            mine.key_hash = std::hash<std::string_view>{}(mine.key);
        }
        std::string const& key = mine.key;
        bool const new_file = file_keys.insert(mine.key_hash, file, [&](std::string const* seen) {
            path_key_into(*seen, other_key);
            return other_key == key;
        });
        if (!new_file) {
            throw Error("DUPLICATE_FILE", "ROM 路径重复：" + *file);
        }
        if (id != nullptr) {
            if (!is_lower_uuid(*id)) {
                throw Error("FIELD_VALUE", "id 必须是小写 UUID");
            }
            Uuid const value = mine.valued ? mine.id : uuid_value(*id);
            bool const new_id = ids.insert(id_hash(value), value, [&](Uuid const& seen) {
                return seen.high == value.high && seen.low == value.low;
            });
            if (!new_id) {
                throw Error("DUPLICATE_ID", "游戏 id 重复");
            }
        }
    }
}

} // namespace vorn
