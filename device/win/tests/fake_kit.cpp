/*
 * Replaces the Shell for tests with a tree of nodes kept in memory. `Kit` installs two factory
 * hooks, one for file operations and one for local items, and hands out fake items that read from
 * shared nodes. A file operation records its settings and queued steps in the kit's run log and,
 * when performed, changes the tree or local files and reports to the advised sink as its script
 * says. Scripts are taken one per operation, so a test can make a step fail, do nothing or arrive
 * altered. The hooks go through one global pointer, so only one kit may live at a time.
 */
#include "device/win/tests/fake_kit.hpp"

#include <shlguid.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>

#include "device/win/shell_kit.hpp"
#include "device/win/shell_names.hpp"

namespace vorn::device::fake {

namespace fs = std::filesystem;

namespace {

// Set by the living kit. The factory hooks are lambdas without captures and reach the kit through
// this pointer.
Kit* current_kit = nullptr;

constexpr HRESULT not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT no_object = static_cast<HRESULT>(0x800401E5L); // what Wine answers for streams

// Reference counting shared by the fakes.
class Counted {
public:
    virtual ~Counted() = default;

protected:
    ULONG add() { return ++count_; }
    ULONG drop() {
        // The count is copied before a possible delete, because the member is gone by the time the
        // value is returned.
        ULONG const count = --count_;
        if (count == 0) {
            delete this;
        }
        return count;
    }

private:
    // Starts at 1: whoever creates a fake owns that first reference, which a ComPtr takes over
    // without adding one.
    std::atomic<ULONG> count_{1};
};

// Returns a COM-allocated copy that the receiver must free with CoTaskMemFree. The extra element
// is the terminating zero: a name of 3 characters takes 4 wide characters.
HRESULT copy_text(std::wstring const& text, LPWSTR* out) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    *out = copy;
    return S_OK;
}

// Serves fixed bytes in pieces of at most `piece_`. `fail_after_` is compared with the position
// before each read, so with pieces of 4 and a limit of 4 the first read delivers 4 bytes and the
// second fails; a limit of 0 fails at once.
class FakeStream final : public IStream, Counted {
public:
    FakeStream(std::string bytes, std::size_t piece, std::size_t fail_after)
        : bytes_(std::move(bytes)), piece_(piece), fail_after_(fail_after) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(ISequentialStream)) ||
            IsEqualIID(iid, __uuidof(IStream))) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
    ULONG STDMETHODCALLTYPE Release() override { return drop(); }

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override {
        if (position_ >= fail_after_) {
            return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
        }
        // At the end the third term is 0, which yields S_FALSE with no bytes. A short piece in the
        // middle also gives S_FALSE, so a reader must go by the count. `position_` never passes
        // the size, which keeps the subtraction from wrapping.
        std::size_t const n = std::min({static_cast<std::size_t>(size), piece_, bytes_.size() - position_});
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (read != nullptr) {
            *read = static_cast<ULONG>(n);
        }
        return n < size ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(void const*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::string bytes_;
    std::size_t piece_;
    std::size_t fail_after_;
    std::size_t position_ = 0;
};

// Answers the calls of IShellItem that neither fake item needs.
template <typename Base>
class ItemBase : public Base {
public:
    HRESULT STDMETHODCALLTYPE Compare(IShellItem*, SICHINTF, int*) override { return E_NOTIMPL; }
};

// A device item is a view of a shared Node and keeps no state of its own beyond its reference
// count. Switches in the node decide which interfaces and properties it offers, so a test can
// change the behaviour of an item already handed out.
class FakeItem final : public ItemBase<IShellItem2>, public IPersistIDList, Counted {
public:
    FakeItem(Kit& kit, std::shared_ptr<Node> node) : kit_(kit), node_(std::move(node)) {}
    std::shared_ptr<Node> const& node() const { return node_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        // IUnknown and IShellItem share one pointer, since COM identity needs the same IUnknown at
        // every query and this class has two bases that lead to it. Without `item2` the plain
        // IShellItem still works; only the richer interface is denied.
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IShellItem)) ||
            (node_->item2 && IsEqualIID(iid, __uuidof(IShellItem2)))) {
            *object = static_cast<IShellItem2*>(this);
        } else if (node_->id_list &&
                   (IsEqualIID(iid, __uuidof(IPersistIDList)) || IsEqualIID(iid, __uuidof(IPersist)))) {
            *object = static_cast<IPersistIDList*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
    ULONG STDMETHODCALLTYPE Release() override { return drop(); }

    // IShellItem
    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID handler, REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE GetParent(IShellItem** parent) override {
        *parent = nullptr;
        // The link upwards is weak, so parent and child do not keep each other alive. The root has
        // none and answers E_FAIL.
        std::shared_ptr<Node> const up = node_->parent.lock();
        if (!up) {
            return E_FAIL;
        }
        *parent = kit_.item(up).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN kind, LPWSTR* name) override {
        *name = nullptr;
        // The editing name and the display name can differ, and each can be absent by itself. A
        // file-system path is refused for every device item, and any other kind gets the display
        // name.
        std::optional<std::wstring> const& text = kind == SIGDN_PARENTRELATIVEEDITING ? node_->editing_name
                                                  : kind == SIGDN_FILESYSPATH         ? std::optional<std::wstring>()
                                                                                      : node_->display_name;
        return text ? copy_text(*text, name) : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF mask, SFGAOF* attributes) override {
        if (node_->attributes_fail) {
            return E_FAIL;
        }
        // Only requested bits are returned, and S_FALSE says that some requested bit is absent. A
        // plain file asked for folder and link gets 0 and S_FALSE, which a caller must not treat
        // as a failure.
        SFGAOF const own = (node_->folder ? SFGAO_FOLDER : 0) | (node_->link ? SFGAO_LINK : 0);
        *attributes = own & mask;
        return *attributes == mask ? S_OK : S_FALSE;
    }

    // IShellItem2
    HRESULT STDMETHODCALLTYPE GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyStoreWithCreateObject(GETPROPERTYSTOREFLAGS, IUnknown*, REFIID,
                                                               void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyStoreForKeys(PROPERTYKEY const*, UINT, GETPROPERTYSTOREFLAGS, REFIID,
                                                      void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Update(IBindCtx*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProperty(REFPROPERTYKEY, PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCLSID(REFPROPERTYKEY, CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFileTime(REFPROPERTYKEY key, FILETIME* time) override {
        if (!IsEqualPropertyKey(key, date_modified_key) || !node_->time_property) {
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        }
        // A FILETIME counts steps of 100 nanoseconds, so raising `modified` by 1 moves the time by
        // 10,000,000 steps, one second. The two casts then split the 64-bit value into its upper
        // and lower halves.
        std::uint64_t const ticks = 132000000000000000ULL + node_->modified * 10000000ULL;
        time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
        time->dwLowDateTime = static_cast<DWORD>(ticks);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInt32(REFPROPERTYKEY, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetString(REFPROPERTYKEY key, LPWSTR* text) override {
        *text = nullptr;
        if (!IsEqualPropertyKey(key, file_name_key) || !node_->file_name_property) {
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        }
        return copy_text(*node_->file_name_property, text);
    }
    HRESULT STDMETHODCALLTYPE GetUInt32(REFPROPERTYKEY, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUInt64(REFPROPERTYKEY key, ULONGLONG* value) override {
        // `claimed_size` overrides the true length, so a node of 5 bytes can claim 9 and look like
        // a transfer that ended early. Without `size_property` the item has no size at all.
        if (!IsEqualPropertyKey(key, size_key) || !node_->size_property) {
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        }
        *value = node_->claimed_size.value_or(node_->bytes.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBool(REFPROPERTYKEY, WINBOOL*) override { return E_NOTIMPL; }

    // IPersistIDList
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* list) override {
        *list = nullptr;
        // The receiver owns the list and frees it, so a copy is made. `id` carries its own
        // terminator, added in `give_id`, and is copied whole.
        void* copy = CoTaskMemAlloc(node_->id.size());
        if (copy == nullptr) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(copy, node_->id.data(), node_->id.size());
        *list = static_cast<PIDLIST_ABSOLUTE>(copy);
        return S_OK;
    }

private:
    Kit& kit_;
    std::shared_ptr<Node> node_;
};

// Walks a copy of the children taken when the enumeration began, so nodes added or removed
// meanwhile do not disturb it.
class FakeEnumerator final : public IEnumShellItems, Counted {
public:
    FakeEnumerator(Kit& kit, std::vector<std::shared_ptr<Node>> children) : kit_(kit), children_(std::move(children)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IEnumShellItems))) {
            *object = static_cast<IEnumShellItems*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
    ULONG STDMETHODCALLTYPE Release() override { return drop(); }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IShellItem** items, ULONG* fetched) override {
        if (count != 1) {
            return E_INVALIDARG;
        }
        if (fetched != nullptr) {
            *fetched = 0;
        }
        if (next_ >= children_.size()) {
            return S_FALSE;
        }
        items[0] = kit_.item(children_[next_++]).detach();
        if (fetched != nullptr) {
            *fetched = 1;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumShellItems**) override { return E_NOTIMPL; }

private:
    Kit& kit_;
    std::vector<std::shared_ptr<Node>> children_;
    std::size_t next_ = 0;
};

HRESULT FakeItem::BindToHandler(IBindCtx*, REFGUID handler, REFIID iid, void** object) {
    *object = nullptr;
    if (IsEqualGUID(handler, BHID_EnumItems) && IsEqualIID(iid, __uuidof(IEnumShellItems))) {
        // Counted before the folder check, so a test can see every attempt to enumerate, and
        // thereby whether a cache spared one.
        ++node_->enumerations;
        if (!node_->folder) {
            return E_FAIL;
        }
        *object = static_cast<IEnumShellItems*>(new FakeEnumerator(kit_, node_->children));
        return S_OK;
    }
    if (IsEqualGUID(handler, BHID_Stream) && IsEqualIID(iid, __uuidof(IStream))) {
        if (node_->folder || !node_->stream) {
            return no_object;
        }
        *object = static_cast<IStream*>(new FakeStream(node_->bytes, node_->piece, node_->fail_after));
        return S_OK;
    }
    return E_NOTIMPL;
}

// A local file or folder as the Shell would show it.
class FakeLocalItem final : public ItemBase<IShellItem>, Counted {
public:
    FakeLocalItem(Kit& kit, fs::path path) : kit_(kit), path_(std::move(path)) {}
    fs::path const& path() const { return path_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IShellItem))) {
            *object = static_cast<IShellItem*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
    ULONG STDMETHODCALLTYPE Release() override { return drop(); }

    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID handler, REFIID iid, void** object) override {
        *object = nullptr;
        if (!kit_.local_streams || !IsEqualGUID(handler, BHID_Stream) || !IsEqualIID(iid, __uuidof(IStream)) ||
            !fs::is_regular_file(path_)) {
            return no_object;
        }
        // The file is read afresh on each bind, so the stream shows its content at that moment.
        // `npos` as the failure limit lies beyond any position the stream can reach.
        std::ifstream file(path_, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        *object = static_cast<IStream*>(new FakeStream(std::move(bytes), 65536, std::string::npos));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParent(IShellItem**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN, LPWSTR* name) override { return copy_text(path_.native(), name); }
    HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF mask, SFGAOF* attributes) override {
        *attributes = (fs::is_directory(path_) ? SFGAO_FOLDER : 0) & mask;
        return *attributes == mask ? S_OK : S_FALSE;
    }

private:
    Kit& kit_;
    fs::path path_;
};

// One step waiting for PerformOperations. `folder` is empty for rename and remove, and `item` is
// empty for make_folder, where the new item does not exist yet.
struct Queued {
    enum class Kind { copy, rename, remove, make_folder } kind;
    ComPtr<IShellItem> item;
    ComPtr<IShellItem> folder;
    std::wstring name;
};

class FakeFileOperation final : public IFileOperation, Counted {
public:
    // Creating the operation opens its entry in the run log and takes the next script, so scripts
    // are matched to operations by order of creation. `run_` points into `kit.runs`, whose
    // elements must therefore keep their address while the operation is in use.
    explicit FakeFileOperation(Kit& kit) : kit_(kit), run_(&kit.runs.emplace_back()), script_(kit.next_script()) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IFileOperation))) {
            *object = static_cast<IFileOperation*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
    ULONG STDMETHODCALLTYPE Release() override { return drop(); }

    HRESULT STDMETHODCALLTYPE Advise(IFileOperationProgressSink* sink, DWORD* cookie) override {
        sink->AddRef();
        sink_.reset(sink);
        ++run().advised;
        *cookie = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD flags) override {
        run().flags = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressMessage(LPCWSTR) override { return other(); }
    HRESULT STDMETHODCALLTYPE SetProgressDialog(IOperationsProgressDialog*) override { return other(); }
    HRESULT STDMETHODCALLTYPE SetProperties(IPropertyChangeArray*) override { return other(); }
    HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND) override { return other(); }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItem(IShellItem*) override { return other(); }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItems(IUnknown*) override { return other(); }
    HRESULT STDMETHODCALLTYPE RenameItem(IShellItem* item, LPCWSTR name, IFileOperationProgressSink* sink) override {
        return queue(Queued::Kind::rename, item, nullptr, name, sink, L"RenameItem " + std::wstring(name));
    }
    HRESULT STDMETHODCALLTYPE RenameItems(IUnknown*, LPCWSTR) override { return unexpected(L"RenameItems"); }
    HRESULT STDMETHODCALLTYPE MoveItem(IShellItem*, IShellItem*, LPCWSTR, IFileOperationProgressSink*) override {
        return unexpected(L"MoveItem");
    }
    HRESULT STDMETHODCALLTYPE MoveItems(IUnknown*, IShellItem*) override { return unexpected(L"MoveItems"); }
    HRESULT STDMETHODCALLTYPE CopyItem(IShellItem* item, IShellItem* folder, LPCWSTR name,
                                       IFileOperationProgressSink* sink) override {
        return queue(Queued::Kind::copy, item, folder, name, sink, L"CopyItem " + std::wstring(name));
    }
    HRESULT STDMETHODCALLTYPE CopyItems(IUnknown*, IShellItem*) override { return unexpected(L"CopyItems"); }
    HRESULT STDMETHODCALLTYPE DeleteItem(IShellItem* item, IFileOperationProgressSink* sink) override {
        return queue(Queued::Kind::remove, item, nullptr, L"", sink, L"DeleteItem");
    }
    HRESULT STDMETHODCALLTYPE DeleteItems(IUnknown*) override { return unexpected(L"DeleteItems"); }
    HRESULT STDMETHODCALLTYPE NewItem(IShellItem* folder, DWORD attributes, LPCWSTR name, LPCWSTR template_name,
                                      IFileOperationProgressSink* sink) override {
        std::wstring text = L"NewItem " + std::wstring(name) + L" " + std::to_wstring(attributes);
        if (template_name != nullptr) {
            text += L" template";
        }
        return queue(Queued::Kind::make_folder, nullptr, folder, name, sink, text);
    }
    HRESULT STDMETHODCALLTYPE PerformOperations() override;
    HRESULT STDMETHODCALLTYPE GetAnyOperationsAborted(WINBOOL* aborted) override {
        // With no scripted value `aborted` is left untouched, so the caller's own initial value
        // decides what it sees.
        if (script_.aborted) {
            *aborted = *script_.aborted;
        }
        return S_OK;
    }

private:
    Run& run() { return *run_; }
    // Accepts the setting but counts it, so a test can notice extra calls; `unexpected` instead
    // records the call's name and fails it.
    HRESULT other() {
        ++run().other_settings;
        return S_OK;
    }
    HRESULT unexpected(std::wstring const& call) {
        run().queued.push_back(call);
        return E_NOTIMPL;
    }
    HRESULT queue(Queued::Kind kind, IShellItem* item, IShellItem* folder, LPCWSTR name,
                  IFileOperationProgressSink* sink, std::wstring const& text) {
        if (sink != nullptr) {
            text_suffix_ = L" with its own sink";
        }
        // Recorded before the scripted failure is returned, so a refused step still shows in the
        // log but is not queued and will not be acted on.
        run().queued.push_back(text + text_suffix_);
        if (FAILED(script_.queue)) {
            return script_.queue;
        }
        Queued& entry = queued_.emplace_back();
        entry.kind = kind;
        if (item != nullptr) {
            item->AddRef();
            entry.item.reset(item);
        }
        if (folder != nullptr) {
            folder->AddRef();
            entry.folder.reset(folder);
        }
        entry.name = name;
        return S_OK;
    }
    void act(Queued const& entry);
    void post(Queued const& entry, HRESULT result);

    Kit& kit_;
    Run* run_;
    Script script_;
    ComPtr<IFileOperationProgressSink> sink_;
    std::vector<Queued> queued_;
    std::wstring text_suffix_;
};

std::shared_ptr<Node> device_node(IShellItem* item) {
    auto* fake = dynamic_cast<FakeItem*>(item);
    return fake != nullptr ? fake->node() : nullptr;
}

fs::path const* local_path(IShellItem* item) {
    auto* fake = dynamic_cast<FakeLocalItem*>(item);
    return fake != nullptr ? &fake->path() : nullptr;
}

std::string read_local(fs::path const& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Carries out one step on the tree or the local disk. A copy works in each direction: the source
// is read from a node or a local file, and the kind of the target folder decides where the bytes
// go.
void FakeFileOperation::act(Queued const& entry) {
    switch (entry.kind) {
    case Queued::Kind::copy: {
        std::shared_ptr<Node> const source = device_node(entry.item.get());
        std::string const bytes = source ? source->bytes : read_local(*local_path(entry.item.get()));
        if (std::shared_ptr<Node> const folder = device_node(entry.folder.get())) {
            kit_.add_child(folder, entry.name, false)->bytes = bytes;
        } else {
            // `arriving` replaces the bytes on the way to the local disk only, so a test can
            // deliver a short or altered copy while the source stays intact.
            std::ofstream(*local_path(entry.folder.get()) / entry.name, std::ios::binary)
                << script_.arriving.value_or(bytes);
        }
        break;
    }
    case Queued::Kind::rename: {
        std::shared_ptr<Node> const node = device_node(entry.item.get());
        node->name = entry.name;
        // The names an item can answer with change together, so every way of asking for one gives
        // the new name, even where a test had set them apart.
        node->file_name_property = node->editing_name = node->display_name = entry.name;
        kit_.stamp(*node);
        break;
    }
    case Queued::Kind::remove: {
        std::shared_ptr<Node> const node = device_node(entry.item.get());
        std::shared_ptr<Node> const parent = node->parent.lock();
        // Compares pointers, so only this node goes even if a sibling has the same name. The
        // queued item still holds the node, which lives on at least until the operation lets go of
        // it.
        std::erase(parent->children, node);
        break;
    }
    case Queued::Kind::make_folder: kit_.add_child(device_node(entry.folder.get()), entry.name, true); break;
    }
}

void FakeFileOperation::post(Queued const& entry, HRESULT result) {
    IShellItem* item = entry.item.get();
    IShellItem* folder = entry.folder.get();
    wchar_t const* name = entry.name.c_str();
    switch (entry.kind) {
    case Queued::Kind::copy: sink_->PostCopyItem(0, item, folder, name, result, nullptr); break;
    case Queued::Kind::rename: sink_->PostRenameItem(0, item, name, result, nullptr); break;
    case Queued::Kind::remove: sink_->PostDeleteItem(0, item, result, nullptr); break;
    case Queued::Kind::make_folder: sink_->PostNewItem(0, folder, name, nullptr, 0, result, nullptr); break;
    }
}

// `act` and `post` are independent: a script can report success without changing anything, or
// change the tree and report nothing. The returned code, the code passed to FinishOperations and
// the codes per item are also set separately, so a caller must consider all of them.
HRESULT FakeFileOperation::PerformOperations() {
    if (sink_) {
        sink_->StartOperations();
    }
    for (Queued const& entry : queued_) {
        if (script_.act) {
            act(entry);
        }
        if (sink_ && script_.post) {
            post(entry, script_.post_result);
            // A second callback for the same step lets a test check which result is kept when the
            // two differ.
            if (script_.second_post != S_OK) {
                post(entry, script_.second_post);
            }
        }
    }
    if (sink_) {
        sink_->FinishOperations(script_.finish);
    }
    return script_.perform;
}

} // namespace

Kit::Kit() {
    root = std::make_shared<Node>();
    root->name = L"游戏库";
    root->file_name_property = root->editing_name = root->display_name = root->name;
    root->folder = true;
    give_id(root);
    current_kit = this;
    faults::shell_factory.create_file_operation = [](IFileOperation** operation) {
        *operation = new FakeFileOperation(*current_kit);
        return S_OK;
    };
    faults::shell_factory.local_item = [](wchar_t const* path, IShellItem** item) {
        *item = nullptr;
        std::error_code error;
        // The path must exist when the item is requested, so a copy that never arrived already
        // fails here and not at the first use of the item.
        if (!fs::exists(path, error)) {
            return not_found;
        }
        *item = new FakeLocalItem(*current_kit, path);
        return S_OK;
    };
}

Kit::~Kit() {
    // The hooks go first and the pointer second, so no hook of this kit remains that would use a
    // null pointer.
    faults::shell_factory = {};
    current_kit = nullptr;
}

// Builds an identifier list: the parent's entries without the two-byte end mark, then one entry
// and a new end mark. The 6 is the entry's size, two size bytes plus four serial bytes, lowest
// first. A child with serial 2 under a root with serial 1 gets 6 0 1 0 0 0, then 6 0 2 0 0 0, then
// 0 0, 14 bytes in all. `parent` must be set before the call, or the list comes out as that of a
// root.
void Kit::give_id(std::shared_ptr<Node> const& node) {
    std::shared_ptr<Node> const parent = node->parent.lock();
    IdList id = parent ? IdList(parent->id.begin(), parent->id.end() - 2) : IdList();
    std::uint32_t const serial = ++serial_;
    id.insert(id.end(), {6, 0, static_cast<std::uint8_t>(serial), static_cast<std::uint8_t>(serial >> 8),
                         static_cast<std::uint8_t>(serial >> 16), static_cast<std::uint8_t>(serial >> 24), 0, 0});
    node->id = std::move(id);
}

// Sets `parent` before calling `give_id`, which reads it. Existing names are not checked, so a
// folder can hold two children of the same name; `find` then returns the one added first.
std::shared_ptr<Node> Kit::add_child(std::shared_ptr<Node> const& folder, std::wstring const& name, bool is_folder) {
    auto node = std::make_shared<Node>();
    node->name = name;
    node->file_name_property = node->editing_name = node->display_name = name;
    node->folder = is_folder;
    node->parent = folder;
    give_id(node);
    stamp(*node);
    folder->children.push_back(node);
    return node;
}

std::shared_ptr<Node> Kit::find(std::string const& path) const {
    std::shared_ptr<Node> node = root;
    std::size_t start = 0;
    // `start` passes the end after the last segment: for "a/b" it goes 0, 2, 4 while the size is
    // 3. The empty path skips the loop and gives the root, and a missing segment makes `node`
    // null, which also ends the loop.
    while (node && start <= path.size() && !path.empty()) {
        std::size_t const end = std::min(path.find('/', start), path.size());
        std::wstring const segment = wide_text(path.substr(start, end - start));
        std::shared_ptr<Node> next;
        for (auto const& child : node->children) {
            if (child->name == segment) {
                next = child;
                break;
            }
        }
        node = next;
        start = end + 1;
    }
    return node;
}

std::shared_ptr<Node> Kit::put_folder(std::string const& path) {
    std::shared_ptr<Node> node = root;
    std::size_t start = 0;
    // Looks up each prefix in turn, "a" and then "a/b", and creates only what is missing, so
    // existing folders keep their nodes and identifiers.
    while (start <= path.size() && !path.empty()) {
        std::size_t const end = std::min(path.find('/', start), path.size());
        std::string const so_far = path.substr(0, end);
        std::shared_ptr<Node> next = find(so_far);
        if (!next) {
            next = add_child(node, wide_text(path.substr(start, end - start)), true);
        }
        node = next;
        start = end + 1;
    }
    return node;
}

std::shared_ptr<Node> Kit::put_file(std::string const& path, std::string const& bytes) {
    std::size_t const slash = path.rfind('/');
    // `put_folder` runs first so that the parent exists when a new file is added. An existing file
    // keeps its node and identifier; its bytes are replaced and it is stamped again.
    std::shared_ptr<Node> const folder = slash == std::string::npos ? root : put_folder(path.substr(0, slash));
    std::shared_ptr<Node> node = find(path);
    if (!node) {
        node = add_child(folder, wide_text(slash == std::string::npos ? path : path.substr(slash + 1)), false);
    }
    node->bytes = bytes;
    stamp(*node);
    return node;
}

// Each call makes a new fake over the node, so two items for the same node are different objects
// that see the same changes.
ComPtr<IShellItem> Kit::item(std::shared_ptr<Node> const& node) {
    return ComPtr<IShellItem>(static_cast<IShellItem2*>(new FakeItem(*this, node)));
}

Script Kit::next_script() {
    // With no script left, an operation runs with the defaults of `Script`, so a test needs to
    // script only the operations up to the last one it wants to influence.
    if (scripts.empty()) {
        return Script{};
    }
    Script script = scripts.front();
    scripts.pop_front();
    return script;
}

} // namespace vorn::device::fake
