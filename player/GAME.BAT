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
rem The first DOSBox found: beside the game, on PATH, then where the
rem installers of DOSBox 0.74-3 and DOSBox Staging put it (a 32-bit cmd.exe
rem sees the 64-bit Program Files only as ProgramW6432, which 32-bit
rem Windows does not set).
set DOSBOXEXE=
call :try "DOSBOX\DOSBOX.EXE"
for %%F in (dosbox.exe) do call :try "%%~$PATH:F"
for %%P in ("%ProgramW6432%" "%ProgramFiles%" "%ProgramFiles(x86)%") do if not "%%~P"=="" call :try "%%~P\DOSBox-0.74-3\DOSBox.exe"
for %%P in ("%ProgramW6432%" "%ProgramFiles%" "%ProgramFiles(x86)%") do if not "%%~P"=="" call :try "%%~P\DOSBox Staging\dosbox.exe"
if not "%DOSBOXEXE%"=="" goto found
echo This game is a DOS game. On this version of Windows it runs in DOSBox,
echo and DOSBox was not found.
echo DOSBox is free: get it from www.dosbox.com and install it, or put
echo DOSBOX.EXE and its files in a folder named DOSBOX beside GAME.BAT.
echo.
pause
goto end

:try
if "%DOSBOXEXE%"=="" if not "%~1"=="" if exist "%~1" set "DOSBOXEXE=%~1"
goto :eof

:found
rem start returns at once, so no console window stays behind DOSBox.
start "" "%DOSBOXEXE%" -noconsole -conf GAME.CONF
:end
