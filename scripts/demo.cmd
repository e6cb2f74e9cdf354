@echo off
rem tavrel's demo on Windows: starts the controller simulator on 127.0.0.1 and
rem tavrel against it, in a scratch folder under %TEMP% that gets the files of
rem the demo folder beside this script (so no settings file lands beside the
rem programs). Alt+X quits tavrel, and the simulator is stopped then.
setlocal EnableExtensions EnableDelayedExpansion
set "here=%~dp0"
set "scratch=%TEMP%\tavrel-demo-%RANDOM%%RANDOM%"
mkdir "%scratch%\controller" || exit /b 1
if exist "%here%demo\" copy /y "%here%demo\*" "%scratch%\" >nul

rem The simulator reads commands from its standard input: NUL gives it none.
start "" /b "%here%tavrel-sim.exe" --addr 127.0.0.1 --port 0 --save-dir "%scratch%\controller" --pid-file "%scratch%\sim.pid" >"%scratch%\sim.log" 2>&1 <nul

rem Its first line says the port: "tavrel-sim listening on 127.0.0.1:PORT".
set "port="
for /l %%i in (1,1,60) do if not defined port (
    if exist "%scratch%\sim.log" for /f "usebackq tokens=5 delims=: " %%p in ("%scratch%\sim.log") do if not defined port set "port=%%p"
    if not defined port ping -n 2 127.0.0.1 >nul
)
set "simpid="
if exist "%scratch%\sim.pid" set /p simpid=<"%scratch%\sim.pid"
if not defined port (
    echo The simulator did not start:
    if exist "%scratch%\sim.log" type "%scratch%\sim.log"
    goto stop
)

rem The program F8 downloads: the f entry of the demo's tavrel.ini.
set "program="
if exist "%scratch%\tavrel.ini" for /f "usebackq tokens=*" %%l in ("%scratch%\tavrel.ini") do (
    for %%w in (%%l) do (
        set "word=%%w"
        if /i "!word:~0,1!"=="f" if not defined program set "program=!word:~1!"
    )
)

echo The controller simulator listens on 127.0.0.1 port %port%. Try:
echo   type "date 06/05/2009" and Enter: the simulator sets its date and says so
if defined program (
    echo   F8    downloads !program! to the simulator, which then runs it
) else (
    echo   F8    asks for a file name, downloads that file and has it run
)
echo   F4    runs %scratch%\tavrel.F4
echo   F1    lists every key;  Alt+X quits
pushd "%scratch%"
"%here%tavrel.exe" -s:127.0.0.1 -p:%port%
set "status=!errorlevel!"
popd

:stop
if defined simpid taskkill /f /pid %simpid% >nul 2>&1
echo Scratch folder: %scratch%
if not defined status set "status=1"
exit /b %status%
