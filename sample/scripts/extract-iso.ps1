# Sample installation: stands in for the ISO extraction. It takes the real
# script's parameters, keeps its exit codes and leaves its product, default.xex,
# in the output folder, without reading the disc image: enough to try every
# flow of the launcher without the game.
#
#   -IsoPath    the disc image; it must exist
#   -OutputDir  the game data folder, relative to the working folder (the
#               installation root) unless absolute; empty means the root itself
# Exit codes: 0 done, 1 the image is missing or the folder cannot be written,
# 2 no image given.
[CmdletBinding(PositionalBinding = $false)]
param(
    [string]$IsoPath = "",
    [string]$OutputDir = "game-data"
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

Out "=== Extracting the Grendo disc image ==="
if ($IsoPath -eq "") {
    Err "ERROR: no disc image given (-IsoPath)."
    exit 2
}
if (-not (Test-Path -LiteralPath $IsoPath)) {
    Err "ERROR: disc image not found: $IsoPath"
    exit 1
}
$target = Resolve-GameFolder $OutputDir
Out "Disc image: $IsoPath"
Out "Output folder: $target"
Out "Reading the disc's file table..."
Err "WARNING: sample installation: the disc image is not read, placeholder files are written."

$files = @("default.xex", "media/common.pak", "media/english.pak", "media/movies.pak")
try {
    $number = 0
    foreach ($file in $files) {
        $number += 1
        Out "Extracting $number/$($files.Count): $file"
        $path = [System.IO.Path]::Combine($target, $file)
        [System.IO.Directory]::CreateDirectory([System.IO.Path]::GetDirectoryName($path)) | Out-Null
        [System.IO.File]::WriteAllText($path, "Grendo sample installation placeholder: $file`n")
    }
} catch {
    Err "ERROR: cannot write to ${target}: $($_.Exception.GetBaseException().Message)"
    exit 1
}
Out "Extracted $($files.Count) files."
exit 0
