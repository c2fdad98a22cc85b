# Sample installation: stands in for the game runner. Its presence marks this
# folder as an installation. It takes every parameter the launcher passes,
# checks that the game has been built, reports the settings it was given and
# then keeps running as a game does, so the launcher sees a successful start.
# There is no game window; the stand-in ends by itself after 60 seconds.
#
# Exit codes: 0 the "game" ended, 1 the game data or grendo.exe is missing or
# an on/off parameter holds neither true nor false.
#
# The on/off parameters are untyped and read by Read-OnOff: Windows
# PowerShell 5.1 hands "-Fullscreen:$false" from -File to the script as the
# text "$false", which a [switch] or [bool] parameter refuses to bind, while
# PowerShell 7 hands it over as a Boolean.
[CmdletBinding(PositionalBinding = $false)]
param(
    [string]$WindowSize = "1280x720",
    [object]$Fullscreen = $false,
    [object]$VSync = $false,
    [uint32]$RenderScale = 1,
    [string]$PostEffect = "none",
    [string]$Upscaler = "bilinear",
    [string]$RenderingPath = "Vulkan",
    [string]$FrameRateMode = "30",
    [string]$InputMode = "Controller",
    [double]$MouseSensitivity = 1.0,
    [object]$SkipIntroLogos = $false,
    [object]$SkipCutscenes = $false,
    [uint32]$CutsceneSpeed = 4,
    [string]$GameDataRoot = "game-data",
    [string]$Language = "English",
    [object]$StepFix = $false,
    [object]$AnimSpeedFix = $false,
    [object]$DtSmoothing = $false,
    [double]$FovScale = 1.0,
    [object]$PauseBlur = $false,
    [object]$DepthOfField = $false,
    [object]$Bloom = $false,
    [string]$Configuration = "Release"
)

try { [Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false) } catch { }

function Out([string]$Line) { [Console]::Out.WriteLine($Line) }
function Err([string]$Line) { [Console]::Error.WriteLine($Line) }

# An on/off value as either PowerShell binds it: a Boolean, or the text
# $true, $false, True or False (letter case ignored).
function Read-OnOff([string]$Name, [object]$Value) {
    if ($Value -is [bool]) { return $Value }
    if ("$Value" -eq '$true' -or "$Value" -eq 'true') { return $true }
    if ("$Value" -eq '$false' -or "$Value" -eq 'false') { return $false }
    Err "ERROR: -$Name takes `$true or `$false, not '$Value'."
    exit 1
}
$Fullscreen = Read-OnOff 'Fullscreen' $Fullscreen
$VSync = Read-OnOff 'VSync' $VSync
$SkipIntroLogos = Read-OnOff 'SkipIntroLogos' $SkipIntroLogos
$SkipCutscenes = Read-OnOff 'SkipCutscenes' $SkipCutscenes
$StepFix = Read-OnOff 'StepFix' $StepFix
$AnimSpeedFix = Read-OnOff 'AnimSpeedFix' $AnimSpeedFix
$DtSmoothing = Read-OnOff 'DtSmoothing' $DtSmoothing
$PauseBlur = Read-OnOff 'PauseBlur' $PauseBlur
$DepthOfField = Read-OnOff 'DepthOfField' $DepthOfField
$Bloom = Read-OnOff 'Bloom' $Bloom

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
Out "Display: $WindowSize, fullscreen $Fullscreen, vsync $VSync, render scale $RenderScale"
Out "Rendering: $RenderingPath, frame rate $FrameRateMode, upscaler $Upscaler, post effect $PostEffect"
Out "Input: $InputMode, mouse sensitivity $MouseSensitivity"
Out "Gameplay: skip intro logos $SkipIntroLogos, skip cutscenes $SkipCutscenes, cutscene speed $CutsceneSpeed, language $Language"
Out "Fixes: step $StepFix, animation speed $AnimSpeedFix, frame time smoothing $DtSmoothing, field of view scale $FovScale"
Out "Effects: pause blur $PauseBlur, depth of field $DepthOfField, bloom $Bloom, configuration $Configuration"
Out "Game running; this stand-in ends by itself after 60 seconds."
Start-Sleep -Seconds 60
Out "Game closed."
exit 0
