#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace dalvane::bench {

// A configuration of `games` games with comments, descriptions in Chinese and CR LF line ends,
// as a large hand-kept library looks, games numbered by `sort` from "000001"; at most 32 MiB for
// 100000 games.
std::string generated_config(std::size_t games);

// Writes generated_config(games) to `file` (replacing it) and returns its size; throws when the
// text would pass the configuration size limit.
std::size_t write_generated_config(std::filesystem::path const& file, std::size_t games);

// Writes, once, a platform folder of `games` games named "游戏 N" whose ROMs "roms/NN/game-N.gba"
// lie in `folders` folders, every tenth ROM absent; a ".complete" file in the folder marks it done.
void write_missing_rom_platform(std::filesystem::path const& folder, unsigned games, unsigned folders);

// Writes `size` bytes of xorshift noise from `seed` to `path` (a multiple of 1 MiB), unless a file
// of that size is there already: contents that no file system or disk compresses or skips.
void write_noise_file(std::filesystem::path const& path, std::uintmax_t size, std::uint32_t seed);

// Writes `text` to `file`, creating its folders and replacing what was there.
void write_text_file(std::filesystem::path const& file, std::string const& text);

} // namespace dalvane::bench
