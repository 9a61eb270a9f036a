#pragma once

// A bound handheld for the task bodies: a folder-backed handheld, a session whose mirror lies in
// the temporary folder, and the storage opener pointed at the handheld for the fixture's life.
// Every storage a body opens can be prepared first (faults planned on it, say).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/text.hpp"
#include "device/open.hpp"
#include "device/session.hpp"
#include "device/testing/folder_storage.hpp"
#include "library/discovery.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::tasks::testing {

struct BoundHandheld {
    vorn::testing::TempDir device;
    std::shared_ptr<device::Session> session = std::make_shared<device::Session>(device::IdList{0, 0}, L"我的掌机");
    // Runs on every storage a body opens, before the body uses it.
    std::function<void(device::FolderStorage&)> prepare_storage;
    int storages_opened = 0;

    BoundHandheld() {
        device::faults::open_storage = [this](device::Session const&) {
            auto storage = std::make_unique<device::FolderStorage>(device.path());
            ++storages_opened;
            if (prepare_storage) {
                prepare_storage(*storage);
            }
            return std::unique_ptr<device::Storage>(std::move(storage));
        };
    }
    ~BoundHandheld() { device::faults::open_storage = nullptr; }
    BoundHandheld(BoundHandheld const&) = delete;
    BoundHandheld& operator=(BoundHandheld const&) = delete;

    // A file of the handheld.
    void put(std::string const& path, std::string const& bytes) { vorn::testing::write_file(device / path, bytes); }
    std::string on_device(std::string const& path) const { return vorn::testing::read_file(device / path); }

    // Mirrors the handheld as the opening does.
    void open() {
        device::FolderStorage storage(device.path());
        session->library.open(storage, {});
    }
    std::filesystem::path mirror(std::string const& path = {}) const {
        return path.empty() ? session->library.root : session->library.root / utf8_path(path);
    }
    Document platform(std::string const& path) const { return load_platform(mirror(path)); }
};

} // namespace vorn::tasks::testing
