// Where Windows looks for a program started by its bare name: system folders, then PATH.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmoria::platform {

// True for a Windows path that names the same place whatever the current
// folder and drive: "C:\..." or "C:/..." and UNC or device paths ("\\server\share",
// "\\?\C:\..."). "C:tools" (relative to C:'s current folder) and "\tools" (on the
// current drive) are not.
bool is_windows_absolute_path(std::string_view text);

// PATH's entries as Windows reads them (";" between them, but not inside
// double quotes, which are removed), keeping only absolute ones: an empty entry,
// "." or "bin" would be read against the current folder, where whoever can
// write there would choose the program.
std::vector<std::string> windows_path_entries(std::string_view path_variable);

// Where a bare program name (tasklist, wevtutil, powershell.exe) is looked
// for on Windows, in order: the system folder (GetSystemDirectoryW), Windows
// PowerShell's folder in it ("WindowsPowerShell\v1.0", where powershell.exe
// lives and which a broken PATH loses), the Windows folder, then PATH's
// absolute entries. The system's own programs come first, so a folder that
// an installer put on PATH cannot stand in for them; the current folder is
// never searched. An empty system or Windows folder (not known) is left out.
std::vector<std::string> windows_program_folders(std::string_view system_folder,
                                                 std::string_view windows_folder,
                                                 std::string_view path_variable);

}  // namespace velmoria::platform
