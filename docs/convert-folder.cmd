@echo off
setlocal EnableExtensions DisableDelayedExpansion
rem The folder of your tiles (N44W072B.DEM, ...): change this line to yours. A folder
rem without a drive letter is taken from the folder of this file (tiles: its tiles folder).
set "TILES=C:\mapdata\DEMs"

rem convert-folder.cmd: converts every .ASM source of a folder with korvante-tiles batch.
rem Drop the folder onto this file in Explorer, or name it in a console:
rem     convert-folder.cmd C:\scenery\cells
rem The cells go into a folder beside it, named like it with -out at the end
rem (C:\scenery\cells-out); dropped again, the done cells are kept and the others run
rem again. The window waits for a key at the end, so that the summary can be read. The
rem exit code is the batch's: 0 when every cell is done, 1 when any failed, 2 for a
rem wrong call (no folder, no source in it, a tile folder that is not there).

set "HERE=%~dp0"
set "CODE=2"
if "%~1"=="" goto usage
if not "%~2"=="" goto usage
set "SOURCES=%~f1"
if not exist "%SOURCES%\" goto nofolder
rem A drive's top folder has no folder beside it for the cells.
if "%SOURCES:~-1%"=="\" goto drive
set "OUT=%SOURCES%-out"

pushd "%HERE%"
for %%T in ("%TILES%") do set "TILES=%%~fT"
popd
if not exist "%TILES%\" goto notiles

rem The names go to batch in a list, as a folder may hold more than a command line
rem takes; written in UTF-8, the list's encoding, and read in the folder itself.
for /f "tokens=2 delims=:" %%C in ('chcp') do set "OLDCP=%%C"
chcp 65001 >nul 2>nul
:pick
set "LIST=%TEMP%\korvante-folder-%RANDOM%%RANDOM%.txt"
if exist "%LIST%" goto pick
type nul >"%LIST%"
pushd "%SOURCES%"
rem A pattern of three letters also matches longer endings (.ASMX): each is tried.
for %%F in (*.ASM) do if /i "%%~xF"==".ASM" >>"%LIST%" echo %%~nxF
for %%L in ("%LIST%") do if %%~zL==0 goto nosources
"%HERE%korvante-tiles.exe" batch --tiles "%TILES%" --list "%LIST%" -o "%OUT%"
set "CODE=%ERRORLEVEL%"
goto done

:nosources
echo convert-folder.cmd: no .ASM source in %SOURCES%
:done
popd
del "%LIST%"
if defined OLDCP for /f "tokens=1 delims=. " %%C in ("%OLDCP%") do chcp %%C >nul 2>nul
goto end

:usage
echo Drop a folder of .ASM sources onto convert-folder.cmd, or name it:
echo     convert-folder.cmd FOLDER
goto end
:nofolder
echo convert-folder.cmd: %SOURCES% is not a folder
goto end
:drive
echo convert-folder.cmd: %SOURCES% is a drive; drop a folder of sources
goto end
:notiles
echo convert-folder.cmd: the tile folder %TILES% does not exist; set it in the line
echo set "TILES=..." at the top of %~f0
goto end

:end
pause
exit /b %CODE%
