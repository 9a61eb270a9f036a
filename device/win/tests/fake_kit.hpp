#pragma once

// A fake of the Shell for the storage's tests under Wine, which has no portable devices and fails
// the file operation's copy and perform calls, binding items to streams and enumerators and the
// size property. A Kit is one fake handheld: a tree of nodes reached through fake items
// (IShellItem2 and IPersistIDList), enumerators and streams; while it lives it is installed as
// the storage's Shell factory, handing out a fake file operation that records what it was given,
// acts on the tree (or on local folders) and plays the callbacks a script asks for, and fake
// items of local files whose streams read the file.

#include <windows.h>

#include <shobjidl.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/location.hpp"
#include "device/win/com_ptr.hpp"

namespace vorn::device::fake {

struct Node {
    std::wstring name;
    // What the item reports for each name; none: the call fails. Set to `name` when made.
    std::optional<std::wstring> file_name_property;
    std::optional<std::wstring> editing_name;
    std::optional<std::wstring> display_name;
    bool folder = false;
    bool link = false;
    std::string bytes;
    std::vector<std::shared_ptr<Node>> children;
    std::weak_ptr<Node> parent;
    IdList id;
    std::uint64_t modified = 0; // bumped by every change

    // What the item offers.
    bool item2 = true;                          // IShellItem2
    bool id_list = true;                        // IPersistIDList
    bool size_property = true;                  // GetUInt64(PKEY_Size)
    std::optional<std::uint64_t> claimed_size;  // a size property other than the bytes' own
    bool time_property = true;                  // GetFileTime(PKEY_DateModified)
    bool stream = true;                         // BindToHandler(BHID_Stream)
    std::size_t piece = 65536;                  // the most bytes one Read delivers
    std::size_t fail_after = std::string::npos; // Read fails once this many bytes have gone
    bool attributes_fail = false;
    int enumerations = 0; // BindToHandler(BHID_EnumItems) calls
};

// How the next file operation behaves.
struct Script {
    HRESULT queue = S_OK; // the result of the queueing call
    bool act = true;      // whether the call changes anything
    bool post = true;     // whether a Post callback arrives
    HRESULT post_result = S_OK;
    HRESULT second_post = S_OK; // a second Post callback after the first, unless S_OK
    HRESULT finish = S_OK;
    HRESULT perform = S_OK;
    std::optional<BOOL> aborted = FALSE; // none: GetAnyOperationsAborted leaves the flag alone
    std::optional<std::string> arriving; // what a copy into a local folder writes instead
};

// What one file operation was given.
struct Run {
    DWORD flags = 0;
    int advised = 0;
    int other_settings = 0;           // owner window, progress dialog, message, properties
    std::vector<std::wstring> queued; // "CopyItem data", "RenameItem c.toml", "DeleteItem", "NewItem media 16"
};

class Kit {
public:
    Kit();
    ~Kit();
    Kit(Kit const&) = delete;
    Kit& operator=(Kit const&) = delete;

    std::shared_ptr<Node> root;

    // Nodes by device path, exact names; parents made as folders when missing. A file put again
    // keeps its node and gets the new bytes.
    std::shared_ptr<Node> put_file(std::string const& path, std::string const& bytes);
    std::shared_ptr<Node> put_folder(std::string const& path);
    std::shared_ptr<Node> find(std::string const& path) const;
    // A child of `folder` without any check, so that a folder can hold odd names.
    std::shared_ptr<Node> add_child(std::shared_ptr<Node> const& folder, std::wstring const& name, bool is_folder);

    // A new fake item on `node`.
    ComPtr<IShellItem> item(std::shared_ptr<Node> const& node);

    std::deque<Script> scripts; // one per file operation; the default when empty
    std::vector<Run> runs;
    bool local_streams = true; // local items can be bound to streams

    // Used by the fakes.
    Script next_script();
    void stamp(Node& node) { node.modified = ++clock_; }
    void give_id(std::shared_ptr<Node> const& node);

private:
    std::uint64_t clock_ = 0;
    std::uint32_t serial_ = 0;
};

} // namespace vorn::device::fake
