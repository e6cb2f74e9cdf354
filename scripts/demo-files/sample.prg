#!tavrel-sim sample program: the simulator shows the lines below when it runs this file
Hello from sample.prg, running on the simulated controller.
Parameters: $*
(A real controller would run your program here; F2 names another file,
F6 changes the parameters, F9 only downloads, F5 only runs.)
