// The host's stand-ins for the outside programs the editor starts by default.
#pragma once

// The shell that runs the wrapper. The wrapper ends in a bare `read`, which dash
// (Debian's /bin/sh) rejects, so it has to be bash, as the original shell was.
#define HOST_DEFAULT_SHELL "/bin/bash"
// The Python interpreter.
#define HOST_DEFAULT_PYTHON "/usr/bin/python3"
// The terminal: xterm runs the program given after -e and ends when it ends.
// The setting is a command line, so a user can name another terminal and its options.
#define HOST_DEFAULT_TERMINAL "/usr/bin/xterm -e"
// The documentation tool, run with the selected word as its one argument.
#define HOST_DEFAULT_DOCS "/usr/bin/pydoc3"
