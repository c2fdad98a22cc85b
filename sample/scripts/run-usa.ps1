# Sample installation: stands in for the game runner. Its presence marks this
# folder as an installation. It takes every parameter the launcher passes,
# checks that the game has been built, reports the settings it was given and
# then keeps running as a game does, so the launcher sees a successful start.
# There is no game window; the stand-in ends by itself after 60 seconds.
#
# Exit codes: 0 the "game" ended, 1 the game data or grendo.exe is missing.
[CmdletBinding(PositionalBinding = $false)]
param(
    [string]$WindowSize = "1280x720",
    [switch]$Fullscreen,
    [switch]$VSync,
    [uint32]$RenderScale = 1,
    [string]$PostEffect = "none",
    [string]$Upscaler = "bilinear",
    [string]$RenderingPath = "Vulkan",
    [string]$FrameRateMode = "30",
    [string]$InputMode = "Controller",
    [double]$MouseSensitivity = 1.0,
    [switch]$SkipIntroLogos,
    [switch]$SkipCutscenes,
    [uint32]$CutsceneSpeed = 4,
    [string]$GameDataRoot = "game-data",
    [string]$Language = "English",
    [switch]$StepFix,
    [switch]$AnimSpeedFix,
    [switch]$DtSmoothing,
    [double]$FovScale = 1.0,
    [switch]$PauseBlur,
    [switch]$DepthOfField,
    [switch]$Bloom,
    [string]$Configuration = "Release"
)

try { [Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false) } catch { }

function Out([string]$Line) { [Console]::Out.WriteLine($Line) }
function Err([string]$Line) { [Console]::Error.WriteLine($Line) }

$root = (Get-Location).ProviderPath
if ($GameDataRoot -eq "") {
    $gameData = $root
} elseif ([System.IO.Path]::IsPathRooted($GameDataRoot)) {
    $gameData = $GameDataRoot
} else {
    $gameData = [System.IO.Path]::Combine($root, $GameDataRoot)
}

Out "=== Starting Grendo (sample installation) ==="
Out "Game data folder: $gameData"
if (-not (Test-Path -LiteralPath ([System.IO.Path]::Combine($gameData, "default.xex")))) {
    Err "ERROR: default.xex not found in $gameData; build the game first."
    exit 1
}
$candidates = @(
    [System.IO.Path]::Combine($gameData, "bin", "grendo.exe"),
    [System.IO.Path]::Combine($root, "prototype-usa", "out", "build", "win-amd64-release", "grendo.exe"),
    [System.IO.Path]::Combine($root, "prototype", "out", "build", "win-amd64-release", "grendo.exe")
)
$executable = $null
foreach ($candidate in $candidates) {
    if (Test-Path -LiteralPath $candidate) { $executable = $candidate; break }
}
if ($null -eq $executable) {
    Err "ERROR: grendo.exe not found; build the game with compilation first."
    exit 1
}
Out "Executable: $executable"
Out "Display: $WindowSize, fullscreen $($Fullscreen.IsPresent), vsync $($VSync.IsPresent), render scale $RenderScale"
Out "Rendering: $RenderingPath, frame rate $FrameRateMode, upscaler $Upscaler, post effect $PostEffect"
Out "Input: $InputMode, mouse sensitivity $MouseSensitivity"
Out "Gameplay: skip intro logos $($SkipIntroLogos.IsPresent), skip cutscenes $($SkipCutscenes.IsPresent), cutscene speed $CutsceneSpeed, language $Language"
Out "Fixes: step $($StepFix.IsPresent), animation speed $($AnimSpeedFix.IsPresent), frame time smoothing $($DtSmoothing.IsPresent), field of view scale $FovScale"
Out "Effects: pause blur $($PauseBlur.IsPresent), depth of field $($DepthOfField.IsPresent), bloom $($Bloom.IsPresent), configuration $Configuration"
Out "Game running; this stand-in ends by itself after 60 seconds."
Start-Sleep -Seconds 60
Out "Game closed."
exit 0
