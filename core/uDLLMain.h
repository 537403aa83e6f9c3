// The core library's exports.
#pragma once

#define OLX_EXPORT extern "C" __attribute__((visibility("default")))

// Runs the whole standalone program with the command line of this process.
OLX_EXPORT void _runOlApplication();
