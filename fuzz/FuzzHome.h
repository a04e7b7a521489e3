// A private HOME for a fuzzing run, so the settings store writes only there.
#pragma once

#include <string>

// Makes the folder once (removed at exit), points HOME at it, unsets XDG_CONFIG_HOME.
const std::string& FuzzHome();

// Fails the run with a message when `ok` is false: libFuzzer keeps the input that did it.
void FuzzCheck(bool ok, const char* what);
