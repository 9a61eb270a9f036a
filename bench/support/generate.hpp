#pragma once

#include <cstddef>
#include <string>

namespace dalvane::bench {

// A configuration of `games` games with comments, descriptions in Chinese and CR LF line ends,
// as a large hand-kept library looks, games numbered by `sort` from "000001"; at most 32 MiB for
// 100000 games.
std::string generated_config(std::size_t games);

} // namespace dalvane::bench
