/*
 * Turns a pair of table indices into an Android "am start" command and recovers the pair from such
 * text. Both directions share one private builder: launch_command checks the indices and builds a
 * single command, while match_launch_command rebuilds the catalogue's commands in table order
 * until one equals the given text. describe_launch runs that match and turns the row numbers into
 * display names. Row order is therefore part of the results, and a change in the builder's wording
 * changes which texts are recognised.
 */
#include "launch/catalogue.hpp"

#include "core/error.hpp"

namespace vorn {

std::vector<EmulatorApp> const& emulator_apps() {
    // Rows that share a kind differ in package, which goes into the command, so the two PPSSPP
    // rows give different texts despite their equal activity. Inserting a row shifts the index of
    // the ones after it.
    static std::vector<EmulatorApp> const table = {
        {"retroarch64", "RetroArch · 64 位", "com.retroarch.aarch64",
         "com.retroarch.browser.retroactivity.RetroActivityFuture", "retroarch"},
        {"retroarch", "RetroArch · 标准版", "com.retroarch", "com.retroarch.browser.retroactivity.RetroActivityFuture",
         "retroarch"},
        {"retroarch32", "RetroArch · 32 位", "com.retroarch.ra32",
         "com.retroarch.browser.retroactivity.RetroActivityFuture", "retroarch"},
        {"drastic", "DraStic · NDS", "com.dsemu.drastic", "com.dsemu.drastic.DraSticActivity", "drastic"},
        {"aethersx2", "AetherSX2 / NetherSX2 · PS2", "xyz.aethersx2.android", "xyz.aethersx2.android.EmulationActivity",
         "ps2"},
        {"nethersx2custom", "NetherSX2 · custom 版", "xyz.aethersx2.custom", "xyz.aethersx2.android.EmulationActivity",
         "ps2"},
        {"armsx2", "ARMSX2 · PS2", "com.armsx2", "com.armsx2.Main", "view"},
        {"azahar", "Azahar · 3DS", "org.azahar_emu.azahar", "org.citra.citra_emu.activities.EmulationActivity",
         "azahar"},
        {"azaharplay", "Azahar · Play 版", "io.github.lime3ds.android",
         "org.citra.citra_emu.activities.EmulationActivity", "azahar"},
        {"azaharplus", "AzaharPlus · 3DS", "io.github.azaharplus.android",
         "org.citra.citra_emu.activities.EmulationActivity", "azahar"},
        {"eden", "Eden · Switch", "dev.eden.eden_emulator", "org.yuzu.yuzu_emu.activities.EmulationActivity", "eden"},
        {"edenlegacy", "Eden · Legacy 版", "dev.legacy.eden_emulator", "org.yuzu.yuzu_emu.activities.EmulationActivity",
         "eden"},
        {"ppsspp", "PPSSPP · PSP", "org.ppsspp.ppsspp", "org.ppsspp.ppsspp.PpssppActivity", "uri"},
        {"ppssppgold", "PPSSPP Gold · PSP", "org.ppsspp.ppssppgold", "org.ppsspp.ppsspp.PpssppActivity", "uri"},
    };
    return table;
}

std::vector<RetroArchCore> const& retroarch_cores() {
    // Of these fields only library_file reaches the command. Two rows with the same file would
    // build the same text, and the match would then report the earlier one.
    static std::vector<RetroArchCore> const table = {
        {"Gambatte", "gambatte_libretro_android.so", "GB/GBC"},
        {"SameBoy", "sameboy_libretro_android.so", "GB/GBC"},
        {"TGB Dual", "tgbdual_libretro_android.so", "GB/GBC"},
        {"mGBA", "mgba_libretro_android.so", "GB/GBC/GBA"},
        {"Gearboy", "gearboy_libretro_android.so", "GB/GBC"},
        {"gpSP", "gpsp_libretro_android.so", "GBA"},
        {"VBA Next", "vba_next_libretro_android.so", "GBA"},
        {"VBA-M", "vbam_libretro_android.so", "GBA"},
        {"FCEUmm", "fceumm_libretro_android.so", "NES"},
        {"Mesen", "mesen_libretro_android.so", "NES"},
        {"Nestopia UE", "nestopia_libretro_android.so", "NES"},
        {"QuickNES", "quicknes_libretro_android.so", "NES"},
        {"Snes9x", "snes9x_libretro_android.so", "SNES"},
        {"Snes9x 2010", "snes9x2010_libretro_android.so", "SNES"},
        {"bsnes", "bsnes_libretro_android.so", "SNES"},
        {"Mesen-S", "mesen-s_libretro_android.so", "SNES"},
        {"Genesis Plus GX", "genesis_plus_gx_libretro_android.so", "Mega Drive"},
        {"PicoDrive", "picodrive_libretro_android.so", "Mega Drive"},
        {"Gearsystem", "gearsystem_libretro_android.so", "Master System"},
        {"Mupen64Plus-Next GLES3", "mupen64plus_next_gles3_libretro_android.so", "N64"},
        {"Mupen64Plus-Next GLES2", "mupen64plus_next_gles2_libretro_android.so", "N64"},
        {"ParaLLEl N64", "parallel_n64_libretro_android.so", "N64"},
        {"melonDS DS", "melondsds_libretro_android.so", "NDS"},
        {"melonDS", "melonds_libretro_android.so", "NDS"},
        {"DeSmuME", "desmume_libretro_android.so", "NDS"},
        {"PCSX-ReARMed", "pcsx_rearmed_libretro_android.so", "PS1"},
        {"SwanStation", "swanstation_libretro_android.so", "PS1"},
        {"Beetle PSX HW", "mednafen_psx_hw_libretro_android.so", "PS1"},
        {"PPSSPP", "ppsspp_libretro_android.so", "PSP"},
        {"Flycast", "flycast_libretro_android.so", "Dreamcast"},
        {"YabaSanshiro", "yabasanshiro_libretro_android.so", "Saturn"},
        {"Beetle PCE Fast", "mednafen_pce_fast_libretro_android.so", "PC Engine"},
        {"Beetle SuperGrafx", "mednafen_supergrafx_libretro_android.so", "SuperGrafx"},
        {"Stella", "stella_libretro_android.so", "Atari 2600"},
        {"Beetle WonderSwan", "mednafen_wswan_libretro_android.so", "WonderSwan"},
        {"Beetle NeoPop", "mednafen_ngp_libretro_android.so", "Neo Geo Pocket"},
        {"Beetle Lynx", "mednafen_lynx_libretro_android.so", "Atari Lynx"},
        {"Handy", "handy_libretro_android.so", "Atari Lynx"},
        {"DOSBox Pure", "dosbox_pure_libretro_android.so", "DOS"},
        {"ScummVM", "scummvm_libretro_android.so", "ScummVM"},
        {"FinalBurn Neo", "fbneo_libretro_android.so", "街机"},
        {"MAME 2003 Plus", "mame2003_plus_libretro_android.so", "街机"},
    };
    return table;
}

namespace {

// Both tables exist before the program's entry function runs; afterwards nothing changes them.
[[maybe_unused]] bool const tables_built = (emulator_apps(), retroarch_cores(), true);

// The sign test runs first, so the cast sees values from 0 up. With 42 cores, index 41 passes and
// 42 fails; an empty table accepts nothing.
bool is_valid_index(std::int32_t index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

// The command of `app`; `core` is read only on a "retroarch" row and must then be a valid row.
std::string build_command(EmulatorApp const& app, RetroArchCore const* core) {
    std::string command = "am start -n " + app.package + "/" + app.activity;
    // This kind takes the file as a string extra under MAIN, so it returns before the VIEW data
    // and type arguments are added.
    if (app.kind == "ps2") {
        command += " -a android.intent.action.MAIN -e bootPath \"{file.uri}\" --activity-new-task"
                   " --activity-clear-task --activity-clear-top";
        return command;
    }
    if (app.kind == "retroarch") {
        command += " -a android.intent.action.MAIN -e ROM \"{file.path}\" -e LIBRETRO /data/data/";
        // The package goes into both the core path and the config path, so each RetroArch row
        // points at its own app's folders.
        command += app.package;
        command += "/cores/";
        // There is no null check: the callers pass a core for this kind and nullptr for the
        // others, which do not get here.
        command += core->library_file;
        command += " -e CONFIGFILE /storage/emulated/0/Android/data/";
        command += app.package;
        command += "/files/retroarch.cfg --activity-clear-top";
        return command;
    }
    // The remaining kinds open the file as VIEW data. "uri" is not tested by name below: it gets
    // the type argument and no flags, as would any unknown kind.
    command += " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"{file.uri}\"";
    if (app.kind != "view") {
        command += " -t application/octet-stream";
    }
    if (app.kind == "drastic") {
        command += " -e GAMEPATH \"{file.path}\"";
    }
    // drastic passes this test and the next, so it ends with all three flags; azahar gets these
    // two and eden just the last. Swapping the blocks would change drastic's text, and commands
    // built before the swap would no longer match.
    if (app.kind == "azahar" || app.kind == "drastic") {
        command += " --activity-new-task --activity-clear-task";
    }
    if (app.kind == "eden" || app.kind == "drastic") {
        command += " --activity-clear-top";
    }
    return command;
}

// Emulator index in the low half, core index in the high half, both as 32-bit two's complement.
std::int64_t pack_choice(std::uint32_t emulator, std::uint32_t core) {
    // The core is widened before the shift, because shifting a 32-bit value by 32 is undefined.
    // Choice (2, 41) packs to 41 * 4294967296 + 2 = 176093659138.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(core) << 32) | emulator);
}

} // namespace

std::string launch_command(std::int32_t emulator, std::int32_t core) {
    auto const& apps = emulator_apps();
    // The emulator is checked first, so when both indices are bad the error asks for the emulator.
    if (!is_valid_index(emulator, apps.size())) {
        throw Error("LAUNCH_VALUE", "请选择模拟器");
    }
    EmulatorApp const& app = apps[static_cast<std::size_t>(emulator)];
    if (app.kind != "retroarch") {
        return build_command(app, nullptr);
    }
    auto const& cores = retroarch_cores();
    if (!is_valid_index(core, cores.size())) {
        throw Error("LAUNCH_VALUE", "请选择 RetroArch 核心");
    }
    return build_command(app, &cores[static_cast<std::size_t>(core)]);
}

std::int64_t match_launch_command(std::string_view command) {
    auto const& apps = emulator_apps();
    auto const& cores = retroarch_cores();
    for (std::size_t e = 0; e < apps.size(); ++e) {
        EmulatorApp const& app = apps[e];
        if (app.kind == "retroarch") {
            for (std::size_t c = 0; c < cores.size(); ++c) {
                // The comparison covers length and bytes, so a trailing space or an embedded zero
                // byte is a mismatch.
                if (build_command(app, &cores[c]) == command) {
                    return pack_choice(static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(c));
                }
            }
        } else if (build_command(app, nullptr) == command) {
            return pack_choice(static_cast<std::uint32_t>(e), 0xFFFFFFFFu);
        }
    }
    // Both halves are all ones here. A packed choice cannot equal this, since its low half is a
    // small table index.
    return -1;
}

std::string describe_launch(std::string_view command) {
    // Without this test an empty text would fail the match and get the note for unrecognised
    // commands.
    if (command.empty()) {
        return "尚未设置 · 可在主应用选择模拟器";
    }
    // Unsigned, so that the right shift below fills with zeros instead of copying the sign bit.
    auto const choice = static_cast<std::uint64_t>(match_launch_command(command));
    auto const emulator = static_cast<std::int32_t>(static_cast<std::uint32_t>(choice));
    auto const core = static_cast<std::int32_t>(static_cast<std::uint32_t>(choice >> 32));
    // A failed match reads as -1 in this half, so returning here keeps it from becoming a table
    // index.
    if (emulator < 0) {
        return "进阶指令 · 保留游戏包原有配置";
    }
    std::string line = emulator_apps()[static_cast<std::size_t>(emulator)].display_name;
    // For row 12 the core is -1 and the line stays "PPSSPP · PSP"; choice (0, 3) adds " · mGBA".
    if (core >= 0) {
        line += " · ";
        line += retroarch_cores()[static_cast<std::size_t>(core)].display_name;
    }
    return line;
}

} // namespace vorn
