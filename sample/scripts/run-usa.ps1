# Stand-in game runner of the sample installation. It marks this folder as an
# installation for the launcher; the full stand-in that honours every runner
# parameter comes with the sample installation's build scripts.
param()
Write-Output "Sample installation: there is no game to start here."
exit 1
