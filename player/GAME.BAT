@echo off
rem Starts the game.  DOS, Windows 9x and DOSBox's own shell run the game
rem shell here.  The Windows NT family hands it to DOSBox with GAME.CONF:
rem 64-bit Windows runs no DOS program.  Only cmd.exe reads past this line.
if "%OS%"=="Windows_NT" goto nt
GAMESHEL.EXE
goto end

:nt
setlocal EnableExtensions DisableDelayedExpansion
title Pitchcraft Glorymen
rem The folder's short name where the drive keeps one: a deep folder's
rem DOSBOX\DOSBOX.EXE then stays within Windows' 259 characters.
cd /d "%~dps0"
rem The first DOSBox found: beside the game, on PATH, in the folder DOSBox
rem Staging's installer recorded (for this user, then for all users), in
rem its folder for one user, then where the installers of DOSBox 0.74-3
rem and DOSBox Staging put it for all users (a 32-bit cmd.exe sees the
rem 64-bit Program Files only as ProgramW6432, which 32-bit Windows does
rem not set).  Each place goes to :try in TRY, not as an argument: call
rem would expand a percent sign in a folder name once more.  A for's body
rem of two commands is a plain block: Wine's cmd ends it at an & and
rem cannot parse an if's block there.
set DOSBOXEXE=
set "TRY=DOSBOX\DOSBOX.EXE"
call :try
for %%F in (dosbox.exe) do set "TRY=%%~$PATH:F"
call :try
rem A 32-bit cmd.exe reads HKLM's 64-bit view only with /reg:64, which
rem XP's reg.exe refuses: then the plain view.
call :record HKCU
call :record HKLM /reg:64
call :record HKLM
if defined LOCALAPPDATA set "TRY=%LOCALAPPDATA%\Programs\DOSBox Staging\dosbox.exe"
call :try
for %%P in ("%ProgramW6432%" "%ProgramFiles%" "%ProgramFiles(x86)%") do (
  if not "%%~P"=="" set "TRY=%%~P\DOSBox-0.74-3\DOSBox.exe"
  call :try
)
for %%P in ("%ProgramW6432%" "%ProgramFiles%" "%ProgramFiles(x86)%") do (
  if not "%%~P"=="" set "TRY=%%~P\DOSBox Staging\dosbox.exe"
  call :try
)
if defined DOSBOXEXE goto found
echo This game is a DOS game. On this version of Windows it runs in DOSBox,
echo and DOSBox was not found.
echo DOSBox (www.dosbox.com) and DOSBox Staging (www.dosbox-staging.org)
echo are free: install either, or put DOSBOX.EXE and its files in a folder
echo named DOSBOX beside GAME.BAT.
echo.
pause
goto end

:try
if not defined DOSBOXEXE if defined TRY if exist "%TRY%" set "DOSBOXEXE=%TRY%"
set TRY=
goto :eof

:record
rem The folder in the Path value of Software\dosbox-staging under HKCU or
rem HKLM.  reg.exe's errors, and cmd's when there is no reg.exe, go to nul;
rem once a DOSBox is found, no reg.exe is started.
if defined DOSBOXEXE goto :eof
for /f "tokens=1,2,*" %%A in ('reg query "%1\Software\dosbox-staging" /v Path %2 2^>nul') do if /i "%%A"=="Path" if not "%%~C"=="" set "TRY=%%~C\dosbox.exe"
call :try
goto :eof

:found
rem Only the bundled DOSBox reads DOSBOX\DOSBOX.CONF, after GAME.CONF (the
rem screen, the mouse): any other DOSBox keeps its own defaults.
set DOSBOXCONF=
if /i "%DOSBOXEXE%"=="DOSBOX\DOSBOX.EXE" if exist DOSBOX\DOSBOX.CONF set "DOSBOXCONF=-conf DOSBOX\DOSBOX.CONF"
set "DOSBOXPATH=%DOSBOXEXE%"
if /i "%DOSBOXEXE%"=="DOSBOX\DOSBOX.EXE" set "DOSBOXPATH=%CD%\DOSBOX\DOSBOX.EXE"
if not "%DOSBOXPATH:~0,259%"=="%DOSBOXPATH%" goto deep
rem One game per folder: while DOSBox runs, this window holds its lock
rem file (in TEMP, named after the folder) open for writing, and a second
rem GAME.BAT cannot open it, so :launch does not run there.
set "FOLDER_=%CD%"
set "FOLDER_=%FOLDER_:\=-%"
set "FOLDER_=%FOLDER_::=%"
set "LOCK=%TEMP%\Pitchcraft Glorymen %FOLDER_:~-120%.lock"
set LOCKED=1
echo Pitchcraft Glorymen is running in its own window.
echo Leave this window open: it closes by itself when the game ends.
echo Closing it may end the game at once, and what is not saved is lost.
call :launch >>"%LOCK%" 2>nul
if defined LOCKED goto running
rem The lock's file goes with the game; while another GAME.BAT holds it
rem open, it stays, and blocks nothing once closed.  Errorlevel first:
rem Wine's set and del reset it.
if errorlevel 1 goto unlockfailed
del "%LOCK%" 2>nul
goto end

:unlockfailed
del "%LOCK%" 2>nul
goto failed

:launch
rem start /wait, so that the lock lasts as long as DOSBox does.
rem -noconsole: no status window.
set LOCKED=
start "" /wait "%DOSBOXEXE%" -noconsole -conf GAME.CONF %DOSBOXCONF%
goto :eof

:running
rem The bundled DOSBox brings the running game back itself: one started in
rem the same folder puts the first in front, as the player left it, and
rem ends before it shows anything (any other DOSBox would just run exit).
if not defined DOSBOXCONF goto busy
start "" "%DOSBOXEXE%" -noconsole %DOSBOXCONF% -c exit
goto end

:busy
cls
echo Pitchcraft Glorymen is already running from this folder, in its
echo DOSBox window (look for DOSBox on the taskbar).  One folder runs one
echo game at a time, so that two games never write the same files.
echo.
pause
goto end

:deep
cls
echo The game's folder lies too deep for Windows: the full name of
echo DOSBOX\DOSBOX.EXE would be longer than 259 characters, so DOSBox
echo cannot be started.  Move the game's folder nearer the top of the
echo drive, into a folder with a short name, and start it there.
echo.
pause
goto end

:failed
rem Where the short name was not enough (Wine starts no program whose long
rem name is past the limit), the folder's depth is what failed.
set "LONGEXE=%~dp0DOSBOX\DOSBOX.EXE"
if /i "%DOSBOXEXE%"=="DOSBOX\DOSBOX.EXE" if not "%LONGEXE:~0,259%"=="%LONGEXE%" goto deep
cls
echo DOSBox could not be started, or it stopped with an error:
echo   "%DOSBOXEXE%"
echo If it is the DOSBox in this game's DOSBOX folder, copy the game's
echo files here again.  Otherwise start that DOSBox on its own to see
echo what is wrong, or install DOSBox Staging (www.dosbox-staging.org).
echo.
pause
:end
