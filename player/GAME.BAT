@echo off
rem Starts the game.  DOS, Windows 9x and DOSBox's own shell run the game
rem shell here.  The Windows NT family hands it to DOSBox with GAME.CONF:
rem 64-bit Windows runs no DOS program.  Only cmd.exe reads past this line.
if "%OS%"=="Windows_NT" goto nt
GAMESHEL.EXE
goto end

:nt
setlocal
cd /d "%~dp0"
set DOSBOXEXE=DOSBOX\DOSBOX.EXE
if exist "%DOSBOXEXE%" goto found
set DOSBOXEXE=
for %%F in (dosbox.exe) do set "DOSBOXEXE=%%~$PATH:F"
if not "%DOSBOXEXE%"=="" goto found
for %%P in ("%ProgramW6432%" "%ProgramFiles%" "%ProgramFiles(x86)%") do if not "%%~P"=="" if exist "%%~P\DOSBox-0.74-3\DOSBox.exe" set "DOSBOXEXE=%%~P\DOSBox-0.74-3\DOSBox.exe"
if not "%DOSBOXEXE%"=="" goto found
for %%P in ("%ProgramW6432%" "%ProgramFiles%" "%ProgramFiles(x86)%") do if not "%%~P"=="" if exist "%%~P\DOSBox Staging\dosbox.exe" set "DOSBOXEXE=%%~P\DOSBox Staging\dosbox.exe"
if not "%DOSBOXEXE%"=="" goto found

echo This game is a DOS game. On this version of Windows it runs in DOSBox,
echo and DOSBox was not found.
echo DOSBox is free: get it from www.dosbox.com and install it, or put
echo DOSBOX.EXE and its files in a folder named DOSBOX beside GAME.BAT.
echo.
pause
goto end

:found
start "" "%DOSBOXEXE%" -noconsole -conf GAME.CONF
:end
