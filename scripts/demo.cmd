@echo off
rem tavrel's demo on Windows: starts the controller simulator on 127.0.0.1 and
rem tavrel against it, in a scratch folder under %TEMP% that gets the files of
rem the demo folder beside this script (so no settings file lands beside the
rem programs). Alt+X quits tavrel; the simulator is stopped then and the
rem scratch folder removed. After a failure the folder stays, with the
rem simulator's log, and the window waits for a key.
rem Plain goto loops and one command a line: they read the same in every cmd.
setlocal EnableExtensions
set "here=%~dp0"
set "status=1"
set "simpid="

rem Started from Explorer (a double-click), cmd runs this script with /c and
rem closes the window as soon as it ends: then the window waits for a key.
set "pause_at_end="
set "line=%cmdcmdline%"
if not defined line goto make_folder
set "line=%line:"=%"
if /i not "%line: /c =%"=="%line%" set "pause_at_end=1"

rem A folder of this run's own: mkdir fails on a folder that exists (another
rem demo's, started in the same second with the same random numbers), and a
rem new name is tried.
:make_folder
set /a tries=0
:new_name
set /a tries+=1
if %tries% gtr 20 goto no_folder
set "scratch=%TEMP%\tavrel-demo-%RANDOM%%RANDOM%"
mkdir "%scratch%" 2>nul
if errorlevel 1 goto new_name
mkdir "%scratch%\controller"
if not exist "%scratch%\controller\" goto no_folder
if exist "%here%demo\" copy /y "%here%demo\*" "%scratch%\" >nul

rem The simulator reads commands from its standard input: NUL gives it none.
rem Once its port is bound it writes "PORT PID" to ready.txt.
start "" /b "%here%tavrel-sim.exe" --addr 127.0.0.1 --port 0 --save-dir "%scratch%\controller" --hold-console 5000 --ready-file "%scratch%\ready.txt" >"%scratch%\sim.log" 2>&1 <nul
set /a tries=0
:wait_for_sim
if exist "%scratch%\ready.txt" goto sim_ready
set /a tries+=1
if %tries% gtr 60 goto no_sim
ping -n 2 127.0.0.1 >nul
goto wait_for_sim
:sim_ready
set "ready="
set /p ready=<"%scratch%\ready.txt"
for /f "tokens=1" %%a in ("%ready%") do set "port=%%a"
for /f "tokens=2" %%a in ("%ready%") do set "simpid=%%a"

rem The program F8 downloads: the f entry of the demo's tavrel.ini.
set "program="
if exist "%scratch%\tavrel.ini" for /f "usebackq tokens=*" %%l in ("%scratch%\tavrel.ini") do call :find_program %%l

echo The controller simulator listens on 127.0.0.1 port %port%. Try:
echo   type "date 06/05/2009" and Enter: the simulator sets its date and says so
if defined program echo   F8    downloads %program% to the simulator, which then runs it
if not defined program echo   F8    asks for a file name, downloads that file and has it run
echo   F4    runs the demo's script tavrel.F4
if exist "%scratch%\hello.txt" echo   Alt+E asks for a file name and downloads it at once: try hello.txt
echo   F1    lists every key;  Alt+X quits
pushd "%scratch%"
"%here%tavrel.exe" -s:127.0.0.1 -p:%port%
set "status=%errorlevel%"
popd
goto stop

:no_folder
echo Cannot make a scratch folder under %TEMP%
set "pause_at_end=1"
goto finish

:no_sim
echo The simulator did not start:
type "%scratch%\sim.log"

:stop
rem tavrel's last words end without a line end.
echo.
if defined simpid taskkill /f /pid %simpid% >nul 2>&1
if not "%status%"=="0" goto keep_folder
rem The simulator may hold its log a moment after it was stopped.
set /a tries=0
:remove_folder
rmdir /s /q "%scratch%" 2>nul
if not exist "%scratch%\" goto removed
set /a tries+=1
if %tries% gtr 10 goto cannot_remove
ping -n 2 127.0.0.1 >nul
goto remove_folder
:removed
echo Scratch folder removed: %scratch%
goto finish
:cannot_remove
echo Scratch folder kept: %scratch% (it could not be removed)
goto finish
:keep_folder
echo Scratch folder kept for a look: %scratch% (the simulator's log is sim.log)
set "pause_at_end=1"

:finish
if defined pause_at_end pause
exit /b %status%

rem Takes the words of a tavrel.ini line; the first that begins with f or F
rem names the program.
:find_program
if "%~1"=="" goto :eof
if defined program goto :eof
set "word=%~1"
set "first=%word:~0,1%"
if /i "%first%"=="f" set "program=%word:~1%"
shift
goto find_program
