// The system's own open dialogs (IFileOpenDialog). The launcher's pickers show
// theirs through PowerShell on Windows; these serve whoever wants the dialog
// without a child process.
#include <windows.h>

#include <shobjidl.h>

#include <string>
#include <vector>

#include "platform/file_dialog.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform {
namespace {

// Owns one COM reference and releases it when the scope ends. Copying is deleted because two
// owners would release the same reference twice. out() hands a creating call the raw slot without
// releasing what is in it, so call it on an empty pointer, as show() does.
template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ~ComPointer() {
    if (pointer_ != nullptr)
      pointer_->Release();
  }
  Interface* operator->() const { return pointer_; }
  Interface** out() { return &pointer_; }
  Interface* get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// COM for this thread, apartment-threaded as the shell's dialogs need; a
// thread already in a multi-threaded apartment keeps it.
class ComScope {
 public:
  ComScope()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    // A successful CoInitializeEx, S_FALSE for an already initialised thread included, must be
    // paired with one CoUninitialize. After RPC_E_CHANGED_MODE nothing was added, so nothing may
    // be taken back, although usable() still lets the dialog go ahead.
    if (SUCCEEDED(result_))
      CoUninitialize();
  }
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

std::string com_error(HRESULT result) {
  return os_error_text(static_cast<int>(result));
}

// "*.iso" stays a pattern; "*" becomes "*.*", which matches every name there.
std::wstring pattern_list_of(const std::vector<std::string>& patterns) {
  std::wstring pattern_list;
  for (const auto& pattern : patterns) {
    // The separator goes before each pattern but the first: "*.iso" and "*.img" give
    // "*.iso;*.img", and an empty list gives an empty string.
    if (!pattern_list.empty())
      pattern_list += L';';
    pattern_list += pattern == "*" ? L"*.*" : win32::wide_from_utf8(pattern);
  }
  return pattern_list;
}

// Runs one modal dialog for both pickers and has three outcomes: a path, an empty optional when
// the user cancels, or an error text. Blocks the calling thread until the dialog closes.
DialogChoice show(const std::string& title, const std::vector<FileFilter>& filters,
                  const std::optional<std::filesystem::path>& start_folder, bool folders) {
  // Declared before every ComPointer here, so it is destroyed last: the interfaces must be
  // released before CoUninitialize runs.
  const ComScope com;
  if (!com.usable())
    return std::unexpected(com_error(com.result()));
  ComPointer<IFileOpenDialog> dialog;
  HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.out()));
  if (FAILED(result))
    return std::unexpected(com_error(result));

  // The dialog's default options are read first and added to, so they are kept.
  // FOS_FORCEFILESYSTEM limits the choice to items that have a file system path, which
  // SIGDN_FILESYSPATH below relies on, and FOS_NOCHANGEDIR keeps browsing from changing the
  // process's working directory.
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  options |= folders ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
  dialog->SetOptions(options);
  dialog->SetTitle(win32::wide_from_utf8(title).c_str());

  // COMDLG_FILTERSPEC holds bare pointers into these strings. Both vectors are therefore filled
  // before the table takes any c_str(): a later push_back could move the strings and leave the
  // pointers dangling.
  std::vector<std::wstring> names;
  std::vector<std::wstring> pattern_lists;
  for (const auto& filter : filters) {
    names.push_back(win32::wide_from_utf8(filter.name));
    pattern_lists.push_back(pattern_list_of(filter.patterns));
  }
  std::vector<COMDLG_FILTERSPEC> table;
  for (std::size_t i = 0; i < names.size(); ++i)
    table.push_back({names[i].c_str(), pattern_lists[i].c_str()});
  if (!table.empty())
    dialog->SetFileTypes(static_cast<UINT>(table.size()), table.data());

  // The start folder is a convenience: when it is missing, is a file or cannot be turned into a
  // shell item, the dialog opens where the system chooses and no error is reported.
  if (start_folder) {
    const DWORD attributes = GetFileAttributesW(start_folder->c_str());
    ComPointer<IShellItem> folder;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        SUCCEEDED(SHCreateItemFromParsingName(start_folder->c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(folder.out())))) {
      dialog->SetFolder(folder.get());
    }
  }

  result = dialog->Show(nullptr);
  // Cancelling comes back as a failed HRESULT, so it has to be picked out before the general
  // FAILED test, or it would be reported as an error.
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED))
    return std::optional<std::filesystem::path>{};
  if (FAILED(result))
    return std::unexpected(com_error(result));
  ComPointer<IShellItem> item;
  if (result = dialog->GetResult(item.out()); FAILED(result))
    return std::unexpected(com_error(result));
  wchar_t* chosen = nullptr;
  if (result = item->GetDisplayName(SIGDN_FILESYSPATH, &chosen); FAILED(result))
    return std::unexpected(com_error(result));
  // The shell allocated the text; the path takes its own copy before CoTaskMemFree gives that
  // memory back.
  std::filesystem::path path(chosen);
  CoTaskMemFree(chosen);
  return std::optional<std::filesystem::path>(std::move(path));
}

}  // namespace

DialogChoice choose_file(const std::string& title, const std::vector<FileFilter>& filters,
                         const std::optional<std::filesystem::path>& start_folder) {
  return show(title, filters, start_folder, false);
}

DialogChoice choose_folder(const std::string& title,
                           const std::optional<std::filesystem::path>& start_folder) {
  return show(title, {}, start_folder, true);
}

}  // namespace velmoria::platform
