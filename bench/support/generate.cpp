/*
 * Builds the input files of the benchmarks from counts and seeds alone, so the same arguments give
 * the same bytes. The configuration text is made in memory and then written, while the platform
 * folder and the noise file are kept from earlier runs when a marker file or the file size shows
 * that they are there.
 */
#include "bench/support/generate.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "bench/support/bench.hpp"
#include "core/text.hpp"

namespace dalvane::bench {

std::string generated_config(std::size_t games) {
    std::string text;
    // Reserves an estimate of 320 bytes per game, to spare the string repeated growth.
    text.reserve(games * 320 + 256);
    text += "# 游戏库配置\r\nformat_version = 1\r\nplatform = \"Game Boy Advance\"\r\nsort = \"010\"\r\n";
    text += "launch = \"am start -n com.retroarch/com.retroarch.browser.retroactivity.RetroActivityFuture\"\r\n\r\n";
    char line[512];
    for (std::size_t i = 0; i < games; ++i) {
        unsigned n = static_cast<unsigned>(i);
        // The number fills nine places, and only `sort` counts from one: game 255 gets an id
        // starting "000000ff", the file "roms/game-000255.gba" and sort "000256".
        std::snprintf(line, sizeof line,
                      "# 第 %u 款\r\n[[games]]\r\nid = \"%08x-0000-4000-8000-%012x\"\r\nname = \"游戏 %u：冒险\"\r\n"
                      "file = \"roms/game-%06u.gba\"\r\nsort = \"%06u\"\r\n"
                      "description = \"一款经典的动作冒险游戏，第 %u 号。\\n含换行与 \\\"引号\\\"。\"\r\n"
                      "cover = \"media/game-%06u/cover.png\"\r\nvideo = \"media/game-%06u/video.mp4\"\r\n\r\n",
                      n, n, n, n, n, n + 1, n, n, n);
        text += line;
    }
    return text;
}

std::size_t write_generated_config(std::filesystem::path const& file, std::size_t games) {
    std::string const text = generated_config(games);
    // Checked before writing, so an oversized text leaves an existing file untouched. Sizes are in
    // bytes, not characters.
    if (text.size() > vorn::text_limit) {
        throw std::runtime_error("generated configuration exceeds the text limit");
    }
    write_text_file(file, text);
    return text.size();
}

void write_missing_rom_platform(std::filesystem::path const& folder, unsigned games, unsigned folders) {
    std::filesystem::path const done = folder / ".complete";
    // The marker alone decides: a finished folder is kept even if other counts are asked for, and
    // one without the marker is deleted and rebuilt.
    if (std::filesystem::exists(done)) {
        return;
    }
    std::filesystem::remove_all(folder);
    std::string text = "platform = \"GBA\"\n";
    char line[256];
    for (unsigned i = 0; i < games; ++i) {
        // folders must not be zero. With 8 folders, game 23 goes to "roms/07/game-000023.gba".
        std::snprintf(line, sizeof line, "roms/%02u/game-%06u.gba", i % folders, i);
        // Copied out because the next snprintf overwrites the buffer.
        std::string const file = line;
        std::snprintf(line, sizeof line, "[[games]]\nname = \"游戏 %u\"\nfile = \"%s\"\n", i, file.c_str());
        text += line;
        std::filesystem::create_directories((folder / file).parent_path());
        // Games 0, 10, 20 and so on get a configuration entry and a folder but no ROM.
        if (i % 10 != 0) {
            std::ofstream(folder / file, std::ios::binary) << "rom";
        }
    }
    std::ofstream(folder / "morvesk.toml", std::ios::binary) << text;
    // Written last, so an interrupted run leaves no marker and starts afresh.
    std::ofstream(done) << "";
}

void write_text_file(std::filesystem::path const& file, std::string const& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void write_noise_file(std::filesystem::path const& path, std::uintmax_t size, std::uint32_t seed) {
    // Only the size is compared, so a new seed does not replace a file of the same size.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == size) {
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk(1 << 20, '\0');
    // The seed must not be zero, since shifts and xors would keep it zero. The state carries on
    // from chunk to chunk, so the chunks differ.
    std::uint32_t x = seed;
    for (std::uintmax_t done = 0; done < size; done += chunk.size()) {
        for (char& c : chunk) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
}

} // namespace dalvane::bench
