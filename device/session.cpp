/*
 * Names a temporary folder at construction and deletes it at destruction; `library.root` is set
 * once `folder_` exists.
 */
#include "device/session.hpp"

#include "device/temp_folder.hpp"

namespace vorn::device {

Session::Session(IdList list, std::wstring name)
    : id_list(std::move(list)), display_name(std::move(name)), folder_(new_temp_path("Morvesk-USB-")) {
    library.root = folder_ / "library";
}

Session::~Session() {
    remove_quietly(folder_);
}

} // namespace vorn::device
