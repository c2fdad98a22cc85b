# Sample installation: stands in for unpacking the game's executable. It takes
# the real script's parameter, keeps its exit codes and leaves its product,
# unpacked/loaded-image.bin, in the game data folder.
#
#   -GameDataRoot  the game data folder, relative to the working folder (the
#                  installation root) unless absolute; empty means the root
# Exit codes: 0 done, 1 default.xex is missing or the folder cannot be written.
[CmdletBinding(PositionalBinding = $false)]
param(
    [string]$GameDataRoot = "game-data"
)

try { [Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false) } catch { }

function Resolve-GameFolder([string]$Folder) {
    $here = (Get-Location).ProviderPath
    if ($Folder -eq "") { return $here }
    if ([System.IO.Path]::IsPathRooted($Folder)) { return $Folder }
    return [System.IO.Path]::Combine($here, $Folder)
}

function Out([string]$Line) { [Console]::Out.WriteLine($Line) }
function Err([string]$Line) { [Console]::Error.WriteLine($Line) }

Out "=== Unpacking default.xex ==="
$target = Resolve-GameFolder $GameDataRoot
Out "Game data folder: $target"
if (-not (Test-Path -LiteralPath ([System.IO.Path]::Combine($target, "default.xex")))) {
    Err "ERROR: default.xex not found in $target; extract the disc image first."
    exit 1
}
Out "Reading the executable's header..."
Out "Decompressing 6 sections..."
Err "WARNING: sample installation: the image is a placeholder, nothing is decrypted."
try {
    $folder = [System.IO.Path]::Combine($target, "unpacked")
    [System.IO.Directory]::CreateDirectory($folder) | Out-Null
    [System.IO.File]::WriteAllText([System.IO.Path]::Combine($folder, "loaded-image.bin"),
        "Grendo sample installation placeholder: loaded image`n")
} catch {
    Err "ERROR: cannot write to ${target}: $($_.Exception.GetBaseException().Message)"
    exit 1
}
Out "Wrote unpacked/loaded-image.bin"
exit 0
