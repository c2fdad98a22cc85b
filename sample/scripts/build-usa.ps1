# Sample installation: stands in for compiling the native game executable. It
# takes the real script's parameters, keeps its exit codes and leaves its
# product, bin/grendo.exe, in the game data folder.
#
#   -Configuration  Release or Debug
#   -GameDataRoot   the game data folder, relative to the working folder (the
#                   installation root) unless absolute; empty means the root
# Exit codes: 0 done, 1 the unpacked image is missing or the folder cannot be
# written, 2 an unknown configuration.
[CmdletBinding(PositionalBinding = $false)]
param(
    [string]$Configuration = "Release",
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

Out "=== Building grendo.exe ($Configuration) ==="
if ($Configuration -cne "Release" -and $Configuration -cne "Debug") {
    Err "ERROR: unknown configuration: $Configuration (Release or Debug)"
    exit 2
}
$target = Resolve-GameFolder $GameDataRoot
Out "Game data folder: $target"
if (-not (Test-Path -LiteralPath ([System.IO.Path]::Combine($target, "unpacked", "loaded-image.bin")))) {
    Err "ERROR: unpacked/loaded-image.bin not found in $target; unpack default.xex first."
    exit 1
}
Out "-- Configuring the game sources"
foreach ($step in @("[ 17%] Building kernel", "[ 33%] Building graphics", "[ 50%] Building audio",
                    "[ 67%] Building input", "[ 83%] Building game")) {
    Out $step
}
Err "WARNING: sample installation: nothing is compiled, a placeholder is written."
try {
    $folder = [System.IO.Path]::Combine($target, "bin")
    [System.IO.Directory]::CreateDirectory($folder) | Out-Null
    [System.IO.File]::WriteAllText([System.IO.Path]::Combine($folder, "grendo.exe"),
        "Grendo sample installation placeholder: not a program`n")
} catch {
    Err "ERROR: cannot write to ${target}: $($_.Exception.GetBaseException().Message)"
    exit 1
}
Out "[100%] Linking bin/grendo.exe"
Out "Build finished."
exit 0
