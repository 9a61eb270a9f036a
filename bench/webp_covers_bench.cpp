// decode_webp_thumbnail of 48 WebP covers of 600 × 800, each straight into the wall's box of
// 216 × 270, against a bare libwebp WebPDecode of the same covers with the same scaling and
// output (premultiplied BGRA into a buffer of its own).

#include <benchmark/benchmark.h>

#include <webp/decode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/bench.hpp"
#include "ui/cover_decode.hpp"
#include "ui/tests/webp_samples.hpp"

namespace {

constexpr int box_width = 216;
constexpr int box_height = 270;

// Encodes the covers on the first call and keeps them for both sides. The benchmarks call it
// before their timed loop, so the encoding is not measured.
std::vector<std::string> const& covers() {
    static std::vector<std::string> const all = [] {
        std::vector<std::string> made;
        for (int i = 0; i < 48; ++i) {
            made.push_back(vorn::ui::testing::webp_encoded(600, 800, [i](int x, int y, std::uint8_t* p) {
                // The cast keeps the low eight bits, and i shifts the pattern so that the covers
                // differ: i = 1, x = 10, y = 5 gives 83 ^ 15 = 92.
                p[0] = static_cast<std::uint8_t>((x * 7 + i * 13) ^ (y * 3));
                // Rises from 0 in the top row to 255 in row 799.
                p[1] = static_cast<std::uint8_t>(y * 255 / 799);
                p[2] = static_cast<std::uint8_t>((x + y + i) % 256);
            }));
        }
        return made;
    }();
    return all;
}

void ours(benchmark::State& state) {
    auto const& all = covers();
    // One iteration decodes all 48 covers, so the reported time is for the whole set.
    for (auto _ : state) {
        for (std::string const& cover : all) {
            auto decoded = vorn::ui::decode_webp_thumbnail(reinterpret_cast<std::uint8_t const*>(cover.data()),
                                                           cover.size(), box_width, box_height);
            benchmark::DoNotOptimize(decoded);
        }
    }
}

void peer(benchmark::State& state) {
    auto const& all = covers();
    for (auto _ : state) {
        for (std::string const& cover : all) {
            auto const* data = reinterpret_cast<std::uint8_t const*>(cover.data());
            WebPDecoderConfig config;
            WebPInitDecoderConfig(&config);
            // Reads width and height from the header, which the output size below needs before any
            // decoding.
            WebPGetFeatures(data, cover.size(), &config.input);
            vorn::ui::PixelSize out =
                vorn::ui::webp_output_size(config.input.width, config.input.height, box_width, box_height);
            // Four bytes per pixel without row padding, matching the stride below. Allocated anew
            // for each cover, inside the timing.
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(out.width) * out.height * 4);
            config.output.colorspace = MODE_bgrA;
            // Makes libwebp write into `pixels` and leaves ownership with the vector, so
            // WebPFreeDecBuffer does not free it.
            config.output.is_external_memory = 1;
            config.output.u.RGBA.rgba = pixels.data();
            config.output.u.RGBA.stride = out.width * 4;
            config.output.u.RGBA.size = pixels.size();
            config.options.use_scaling = 1;
            // Must be the size the buffer was made for, as libwebp checks the scaled picture
            // against stride and size.
            config.options.scaled_width = out.width;
            config.options.scaled_height = out.height;
            WebPDecode(data, cover.size(), &config);
            WebPFreeDecBuffer(&config.output);
            benchmark::DoNotOptimize(pixels);
        }
    }
}

// The names must be "webp_covers" plus "/ours" and "/peer", as run_comparison looks them up. Fixed
// iterations give both sides equal work: 7 repetitions of 10 passes, 3360 decodes each.
BENCHMARK(ours)->Name("webp_covers/ours")->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7);
BENCHMARK(peer)->Name("webp_covers/peer")->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7);

} // namespace

int main(int argc, char** argv) {
    return dalvane::bench::run_comparison(argc, argv, "webp_covers");
}
