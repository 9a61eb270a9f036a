#include "core/document.hpp"

#include <stdexcept>

#include "core/error.hpp"

namespace vorn {

namespace {

// The parse that gave `text` its tree: its limits, UTF-8 and nesting were already checked when the
// text first came in. Like that parse it removes one leading byte order mark before the parser,
// which skips one more itself.
toml::table parse_again(std::string const& text) {
    if (text.empty()) {
        return {};
    }
    std::string_view view = text;
    if (view.starts_with("\xEF\xBB\xBF")) {
        view.remove_prefix(3);
    }
    try {
        return toml::parse(view);
    } catch (toml::parse_error const& error) {
        throw Error("TOML_SYNTAX", "TOML 第 " + std::to_string(error.source().begin.line) + " 行：" +
                                       std::string(error.description()));
    }
}

toml::array const* games_of(Document const& document) {
    toml::node const* games = document.table.get("games");
    return games != nullptr ? games->as_array() : nullptr;
}

} // namespace

Document::Document(Document const& other)
    : root(other.root), source_path(other.source_path), loaded_text(other.loaded_text), text(other.text),
      format(other.format), media_sources(other.media_sources), warnings(other.warnings),
      table(other.text.empty() ? other.table : parse_again(other.text)), dirty(other.dirty) {}

std::size_t game_count(Document const& document) {
    toml::array const* games = games_of(document);
    return games != nullptr ? games->size() : 0;
}

toml::table const* game_table(Document const& document, std::size_t index) {
    toml::array const* games = games_of(document);
    if (games == nullptr || index >= games->size()) {
        throw std::out_of_range("game_table: no game at this index");
    }
    return games->get(index)->as_table();
}

} // namespace vorn
